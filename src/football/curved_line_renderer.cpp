// The aim line's redraw.
#include "football/curved_line_renderer.hpp"

#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "football/curved_line_point.hpp"
#include "football/line_smoother.hpp"

void CurvedLineRenderer::LateUpdate() {
  linePoints.clear();
  linePositions.clear();
  for (CurvedLinePoint* p : gameObject().GetComponentsInChildren<CurvedLinePoint>()) {
    linePoints.emplace_back(p);
    linePositions.push_back(p->transform().position());
  }
  auto* lr = GetComponent<engine::LineRenderer>();
  if (!lr) return;
  lr->useWorldSpace = true;
  lr->SetPositions(LineSmoother::SmoothLine(linePositions, lineSegmentSize));
  lr->startWidth = lineWidth;
  lr->endWidth = lineWidth;
}
