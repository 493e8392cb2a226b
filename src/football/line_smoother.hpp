// Turns a few points into a smooth polyline through all of them, with samples about one
// segment size apart.
#pragma once

#include <vector>

#include "engine/math.hpp"

class LineSmoother {
 public:
  // Most curve samples emitted between two neighbouring points, so that far-apart points with a
  // tiny segment size cannot ask for unbounded memory.
  static constexpr int kMaxSamplesPerSpan = 4096;

  // The points in order, and between points i and i + 1, when n = ⌊|p(i+1) − p(i)| / segmentSize⌋
  // is at least 2, the n − 1 samples at i + k/n of smooth curves x(t), y(t), z(t) keyed at t = i.
  // A segment size of 0 or less emits the points alone.
  static std::vector<engine::Vec3> SmoothLine(const std::vector<engine::Vec3>& inputPoints, float segmentSize);
};
