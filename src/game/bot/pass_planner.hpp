// The autoplay bot's pass planner: its picture of the pitch (the defenders, how they walk and
// dive, what stands still, the coins) and the search over the joystick positions for the aim
// that keeps the ball clearest of every losing volume. Pure arithmetic on that picture; the bot
// reads the scene into it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/geometry.hpp"
#include "engine/math.hpp"
#include "game/bot/autoplay.hpp"

namespace game::planner {

using engine::Vec3;

constexpr int kAimSteps = 40;           // candidate joystick positions: -1 .. 1 in 40 steps
constexpr int kSubsteps = 4;            // flight samples per frame, so a fast ball skips nothing
constexpr float kSafeClearance = 0.5f;  // a flight this clear of every losing volume counts as safe
static_assert(kSafeClearance == 0.5f, "AutoplayBot::PlanPass defaults to this margin");
constexpr float kRiskyClearance = 0.1f;  // ... on a risky line
constexpr float kClearanceCap = 1.5f;   // clearance beyond this is not worth more
// The planner's bounds, so that no layout or time scale makes one frame plan for ever: a
// simulated span (the walk before the kick, one candidate's flight) lasts at most kPlanHorizon
// seconds and takes at most kMaxPlanSteps steps, which grow longer where needed.
constexpr float kPlanHorizon = 30.0f;
constexpr int kMaxPlanSteps = 600;

// The step for simulating `span` seconds in steps of at least `dt`, within the bounds.
inline float PlanStep(float span, float dt) { return std::max({dt, span / float(kMaxPlanSteps), 1e-3f}); }
// The dive clips: the body slides this far sideways (and 0.2 down) and tilts this many degrees
// over the first 30 % of the clip, holds, and comes back over the last 40 %.
constexpr float kDiveReach = 1.5f;
constexpr float kDiveTilt = 75.0f;
constexpr float kDiveSeconds = 1.0f;

// Distance from a point to a volume's surface (negative inside).
float DistanceTo(const engine::Volume& v, const Vec3& p);

// The dive clip's sideways progress (t: seconds into the clip over its length): out over the
// first 30 %, held, back over the last 40 %.
float DiveProgress(float t);

// A losing volume of a defender, relative to the defender's position. Volumes on the body
// that the dive clips move are kept in the body's parent frame too, so the dive can be posed.
struct CatchVolume {
  engine::Volume rest;      // relative to the defender's position, standing
  bool dives = false;       // on the diving body
  engine::Volume local;     // in the body's parent frame, relative to the body's rest position
  Vec3 bodyRest{0, 0, 0};   // the body's rest position in its parent frame
  engine::Quat frame{1, 0, 0, 0};  // the body's parent frame: rotation to world
  Vec3 frameOffset{0, 0, 0};       // the body's parent frame: origin relative to the defender

  // The dive clip at `progress` (0..1) to `side` (+1 right, -1 left): the slide sideways and
  // down, and the tilt towards the dive. The same for every volume of a defender.
  struct Dive {
    bool moving = false;  // progress > 0
    Vec3 shift{0, 0, 0};
    engine::Quat tilt{1, 0, 0, 0};
  };
  static Dive DiveAt(float progress, float side) {
    Dive d;
    if (progress <= 0) return d;
    d.moving = true;
    d.shift = Vec3(side * kDiveReach * progress, -0.2f * progress, 0);
    d.tilt = glm::angleAxis(glm::radians(-side * kDiveTilt * progress), engine::kForward);
    return d;
  }

  // The volume with the body posed by the dive clip.
  engine::Volume Posed(const Dive& dive) const {
    if (!dives || !dive.moving) return rest;
    // The clip slides the body sideways and down and tilts it towards the dive.
    const Vec3& shift = dive.shift;
    const engine::Quat& tilt = dive.tilt;
    auto pose = [&](const Vec3& q) { return frameOffset + frame * (bodyRest + shift + tilt * q); };
    engine::Volume v = local;
    v.p0 = pose(local.p0);
    v.p1 = pose(local.p1);
    if (v.core == engine::Volume::Core::Box) {
      v.box.center = pose(local.box.center);
      for (Vec3& axis : v.box.axis) axis = frame * (tilt * axis);
    }
    return v;
  }
};

// A defender as the bot pictures it: where it is, how it walks, its losing volumes and its dive
// zones relative to its position.
struct DefenderModel {
  Vec3 position{0, 0, 0};
  bool sideways = false, movingRight = false;
  Vec3 left{0, 0, 0}, right{0, 0, 0};
  float moveSpeed = 0;
  bool forward = false;
  Vec3 destination{0, 0, 0};
  float forwardSpeed = 0;
  bool canDive = false;
  std::vector<CatchVolume> catchVolumes;
  struct Zone {
    engine::Volume volume;  // relative to position
    float side;             // +1: a dive to the right
  };
  std::vector<Zone> zones;

  // One frame of the walk, as the defender's own update does it.
  void Step(float dt) {
    if (forward) {
      const engine::Vec2 to(destination.x - position.x, destination.z - position.z);
      const float dist = glm::length(to);
      const float move = std::min(std::max(0.0f, forwardSpeed) * dt, dist);
      if (dist > 1e-5f && move > 0) position += Vec3(to.x / dist * move, 0, to.y / dist * move);
    }
    if (!sideways) return;
    const Vec3 goal = movingRight ? right : left;
    position = engine::SlerpVectors(position, goal, dt * moveSpeed);
    if (engine::Distance(position, goal) <= 2.0f) movingRight = !movingRight;
  }
};

// What the ball would meet along one flight: the closest approach to a losing volume and the
// coins it would pick up.
struct World {
  std::vector<DefenderModel> defenders;   // at the moment of the flight's start
  std::vector<engine::Volume> obstacles;  // losing volumes that stand still
  std::vector<engine::Volume> coins;      // pick-ups still there
  float ballRadius = 0.25f;
};

// The pass to aim: the flight runs from `from` over a middle point to `to`; the joystick value
// `axis` puts the middle point at x = axis / multipler, at mid's height and depth.
struct PassDesc {
  Vec3 from{0, 0, 0}, mid{0, 0, 0}, to{0, 0, 0};
  float multipler = 1;  // joystick units per world unit of the aim marker (not 0; signed)
  float speed = 1;      // the ball's speed along the chords, world units per scaled second (> 0)
  float frameDt = 1.0f / 60;  // scaled seconds of one frame during the flight
  // A flight at least this clear of every losing volume counts as safe (a risky line plans with
  // a thinner margin, so that coins close to a defender become worth going for).
  float safeClearance = kSafeClearance;
};

// Tries every joystick position from -1 to 1 (in the order that moves the aim marker from -x to
// +x) and returns the best: safe flights (at least pass.safeClearance clear) first (more coins
// better), then the clearest; ties go to the more central aim, then to the one met first.
// losingAims and aims count the candidates. `world.defenders` stand where they are when the flight starts.
AimPlan PlanAims(const World& world, const PassDesc& pass);

}  // namespace game::planner
