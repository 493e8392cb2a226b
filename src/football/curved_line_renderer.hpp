// The aim line: every frame its line renderer is redrawn as a smooth line through the
// CurvedLinePoint markers on the active objects below it, in hierarchy order.
#pragma once

#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/scene_object.hpp"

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
  // The markers as last looked for, found again when the search no longer holds.
  engine::SubtreeSearch markerSearch_;
  std::vector<engine::Ref<CurvedLinePoint>> markers_;
  // The last smoothing: its input, step and result, and the renderer it was given to.
  std::vector<engine::Vec3> smoothedFrom_, smoothed_;
  float smoothedSegment_ = 0;
  engine::Ref<engine::LineRenderer> smoothedFor_;
};
