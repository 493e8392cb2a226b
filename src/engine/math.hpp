// Vector maths with the conventions the game code assumes: Euler angles in degrees applied
// about z, then x, then y; clamped and unclamped interpolation; a damped follow for cameras.
#pragma once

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

// Bit for bit (so a NaN matches itself and -0 does not match 0), without a call to memcmp.
template <typename T>
inline bool SameBits(const T& a, const T& b) {
  static_assert(sizeof(T) == 12 || sizeof(T) == 16);
  uint64_t x0, y0;
  uint32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::memcpy(&x0, &a, 8);
  std::memcpy(&y0, &b, 8);
  std::memcpy(&x1, reinterpret_cast<const char*>(&a) + 8, 4);
  std::memcpy(&y1, reinterpret_cast<const char*>(&b) + 8, 4);
  if constexpr (sizeof(T) == 16) {
    std::memcpy(&x2, reinterpret_cast<const char*>(&a) + 12, 4);
    std::memcpy(&y2, reinterpret_cast<const char*>(&b) + 12, 4);
  }
  return ((x0 ^ y0) | uint64_t(x1 ^ y1) | uint64_t(x2 ^ y2)) == 0;
}

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  static Color FromHex(uint32_t rgb, float alpha = 1.0f);  // 0xRRGGBB
  friend bool operator==(const Color&, const Color&) = default;
};

inline const Vec3 kUp{0, 1, 0};
inline const Vec3 kRight{1, 0, 0};
inline const Vec3 kForward{0, 0, 1};

// Rotation from Euler angles in degrees: about z first, then x, then y.
Quat Euler(float x, float y, float z);
inline Quat Euler(const Vec3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
// Euler angles in degrees (each in 0..360) of a rotation; inverse of Euler.
Vec3 EulerAngles(const Quat& q);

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
