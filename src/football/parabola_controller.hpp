// The ball's flight: a path of parabolic parts through the control points below a root object,
// followed at a constant speed measured along the parts' chords, and the component on the ball
// that flies it once per kick and tells the pass chain when the flight is over.
#pragma once

#include <cfloat>
#include <memory>
#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"

namespace engine {
class SceneObject;
}

class PlayerController;

class ParabolaController : public engine::Component {
 public:
  // A planar parabola y = a·x² + b·x + c through three points.
  class Parabola2D {
   public:
    float a = 0, b = 0, c = 0;
    engine::Vec2 E{0, 0};  // the vertex
    float Length = 0;      // distance from the first to the last defining point

    Parabola2D() = default;
    // Through three points; when two x values coincide they are first nudged apart (by
    // 0.00001, 0.00002 and 0.00003) so that a parabola always exists.
    Parabola2D(engine::Vec2 p1, engine::Vec2 p2, engine::Vec2 p3);
    float f(float x) const { return a * x * x + b * x + c; }
  };

  // One part of the path: a parabola from A through B to C.
  class Parabola3D {
   public:
    float Length = 0;  // |A − B| + |B − C|: the two chords, not the arc
    engine::Vec3 A{0, 0, 0}, B{0, 0, 0}, C{0, 0, 0};
    Parabola2D parabola2D;
    engine::Vec3 h{0, 0, 0};  // from the chord A–C towards B, scaled to the vertex height
    bool tooClose = false;    // A, B and C nearly stacked (horizontal gaps both under 0.1)

    void Set(engine::Vec3 a, engine::Vec3 b, engine::Vec3 c);
    // Position at fraction p of the part (0 at A, 1 at C; beyond 1 it extrapolates).
    engine::Vec3 GetPositionAtTime(float p) const;
  };

  // The whole path: parts through points 0-1-2, 2-3-4, ... of the sorted control points.
  class ParabolaFly {
   public:
    std::vector<engine::Ref<engine::SceneObject>> Points;  // sorted by name
    std::vector<Parabola3D> parabolas;
    std::vector<float> partDuration;  // seconds per part
    float completeDuration = 0;       // seconds

    // Collects every active object below ParabolaRoot (any depth, the root excluded) and sorts
    // them by name. The count must be odd; otherwise "ParabolaRoot needs odd number of points"
    // is logged as an error and the path stays unusable (valid() false).
    explicit ParabolaFly(engine::SceneObject* ParabolaRoot);
    bool valid() const { return valid_; }

    // Rebuilds every part from the points' current world positions; speed ≤ 0 counts as 1.
    void RefreshTransforms(float speed);
    // Position after `time` seconds; past the end it lies on the last part's parabola.
    engine::Vec3 GetPositionAtTime(float time) const;
    // The part holding `time` and the seconds into it (the last part takes any excess).
    void GetParabolaIndexAtTime(float time, int& parabolaIndex, float& timeInParabola) const;
    float GetDuration() const { return completeDuration; }

   private:
    bool valid_ = false;
  };

  engine::Ref<PlayerController> player;      // told when a flight ends
  float Speed = 1.0f;                        // world units per second of scaled time, along the chords
  engine::Ref<engine::SceneObject> ParabolaRoot;  // parent of the control points
  bool Autostart = true;                     // fly once as soon as the component starts
  bool Animation = true;                     // a flight is in progress
  float animationTime = FLT_MAX;             // scaled seconds since the flight began
  std::unique_ptr<ParabolaFly> parabolaFly;  // built at start; empty when it cannot be built
  // The first end of flight the component sees (the flight that "ran out" at creation, or the
  // automatic first flight) only clears this flag instead of advancing the chain.
  bool isNoFristTimeCall = true;

  ParabolaController();
  ~ParabolaController() override;

  // Starts a pass: the kick now, the flight 0.5 s of scaled time later.
  void Kicked();
  // (Re)builds the flight from the control points' current positions and starts it.
  void FollowParabola();
  // Re-enables the pass chain's controller.
  void ActivePlayer();
  // Ends the current flight at the next frame.
  void StopFollow();
  // Rebuilds the flight path at the given speed.
  void RefreshTransforms(float speed);

  void Start() override;
  void Update() override;
};
