// Vector maths with the conventions the game code assumes: Euler angles in degrees applied
// about z, then x, then y; clamped and unclamped interpolation; a damped follow for cameras.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Bit for bit (so a NaN matches itself and -0 does not match 0), without a call to memcmp. Element
// by element: a value just written one element at a time is read back the same way, which the
// processor forwards from its stores (a wider read of narrower writes would wait for them).
template <typename T>
inline bool SameBits(const T& a, const T& b) {
  static_assert(sizeof(T) == 12 || sizeof(T) == 16);
  uint32_t d = 0;
  for (int i = 0; i < int(sizeof(T) / 4); ++i) d |= std::bit_cast<uint32_t>(a[i]) ^ std::bit_cast<uint32_t>(b[i]);
  return d == 0;
}

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  static Color FromHex(uint32_t rgb, float alpha = 1.0f);  // 0xRRGGBB
  friend bool operator==(const Color&, const Color&) = default;
};

inline const Vec3 kUp{0, 1, 0};
inline const Vec3 kRight{1, 0, 0};
inline const Vec3 kForward{0, 0, 1};

namespace detail {
struct HalfTurn {
  float s, c;
};
// The sine and cosine of half an angle in degrees (in radians, halved, as glm::angleAxis does).
HalfTurn HalfTurnOf(float degrees);
// The product of glm::angleAxis rotations about y, x and z.
Quat EulerProduct(float x, float y, float z);
inline bool IsPlusZero(float v) { return std::bit_cast<uint32_t>(v) == 0; }
}  // namespace detail

// Rotation from Euler angles in degrees: about z first, then x, then y.
//
// The same bits as glm::angleAxis(y) * glm::angleAxis(x) * glm::angleAxis(z). A turn about one
// axis, the other two angles +0 (not -0), multiplies that axis's quaternion by two exact
// identities, which leaves its cosine and sine as they are and turns every zero into +0 (worked
// through for each sign of each zero; the tests hold the two ways to the same bits): that is
// worked out here without the products. An angle that is not finite takes the products.
inline Quat Euler(float x, float y, float z) {
  using detail::IsPlusZero;
  if (IsPlusZero(x) && IsPlusZero(z) && std::isfinite(y)) {
    const detail::HalfTurn t = detail::HalfTurnOf(y);
    return Quat(t.c, 0.0f, t.s + 0.0f, 0.0f);
  }
  if (IsPlusZero(y) && IsPlusZero(z) && std::isfinite(x)) {
    const detail::HalfTurn t = detail::HalfTurnOf(x);
    return Quat(t.c, t.s + 0.0f, 0.0f, 0.0f);
  }
  if (IsPlusZero(x) && IsPlusZero(y) && std::isfinite(z)) {
    const detail::HalfTurn t = detail::HalfTurnOf(z);
    return Quat(t.c, 0.0f, 0.0f, t.s + 0.0f);
  }
  return detail::EulerProduct(x, y, z);
}
inline Quat Euler(const Vec3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
// Euler angles in degrees (each in 0..360) of a rotation; inverse of Euler.
Vec3 EulerAngles(const Quat& q);

// glm::translate(Mat4(1), position) * glm::mat4_cast(rotation) * glm::scale(Mat4(1), scale), bit
// for bit (the zeros with the signs the products give them), without the two matrix products.
Mat4 TrsMatrix(const Vec3& position, const Quat& rotation, const Vec3& scale);

float Clamp01(float t);
float Lerp(float a, float b, float t);  // t clamped to 0..1
Vec3 Lerp(const Vec3& a, const Vec3& b, float t);
Color Lerp(const Color& a, const Color& b, float t);
float LerpUnclamped(float a, float b, float t);
Vec3 LerpUnclamped(const Vec3& a, const Vec3& b, float t);
// Spherical interpolation of two positions as vectors from the origin: the direction turns,
// the length blends linearly; t clamped to 0..1.
Vec3 SlerpVectors(const Vec3& a, const Vec3& b, float t);
Quat Slerp(const Quat& a, const Quat& b, float t);  // t clamped
// Critically damped spring toward target; velocity is kept by the caller between calls.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt);
Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime, float dt);
float MoveTowards(float current, float target, float maxDelta);
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta);
float Distance(const Vec3& a, const Vec3& b);
// Rotation that looks along forward with the given up.
Quat LookRotation(const Vec3& forward, const Vec3& up = kUp);

}  // namespace engine
