// Vector maths helpers; see math.hpp for the conventions.
#include "engine/math.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

// Builds and interpolates colours, vectors and rotations without keeping state between calls.
// Angles enter and leave in degrees and are turned into radians inside. The clamped interpolations
// pass t through Clamp01 first, while the unclamped ones extrapolate outside 0..1.
Color Color::FromHex(uint32_t rgb, float alpha) {
  // Each byte is shifted down, masked and scaled to 0..1: 0xFF8000 gives 1, 0.502, 0. Bits above
  // the low 24 are ignored.
  return Color{((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f,
               alpha};
}

namespace detail {

// The sine and cosine of a half angle, as AngleAxis below works them out. The last few are
// remembered, by the bits of the angle in degrees: most turns are an object's steady turn, the
// same angle frame after frame, and many objects turn at one rate.
HalfTurn HalfTurnOf(float degrees) {
  struct Kept {
    uint32_t key = 0;        // an angle of +0 degrees,
    HalfTurn turn{0, 1.0f};  // whose half turn this is
  };
  thread_local Kept kept[16];
  const uint32_t bits = std::bit_cast<uint32_t>(degrees);
  Kept& k = kept[(bits * 0x9E3779B1u) >> 28];
  if (k.key != bits) {
    const float half = glm::radians(degrees) * 0.5f;
    k.key = bits;
    // The sine and cosine of a zero half angle are known without a call (the sine keeps the
    // zero's sign).
    k.turn = half == 0 ? HalfTurn{half, 1.0f} : HalfTurn{std::sin(half), std::cos(half)};
  }
  return k.turn;
}

namespace {
// glm::angleAxis for an angle in degrees, with the same arithmetic.
Quat AngleAxis(float degrees, const Vec3& axis) {
  const HalfTurn t = HalfTurnOf(degrees);
  return Quat(t.c, axis * t.s);
}
}  // namespace

Quat EulerProduct(float x, float y, float z) {
  const Quat qx = AngleAxis(x, Vec3(1, 0, 0));
  const Quat qy = AngleAxis(y, Vec3(0, 1, 0));
  const Quat qz = AngleAxis(z, Vec3(0, 0, 1));
  // Applied to a vector: z first, then x, then y.
  return qy * qx * qz;
}

}  // namespace detail

namespace {
// Four lanes of floats and of their bits (GCC and Clang vector extensions): the lanes do the
// same IEEE operations as the scalar code they replace, in the same order.
typedef float F4 __attribute__((vector_size(16)));
typedef uint32_t U4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
constexpr uint32_t kSign = 0x80000000u, kExponent = 0x7f800000u;

U4 Bits(F4 f) { return std::bit_cast<U4>(f); }
F4 Floats(U4 u) { return std::bit_cast<F4>(u); }
// Lanes where mask is set take a, the others b.
U4 Select(I4 mask, U4 a, U4 b) { return (a & U4(mask)) | (b & ~U4(mask)); }
bool AllFinite(F4 f) {
  const U4 e = Bits(f) & kExponent;
  return e[0] != kExponent && e[1] != kExponent && e[2] != kExponent && e[3] != kExponent;
}
}  // namespace

Mat4 TrsMatrix(const Vec3& position, const Quat& rotation, const Vec3& scale) {
  const glm::mat3 r = glm::mat3_cast(rotation);
  // The translation column of glm::translate: each element plus zeros, which makes -0 +0.
  const F4 t = F4{position.x, position.y, position.z, 1.0f} + 0.0f;
  const F4 s = {scale.x, scale.y, scale.z, 0.0f};
  const F4 col[3] = {{r[0][0], r[0][1], r[0][2], 0.0f}, {r[1][0], r[1][1], r[1][2], 0.0f}, {r[2][0], r[2][1], r[2][2], 0.0f}};
  Mat4 m;  // the one value returned, built in place
  if (!AllFinite(t) || !AllFinite(s) || !AllFinite(col[0]) || !AllFinite(col[1]) || !AllFinite(col[2])) {
    // An infinity times a zero is NaN: the products decide.
    m = glm::translate(Mat4(1), position) * glm::mat4_cast(rotation) * glm::scale(Mat4(1), scale);
    return m;
  }

  // In the products, each element is one product of two factors plus terms that are zeros (a
  // factor times a zero of an identity or of the rotation's last row and column): the sum is that
  // product, or, where it is zero too, a zero that is -0 only when every term is.
  // a = translate * rotation: element (j, i) is r[j][i] plus the zeros of r[j][k] (k != i) and of
  // t[i] times +0; row 3 is +0 (t's last lane is 1).
  const U4 signT = Bits(t) & kSign;
  U4 a[3];
  for (int j = 0; j < 3; ++j) {
    const U4 b = Bits(col[j]);
    const uint32_t column = b[0] & b[1] & b[2] & kSign;
    a[j] = Select(col[j] == 0.0f, signT & column, b);
  }
  // m = a * scale: column j of glm::scale is scale[j] on the diagonal and zeros of its sign
  // elsewhere, so element (j, i) is a[j][i] * scale[j] plus a[k][i] (k != j, and t[i] for k = 3)
  // times a zero of scale[j]'s sign; the last row comes out as that zero.
  const U4 signA0 = a[0] & kSign, signA1 = a[1] & kSign, signA2 = a[2] & kSign;
  for (int j = 0; j < 3; ++j) {
    const uint32_t sj = Bits(s)[j] & kSign;
    const F4 product = Floats(a[j]) * s[j];
    const U4 zero = (signA0 ^ sj) & (signA1 ^ sj) & (signA2 ^ sj) & (signT ^ sj);
    const F4 column = Floats(Select(product == 0.0f, zero, Bits(product)));
    std::memcpy(&m[j], &column, sizeof column);
  }
  std::memcpy(&m[3], &t, sizeof t);
  return m;
}

static float Wrap360(float deg) {
  // fmod keeps the sign of its input, so -90 stays -90 here and becomes 270 below.
  float d = std::fmod(deg, 360.0f);
  if (d < 0) d += 360.0f;
  // Rounding can turn a zero angle into a hair under 360; that is reported as 0 instead.
  if (d >= 360.0f - 1e-4f) d = 0;
  return d;
}

Vec3 EulerAngles(const Quat& qIn) {
  const Quat q = glm::normalize(qIn);
  // Matrix of R = Ry * Rx * Rz; m[col][row] in glm.
  const glm::mat3 m = glm::mat3_cast(q);
  // Rounding can push the entry just past 1, where asin would return NaN.
  const float sinX = std::clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sinX);
  float y, z;
  // With x near 90 or -90, y and z turn about the same line and only their combination can be
  // recovered. The other branch gives all of it to y: x 90, y 30, z 10 comes back as 90, 20, 0.
  if (std::abs(sinX) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

float Clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * Clamp01(t); }
Color Lerp(const Color& a, const Color& b, float t) {
  t = Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
Vec3 LerpUnclamped(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

Vec3 SlerpVectors(const Vec3& a, const Vec3& b, float t) {
  t = Clamp01(t);
  const float la = glm::length(a), lb = glm::length(b);
  // A vector of almost no length has no direction to turn, so the two are blended in a straight
  // line.
  if (la < 1e-6f || lb < 1e-6f) return LerpUnclamped(a, b, t);
  const Vec3 da = a / la, db = b / lb;
  const float dot = std::clamp(glm::dot(da, db), -1.0f, 1.0f);
  const float theta = std::acos(dot);
  Vec3 dir;
  if (theta < 1e-5f) {
    // sin(theta) is close to 0 here and the general formula would divide by it.
    dir = glm::normalize(LerpUnclamped(da, db, t));
  } else if (std::abs(dot + 1.0f) < 1e-6f) {
    // Opposite directions: turn about any axis perpendicular to a.
    Vec3 axis = glm::cross(da, kUp);
    // When a itself points up or down, the cross product with kUp vanishes; kRight is then
    // perpendicular to it.
    if (glm::length(axis) < 1e-4f) axis = glm::cross(da, kRight);
    dir = glm::angleAxis(theta * t, glm::normalize(axis)) * da;
  } else {
    const float s = std::sin(theta);
    // The weights keep the result at unit length: for directions 90 degrees apart and t 0.5, both
    // are 0.7071.
    dir = da * (std::sin((1 - t) * theta) / s) + db * (std::sin(t * theta) / s);
  }
  return dir * LerpUnclamped(la, lb, t);
}

Quat Slerp(const Quat& a, const Quat& b, float t) { return glm::slerp(a, b, Clamp01(t)); }

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  // Keeps the division below finite when smoothTime is zero or negative.
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * dt;
  // Approximates exp(-x) without a call: x = 1 gives 1 / 2.715, about 0.368. It stays between 0
  // and 1 for any positive x, so a long frame cannot make the spring blow up.
  const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // Never overshoot the target.
  if ((target - current > 0.0f) == (out > target)) {
    out = target;
    // out already equals target, so the stored velocity becomes 0 and the next call starts from
    // rest.
    velocity = dt > 0 ? (out - target) / dt : 0.0f;
  }
  return out;
}

Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime, float dt) {
  // Each axis is damped alone, so one may reach its target and stop while the others still move.
  return {SmoothDamp(current.x, target.x, velocity.x, smoothTime, dt),
          SmoothDamp(current.y, target.y, velocity.y, smoothTime, dt),
          SmoothDamp(current.z, target.z, velocity.z, smoothTime, dt)};
}

float MoveTowards(float current, float target, float maxDelta) {
  if (std::abs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
  const Vec3 d = target - current;
  const float len = glm::length(d);
  // The second test matters when maxDelta is negative: it keeps a zero length out of the division
  // below.
  if (len <= maxDelta || len < 1e-9f) return target;
  return current + d / len * maxDelta;
}

float Distance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }

Quat LookRotation(const Vec3& forward, const Vec3& up) {
  if (glm::length(forward) < 1e-6f) return Quat(1, 0, 0, 0);
  const Vec3 f = glm::normalize(forward);
  Vec3 r = glm::cross(up, f);
  // With up parallel to forward there is no right vector to derive, so the z axis stands in for
  // up, or the x axis when forward is z itself.
  if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(0, 0, 1) == f ? Vec3(1, 0, 0) : Vec3(0, 0, 1), f);
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(m));
}

}  // namespace engine
