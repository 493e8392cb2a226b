// Geometry of the ball's flight path: planar parabolas, the parts through three points, and the
// whole path followed at constant speed along the chords.
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "football/parabola_controller.hpp"

using engine::Vec2;
using engine::Vec3;

using Parabola2D = ParabolaController::Parabola2D;
using Parabola3D = ParabolaController::Parabola3D;
using ParabolaFly = ParabolaController::ParabolaFly;

namespace {

// Works out where the ball is at a given time of its flight. The ParabolaFly constructor gathers
// the control points, RefreshTransforms turns each run of three into a Parabola3D with a duration,
// and GetPositionAtTime picks the part, converts the time to a fraction and asks that part for the
// position. RefreshTransforms must run first, because until then the durations are zero and the
// parabolas empty. Parabola3D solves its curve in two dimensions, with x along the chord from A to
// C and y the distance from it.
float Horizontal(const Vec3& a, const Vec3& b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

// Vectors too short to have a direction give zero instead of a division by almost nothing. With B
// exactly on the chord, h becomes zero and the part is a straight line.
Vec3 Unit(const Vec3& v) {
  const float len = glm::length(v);
  return len > 1e-9f ? v / len : Vec3(0);
}

}  // namespace

Parabola2D::Parabola2D(Vec2 p1, Vec2 p2, Vec2 p3) {
  float x1 = p1.x, x2 = p2.x, x3 = p3.x;
  const float y1 = p1.y, y2 = p2.y, y3 = p3.y;
  if (x1 == x2 || x1 == x3 || x2 == x3) {
    x1 += 0.00001f;
    x2 += 0.00002f;
    x3 += 0.00003f;
  }
  // Two equal x values would make this zero, hence the nudge above. For (0, 0), (2, 3), (4, 0) it
  // is -16, giving a = -0.75, b = 3, c = 0 and the vertex (2, 3).
  const float denom = (x1 - x2) * (x1 - x3) * (x2 - x3);
  a = (x3 * (y2 - y1) + x2 * (y1 - y3) + x1 * (y3 - y2)) / denom;
  b = (x3 * x3 * (y1 - y2) + x2 * x2 * (y3 - y1) + x1 * x1 * (y2 - y3)) / denom;
  c = (x2 * x3 * (x2 - x3) * y1 + x3 * x1 * (x3 - x1) * y2 + x1 * x2 * (x1 - x2) * y3) / denom;
  // Three points on a line have no vertex; the vertex is then taken at the middle point.
  const float ex = std::abs(a) > 1e-12f ? -b / (2 * a) : x2;
  E = Vec2(ex, f(ex));
  Length = glm::length(p3 - p1);
}

void Parabola3D::Set(Vec3 a, Vec3 b, Vec3 c) {
  A = a;
  B = b;
  C = c;
  tooClose = Horizontal(A, B) < 0.1f && Horizontal(B, C) < 0.1f;
  Length = glm::length(A - B) + glm::length(B - C);
  if (!tooClose) {
    // H: the foot of B on the line through A and C.
    const Vec3 dir = Unit(C - A);
    const Vec3 H = A + dir * glm::dot(B - A, dir);
    // For A (0, 0, 0), B (0, 3, -10) and C (0, 0, -20), H is (0, 0, -10), the planar points are
    // (0, 0), (10, 3) and (20, 0), and h becomes (0, 3, 0).
    parabola2D = Parabola2D(Vec2(0, 0), Vec2(glm::length(A - H), glm::length(B - H)), Vec2(glm::length(A - C), 0));
    h = Unit(B - H) * parabola2D.E.y;
  } else {
    const float s1 = A.y > B.y ? -1.0f : 1.0f;
    const float s2 = A.y > C.y ? -1.0f : 1.0f;
    parabola2D = Parabola2D(Vec2(0, 0), Vec2(1, s1 * glm::length((A + C) / 2.0f - B)), Vec2(2, s2 * glm::length(A - C)));
    h = engine::kUp;
  }
}

Vec3 Parabola3D::GetPositionAtTime(float p) const {
  // X must match the x that Set gave to C: the chord length normally, but 2 for stacked points,
  // whose chord may have no length at all.
  const float X = tooClose ? 2.0f : glm::length(C - A);
  Vec3 pos = A * (1 - p) + C * p + Unit(h) * parabola2D.f(p * X);
  if (tooClose) {
    pos.x = A.x;
    pos.z = A.z;
  }
  return pos;
}

ParabolaFly::ParabolaFly(engine::SceneObject* ParabolaRoot) {
  if (!ParabolaRoot) {
    engine::Log::Error("ParabolaFly: no ParabolaRoot is set, so the ball has no flight path");
    return;
  }
  // Active objects only, in hierarchy order; the sort below keeps that order for equal names.
  std::function<void(engine::SceneObject&)> collect = [&](engine::SceneObject& o) {
    for (size_t i = 0; i < o.childCount(); ++i) {
      engine::SceneObject* c = o.child(i);
      if (c->destroying() || !c->activeInHierarchy()) continue;
      Points.emplace_back(c);
      collect(*c);
    }
  };
  // An inactive root contributes no points, so the count check below rejects it.
  if (ParabolaRoot->activeInHierarchy()) collect(*ParabolaRoot);
  std::stable_sort(Points.begin(), Points.end(),
                   [](const auto& x, const auto& y) { return x->name() < y->name(); });
  const long count = long(Points.size());
  // The count is signed so that zero points give -1 % 2 = -1 and fail too. Three points make one
  // part, five make two.
  if ((count - 1) % 2 != 0) {
    engine::Log::Error("ParabolaRoot needs odd number of points");
    return;
  }
  const size_t parts = size_t((count - 1) / 2);
  if (parabolas.size() < parts) parabolas.resize(parts);
  if (partDuration.size() < parts) partDuration.resize(parts);
  valid_ = true;
}

void ParabolaFly::RefreshTransforms(float speed) {
  if (!valid_) return;
  if (speed <= 0) speed = 1;
  // All points are checked before anything is written, so a destroyed one cannot leave a
  // half-rebuilt path.
  for (const auto& p : Points)
    if (!p) {
      engine::Log::Warning("ParabolaFly: a control point was destroyed; the flight path is left as it was");
      return;
    }
  const size_t parts = (Points.size() - 1) / 2;
  completeDuration = 0;
  for (size_t i = 0; i < parts; ++i) {
    parabolas[i].Set(Points[2 * i]->transform().position(), Points[2 * i + 1]->transform().position(),
                     Points[2 * i + 2]->transform().position());
    partDuration[i] = parabolas[i].Length / speed;
    completeDuration += partDuration[i];
  }
}

void ParabolaFly::GetParabolaIndexAtTime(float time, int& parabolaIndex, float& timeInParabola) const {
  const int parts = valid_ ? int((Points.size() - 1) / 2) : 0;
  parabolaIndex = 0;
  timeInParabola = time;
  // Stopping at parts - 1 leaves any excess in the last part. With durations 1 and 2, time 1.5
  // gives part 1 at 0.5 s, and time 4 gives part 1 at 3 s, a fraction of 1.5.
  while (parabolaIndex < parts - 1 && timeInParabola > partDuration[size_t(parabolaIndex)]) {
    timeInParabola -= partDuration[size_t(parabolaIndex)];
    ++parabolaIndex;
  }
}

Vec3 ParabolaFly::GetPositionAtTime(float time) const {
  if (!valid_ || Points.empty()) return Vec3(0);
  const size_t parts = (Points.size() - 1) / 2;
  // A single control point is a valid odd count but makes no parts, so partDuration is empty and
  // must not be indexed.
  if (parts == 0) return Points[0] ? Points[0]->transform().position() : Vec3(0);
  int index = 0;
  float t = 0;
  GetParabolaIndexAtTime(time, index, t);
  const float duration = partDuration[size_t(index)];
  // A part of zero length is over as soon as it begins.
  const float p = duration > 0 ? t / duration : 1.0f;
  return parabolas[size_t(index)].GetPositionAtTime(p);
}
