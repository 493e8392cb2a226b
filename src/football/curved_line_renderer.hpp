// The aim line: every frame its line renderer is redrawn as a smooth line through the
// CurvedLinePoint markers on the active objects below it, in hierarchy order.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"

class CurvedLinePoint;
namespace engine {
class LineRenderer;
}

class CurvedLineRenderer : public engine::Component {
 public:
  float lineSegmentSize = 0.15f;  // world units between output points
  float lineWidth = 0.1f;         // world units, at both ends
  std::vector<engine::Ref<CurvedLinePoint>> linePoints;  // the markers found this frame
  std::vector<engine::Vec3> linePositions;              // their world positions

  // After the frame's moves, so the line shows where the markers are now.
  void LateUpdate() override;

 private:
  // The markers as last looked for, and what the look-up depended on: this object's subtree,
  // every object's activity and the components made so far.
  struct Found {
    bool valid = false;
    uint64_t structure = 0, activity = 0, additions = 0;
    std::vector<engine::Ref<CurvedLinePoint>> points;
  };
  Found found_;
  // The last smoothing: its input, step and result, and the renderer it was given to.
  std::vector<engine::Vec3> smoothedFrom_, smoothed_;
  float smoothedSegment_ = 0;
  engine::Ref<engine::LineRenderer> smoothedFor_;
};
