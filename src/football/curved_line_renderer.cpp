// The aim line's redraw.
#include "football/curved_line_renderer.hpp"

#include <algorithm>

#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "football/curved_line_point.hpp"
#include "football/line_smoother.hpp"

// Gathers the positions of the live markers, has LineSmoother turn them into a line and gives that
// to the line renderer. Two caches save work: the markers are searched for again only when
// markerSearch_ is stale, and the line is smoothed again only when its input, step or renderer
// changes. Width and world space are set every frame, outside the caches.
void CurvedLineRenderer::LateUpdate() {
  linePoints.clear();
  linePositions.clear();
  if (markerSearch_.Stale(gameObject())) {
    markers_.clear();
    for (CurvedLinePoint* p : gameObject().GetComponentsInChildren<CurvedLinePoint>()) markers_.emplace_back(p);
  }
  for (const engine::Ref<CurvedLinePoint>& ref : markers_) {
    CurvedLinePoint* p = ref.get();
    if (!p || p->destroying()) continue;  // a marker destroyed on its own since
    linePoints.emplace_back(p);
    linePositions.push_back(p->transform().position());
  }
  auto* lr = GetComponent<engine::LineRenderer>();
  if (!lr) return;
  lr->useWorldSpace = true;
  // The same markers in the same places draw the same line: smoothed again only on a change.
  auto sameList = [](const std::vector<engine::Vec3>& a, const std::vector<engine::Vec3>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const engine::Vec3& x, const engine::Vec3& y) {
             return engine::SameBits(x, y);
           });
  };
  // Comparing the renderer's own points with the last result also catches points that other code
  // has put there, and restores the smoothed line.
  const bool same = lr == smoothedFor_.get() && lineSegmentSize == smoothedSegment_ &&
                    sameList(linePositions, smoothedFrom_) && sameList(lr->positions, smoothed_);
  if (!same) {
    smoothed_ = LineSmoother::SmoothLine(linePositions, lineSegmentSize);
    smoothedFrom_ = linePositions;
    smoothedSegment_ = lineSegmentSize;
    smoothedFor_ = lr;
    lr->SetPositions(smoothed_);
  }
  lr->startWidth = lineWidth;
  lr->endWidth = lineWidth;
}
