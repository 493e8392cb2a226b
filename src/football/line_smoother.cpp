// Smoothing of the aim line: a cubic Hermite curve per axis with Catmull-Rom tangents (one
// sided at the ends), which passes through every key.
#include "football/line_smoother.hpp"

#include <algorithm>
#include <cmath>

using engine::Vec3;

namespace {

// Turns sparse points into a denser polyline. SmoothLine copies each input point and, where a gap
// is long enough, fills it with Hermite samples whose end slopes come from Tangent. Neighbouring
// spans use the same tangent at their shared point, so the curve has no corner there.
Vec3 Tangent(const std::vector<Vec3>& p, size_t i) {
  const size_t n = p.size();
  if (n < 2) return Vec3(0);
  if (i == 0) return p[1] - p[0];
  if (i == n - 1) return p[n - 1] - p[n - 2];
  return (p[i + 1] - p[i - 1]) * 0.5f;
}

Vec3 Hermite(const Vec3& p0, const Vec3& m0, const Vec3& p1, const Vec3& m1, float s) {
  const float s2 = s * s, s3 = s2 * s;
  return p0 * (2 * s3 - 3 * s2 + 1) + m0 * (s3 - 2 * s2 + s) + p1 * (-2 * s3 + 3 * s2) + m1 * (s3 - s2);
}

}  // namespace

std::vector<Vec3> LineSmoother::SmoothLine(const std::vector<Vec3>& inputPoints, float segmentSize) {
  std::vector<Vec3> out;
  const size_t n = inputPoints.size();
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(inputPoints[i]);
    if (i + 1 >= n || !(segmentSize > 0)) continue;
    const float span = glm::length(inputPoints[i + 1] - inputPoints[i]) / segmentSize;
    // The finite test must precede the conversion to int, which is undefined for NaN or infinity.
    if (!std::isfinite(span) || span < 2) continue;
    const int samples = int(std::min<float>(std::floor(span), float(kMaxSamplesPerSpan)));
    const Vec3 m0 = Tangent(inputPoints, i), m1 = Tangent(inputPoints, i + 1);
    // Both ends are input points, so k skips them: a gap of 1 with segment size 0.3 gives samples
    // = 3 and points at s = 1/3 and 2/3.
    for (int k = 1; k < samples; ++k)
      out.push_back(Hermite(inputPoints[i], m0, inputPoints[i + 1], m1, float(k) / float(samples)));
  }
  return out;
}
