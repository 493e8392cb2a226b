// Vector maths helpers; see math.hpp for the conventions.
#include "engine/math.hpp"

#include <algorithm>
#include <cmath>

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

namespace {
// glm::angleAxis for an angle in degrees, with the same arithmetic; the sine and cosine of a zero
// half angle are known without a call (the sine keeps the zero's sign): most turns are about one
// axis.
Quat AngleAxis(float degrees, const Vec3& axis) {
  // A quaternion holds the sine and cosine of half the angle: 90 degrees gives 0.7071 for both.
  const float half = glm::radians(degrees) * 0.5f;
  const float s = half == 0 ? half : std::sin(half);
  const float c = half == 0 ? 1.0f : std::cos(half);
  return Quat(c, axis * s);
}
}  // namespace

Quat Euler(float x, float y, float z) {
  const Quat qx = AngleAxis(x, Vec3(1, 0, 0));
  const Quat qy = AngleAxis(y, Vec3(0, 1, 0));
  const Quat qz = AngleAxis(z, Vec3(0, 0, 1));
  // Applied to a vector: z first, then x, then y.
  return qy * qx * qz;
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
