// The pass planner: every candidate flight sampled against the walking, diving defenders, the
// losing volumes that stand still and the coins.
//
// What keeps it cheap without changing a single answer:
// - a volume is measured only where a bound cannot rule it out; every bound is conservative
//   (with room for the rounding), so a skipped measurement could have changed nothing;
// - a flight is looked at in blocks of steps: where the path can be in a block is known from
//   the path alone, and a block out of everyone's reach is passed over without placing the ball;
// - a candidate's clearance is followed only up to what its worth can tell apart (the cap), and
//   the chosen aim alone is flown again, further, when its clearance reached the cap;
// - a candidate that can no longer end better than the best so far only asks whether it loses,
//   and stops at its first touch of a losing volume;
// - the walks of the defenders, the bounds and the flight's constant terms are worked out once,
//   and a flight allocates nothing.
#include "game/bot/pass_planner.hpp"

#include <cmath>
#include <limits>

#include "football/parabola_controller.hpp"

namespace game::planner {

float DistanceTo(const engine::Volume& v, const Vec3& p) {
  using Core = engine::Volume::Core;
  switch (v.core) {
    case Core::Point: return engine::Distance(p, v.p0) - v.radius;
    case Core::Segment: return std::sqrt(engine::PointSegmentDistanceSq(p, v.p0, v.p1)) - v.radius;
    case Core::Parallelogram:
      return std::sqrt(engine::PointParallelogramDistanceSq(p, {v.p0, v.p1 - v.p0, v.sweep})) - v.radius;
    case Core::Box: return std::sqrt(engine::PointObbDistanceSq(p, v.box));
  }
  return 1e9f;
}

float DiveProgress(float t) {
  auto smooth = [](float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
  };
  if (t < 0 || t > 1) return 0;
  if (t < 0.3f) return smooth(t / 0.3f);
  if (t < 0.6f) return 1;
  return 1 - smooth((t - 0.6f) / 0.4f);
}

namespace {

// A sphere around a volume: DistanceTo(volume, p) is at least |p - centre| - reach.
struct Bound {
  Vec3 centre{0, 0, 0};
  float reach = 0;
};
Bound BoundOf(const engine::Volume& v) { return {v.centroid(), v.boundingRadius()}; }

// Room for the rounding of the distances, far above it: a volume is passed over only where
// even its nearest point is clearly too far to matter.
constexpr float kBoundSlack = 0.01f;

// True when no point of the bounded volumes can be within `within` of p (so measuring them could
// change neither a closest approach already below `within` nor a pick-up at that range).
[[gnu::always_inline]] inline bool Beyond(const Bound& b, const Vec3& p, float within) {
  const float r = within + b.reach + kBoundSlack;
  if (!(r > 0 && r < std::numeric_limits<float>::infinity())) return false;  // not a positive finite number
  const Vec3 d = p - b.centre;
  return glm::dot(d, d) > r * r;
}

// How a candidate's worth is judged: safe flights (at least `margin` clear) first, more coins
// better, then the clearest.
float Worth(const AimPlan& p, float margin) {
  const bool safe = p.clearance >= margin;
  return (safe ? 10.0f + 0.5f * float(p.coins) : 0.0f) + std::min(p.clearance, kClearanceCap);
}

// Whether `plan` replaces `best`; ties go to the more central aim.
bool Better(const AimPlan& plan, const AimPlan& best, float margin) {
  return Worth(plan, margin) > Worth(best, margin) + 1e-4f ||
         (std::abs(Worth(plan, margin) - Worth(best, margin)) <= 1e-4f && std::abs(plan.axis) < std::abs(best.axis));
}

// The plan a candidate has to beat: its worth, and whether the candidate could win a tie with
// it (only a more central aim does), under the safety margin the worth was judged with.
struct Rival {
  float worth = -std::numeric_limits<float>::infinity();
  bool tieWins = false;
  float margin = kSafeClearance;
};

// Whether a flight whose clearance so far is `clearance` (it only falls from here) and that can
// pick up at most `coins` coins in all could still end with a worth for which Better holds
// against `rival`. The worth is monotone in both, in floating point too, so its largest value
// decides: where that cannot beat the rival (nor tie it, where a tie would win), no flight it
// bounds can.
bool CanContend(float clearance, int32_t coins, const Rival& rival) {
  const float most = clearance >= rival.margin ? 10.0f + 0.5f * float(coins) + std::min(clearance, kClearanceCap)
                                                 : clearance;
  if (!rival.tieWins) return most > rival.worth + 1e-4f;
  return !(most < rival.worth && std::abs(most - rival.worth) > 1e-4f);
}

// Room for the rounding of the arithmetic behind a bound, relative to the size of its inputs
// (a float carries about 6e-8 of its size; this is far above what a few operations lose).
constexpr float kRelativeSlack = 1e-5f;

// At least the length of v.
float Extent(const Vec3& v) { return std::abs(v.x) + std::abs(v.y) + std::abs(v.z); }

// True when the volume is farther than `within` from every point within `blur` of p. A distance
// changes by no more than the point moves; the slack takes the rounding of the arithmetic.
bool Clear(const engine::Volume& v, const Vec3& p, float blur, float within) {
  return DistanceTo(v, p) > within + blur + kBoundSlack + kRelativeSlack * Extent(p);
}

// A sphere holding n points (an endless one where any is not a finite number).
Bound Enclose(const Vec3* points, size_t n) {
  Vec3 sum(0);
  for (size_t i = 0; i < n; ++i) sum += points[i];
  Bound b{sum / float(n), 0};
  float farthest = 0;
  for (size_t i = 0; i < n; ++i) farthest = std::max(farthest, glm::dot(points[i] - b.centre, points[i] - b.centre));
  b.reach = std::sqrt(farthest) * 1.0001f + kBoundSlack + kRelativeSlack * Extent(b.centre);
  if (!std::isfinite(b.reach)) b.reach = std::numeric_limits<float>::infinity();
  return b;
}

// A part of the flight path, placed as ParabolaController::Parabola3D::GetPositionAtTime
// places it, with the terms that do not depend on the time worked out once.
struct Path {
  Vec3 A, C, up;
  float X;
  bool tooClose;
  ParabolaController::Parabola2D curve;

  explicit Path(const ParabolaController::Parabola3D& part)
      : A(part.A), C(part.C), tooClose(part.tooClose), curve(part.parabola2D) {
    X = tooClose ? 2.0f : glm::length(C - A);
    const float len = glm::length(part.h);
    up = len > 1e-9f ? part.h / len : Vec3(0);
  }
  Vec3 At(float p) const {
    Vec3 pos = A * (1 - p) + C * p + up * curve.f(p * X);
    if (tooClose) {
      pos.x = A.x;
      pos.z = A.z;
    }
    return pos;
  }

  // A sphere holding every position At gives for p from p0 to p1 (p0 <= p1); false where it
  // cannot tell (stacked points, or numbers out of range). The path is a point moving along
  // the chord plus `up` times a quadratic: the chord part stays on the segment between its
  // ends, the quadratic between its values at the ends and at its vertex.
  bool Holds(float p0, float p1, Bound* out) const {
    if (tooClose || !(p0 <= p1)) return false;
    const Vec3 l0 = A * (1 - p0) + C * p0, l1 = A * (1 - p1) + C * p1;
    const float x0 = p0 * X, x1 = p1 * X;
    const float g0 = curve.f(x0), g1 = curve.f(x1);
    float lo = std::min(g0, g1), hi = std::max(g0, g1);
    if (curve.a != 0) {
      const float xv = -curve.b / (2 * curve.a);
      if (xv > std::min(x0, x1) && xv < std::max(x0, x1)) {
        const float gv = curve.f(xv);
        lo = std::min(lo, gv);
        hi = std::max(hi, gv);
      }
    }
    const float x = std::max(std::abs(x0), std::abs(x1));
    const float terms = std::abs(curve.a) * x * x + std::abs(curve.b) * x + std::abs(curve.c);  // what f's rounding scales with
    out->centre = (l0 + l1) * 0.5f + up * ((lo + hi) * 0.5f);
    out->reach = (glm::length(l1 - l0) * 0.5f + glm::length(up) * (hi - lo) * 0.5f) * 1.0001f + kBoundSlack +
                 kRelativeSlack * (Extent(A) + Extent(C) + terms + Extent(out->centre));
    return std::isfinite(out->reach) && std::isfinite(out->centre.x) && std::isfinite(out->centre.y) &&
           std::isfinite(out->centre.z);
  }
};

// Flights are looked at in blocks of this many steps: a block that nothing can reach is passed
// over without placing the ball in it.
constexpr size_t kBlock = 4;

// What every candidate flight shares, worked out once per plan: the bounds of the volumes, and
// where each defender walks to, step by step (the walk does not depend on the ball).
struct Shared {
  std::vector<Bound> obstacles, coins;
  Bound obstaclesAll, coinsAll;  // each holding every one of its list
  struct Defender {
    std::vector<Bound> zones;
    Bound zonesAll;         // about the defender, every zone
    std::vector<Bound> catchRest;
    Bound catchAll;         // about the defender, every standing losing volume
    Bound everything;       // about the defender, both of the above
    DefenderModel walker;   // walked on as further steps are asked for
    std::vector<Vec3> at;   // position after each number of steps
    std::vector<Bound> blocks;  // holding the positions of each block of steps
  };
  std::vector<Defender> defenders;
  float walkDt = -1;  // the step the walks were made with

  explicit Shared(const World& world) {
    for (const engine::Volume& o : world.obstacles) obstacles.push_back(BoundOf(o));
    for (const engine::Volume& c : world.coins) coins.push_back(BoundOf(c));
    // A bound holding every bound of a list, about a given centre (grown by the rounding of
    // the lengths, so that it holds each one).
    auto around = [](const std::vector<Bound>& bounds, const Vec3& centre) {
      Bound all{centre, 0};
      for (const Bound& b : bounds) all.reach = std::max(all.reach, glm::length(b.centre - centre) + b.reach);
      all.reach = all.reach * 1.0001f + kBoundSlack;
      return all;
    };
    auto middle = [](const std::vector<Bound>& bounds) {
      Vec3 sum(0);
      for (const Bound& b : bounds) sum += b.centre;
      return bounds.empty() ? sum : sum / float(bounds.size());
    };
    obstaclesAll = around(obstacles, middle(obstacles));
    coinsAll = around(coins, middle(coins));
    auto about = [&around](const std::vector<Bound>& bounds) { return around(bounds, Vec3(0)); };
    for (const DefenderModel& m : world.defenders) {
      Defender d;
      for (const DefenderModel::Zone& z : m.zones) d.zones.push_back(BoundOf(z.volume));
      for (const CatchVolume& v : m.catchVolumes) d.catchRest.push_back(BoundOf(v.rest));
      d.zonesAll = about(d.zones);
      d.catchAll = about(d.catchRest);
      d.everything = {Vec3(0), std::max(d.zonesAll.reach, d.catchAll.reach)};
      defenders.push_back(std::move(d));
    }
  }

  // Walks every defender through `blocks` blocks of steps of dt, the way DefenderModel::Step
  // does: afterwards at[k] is the position after k steps and blocks[b] holds at[] of block b.
  void Walk(const World& world, size_t blocks, float dt) {
    if (dt != walkDt) {
      walkDt = dt;
      for (size_t k = 0; k < defenders.size(); ++k) {
        defenders[k].walker = world.defenders[k];
        defenders[k].at.assign(1, world.defenders[k].position);
        defenders[k].blocks.clear();
      }
    }
    for (Defender& d : defenders) {
      while (d.at.size() < blocks * kBlock) {
        d.walker.Step(dt);
        d.at.push_back(d.walker.position);
      }
      while (d.blocks.size() < blocks) d.blocks.push_back(Enclose(&d.at[d.blocks.size() * kBlock], kBlock));
    }
  }
};

// The state of one flight, kept between candidates so that a flight allocates nothing.
struct Scratch {
  std::vector<float> diveStart, diveSide;  // per defender: when its dive starts (-1: none), which way
  std::vector<char> near;                  // per defender: the block needs a look
  std::vector<char> picked;                // per coin
  std::vector<uint32_t> coins;             // the coins a block needs to look at
  std::vector<int32_t> coinLast;           // per coin: the last block that can reach it (-1: none)
  std::vector<Bound> ball;                 // per block: where the path can be
  std::vector<char> bounded;               // per block: ball[] holds (else nothing is known)
};

// One candidate's flight. The clearance is followed up to `cap` (the result is the smaller of
// the two). Where the flight can no longer end better than `rival`, *contender turns false:
// from then on only whether it loses is followed (the clearance returned is then only good for
// its sign, the coins not at all), and the flight stops at its first touch of a losing volume.
AimPlan Fly(const World& world, Shared& shared, Scratch& scratch, const ParabolaController::Parabola3D& part,
            float duration, float dt, float axis, float cap, const Rival& rival, bool* contender) {
  AimPlan plan;
  plan.axis = axis;
  plan.clearance = cap;
  *contender = true;
  const size_t defenders = world.defenders.size();
  scratch.diveStart.assign(defenders, -1);
  scratch.diveSide.assign(defenders, 0);
  scratch.near.assign(defenders, 0);
  scratch.picked.assign(world.coins.size(), 0);
  float* const diveStart = scratch.diveStart.data();
  float* const diveSide = scratch.diveSide.data();
  const Path path(part);
  const float sub = dt / kSubsteps;
  const float r = world.ballRadius;
  const float end = duration + dt;
  // The flight's own clock runs until it passes its duration (the last step may overshoot).
  const float horizon = std::min(duration, kPlanHorizon);
  size_t steps = 0;
  while (float(steps) * dt < horizon + dt) ++steps;
  shared.Walk(world, (steps + kBlock - 1) / kBlock, dt);
  // The sample times, and the fraction of the part flown at each.
  auto tauAt = [&](size_t step, int s) { return float(step) * dt + sub * float(s + 1); };
  auto fraction = [&](float tau) { return std::min(tau, end) / duration; };
  // Where the path can be in each block, judged from the path alone (false: it cannot tell).
  // The fraction grows with the sample time, so a block's first and last samples span it.
  const size_t blocks = (steps + kBlock - 1) / kBlock;
  scratch.ball.resize(blocks);
  scratch.bounded.resize(blocks);
  for (size_t b = 0; b < blocks; ++b) {
    const size_t first = b * kBlock, last = std::min(steps, first + kBlock);
    scratch.bounded[b] = path.Holds(fraction(tauAt(first, 0)), fraction(tauAt(last - 1, kSubsteps - 1)), &scratch.ball[b]);
  }
  // The last block in which each coin is in reach (-1: none), so that a contender knows how many
  // it can still pick up.
  scratch.coinLast.assign(world.coins.size(), -1);
  for (size_t b = 0; b < blocks; ++b) {
    const Bound& ball = scratch.ball[b];
    if (scratch.bounded[b] && Beyond(shared.coinsAll, ball.centre, r + ball.reach)) continue;
    for (size_t i = 0; i < world.coins.size(); ++i)
      if (!scratch.bounded[b] || !Beyond(shared.coins[i], ball.centre, r + ball.reach)) scratch.coinLast[i] = int32_t(b);
  }
  // Coins already picked up and those still in reach after block b.
  auto coinsAtMost = [&](int32_t b) {
    int32_t n = plan.coins;
    for (size_t i = 0; i < world.coins.size(); ++i) n += !scratch.picked[i] && scratch.coinLast[i] > b;
    return n;
  };
  // The clearance only falls and the coins are bounded: once the rival is out of reach, only a
  // touch matters (followed from 0 on, with the tightest bounds), and the first ends the flight.
  auto judge = [&](int32_t b) {
    if (*contender && !CanContend(plan.clearance, coinsAtMost(b), rival)) {
      *contender = false;
      plan.clearance = std::min(plan.clearance, 0.0f);
    }
  };
  judge(-1);
  for (size_t first = 0; first < steps; first += kBlock) {
    const size_t last = std::min(steps, first + kBlock);  // one past
    const size_t block = first / kBlock;
    const Bound& ball = scratch.ball[block];
    const bool bounded = scratch.bounded[block];
    // Who could meet the ball over the block.
    const bool obstacles =
        !world.obstacles.empty() && (!bounded || !Beyond(shared.obstaclesAll, ball.centre, plan.clearance + r + ball.reach));
    // The coins still there that the ball could pick up in the block (only a contender counts them).
    scratch.coins.clear();
    if (*contender && !world.coins.empty() && (!bounded || !Beyond(shared.coinsAll, ball.centre, r + ball.reach)))
      for (uint32_t i = 0; i < uint32_t(world.coins.size()); ++i)
        if (!scratch.picked[i] && (!bounded || !Beyond(shared.coins[i], ball.centre, r + ball.reach))) scratch.coins.push_back(i);
    bool anyone = obstacles || !scratch.coins.empty();
    for (size_t d = 0; d < defenders; ++d) {
      // A dive in progress moves the volumes: then the block is looked at. A dive that is over
      // (the clip's progress is 0 from the block's first sample on) leaves them at rest.
      const bool diving = diveStart[d] >= 0 && !((tauAt(first, 0) - diveStart[d]) / kDiveSeconds > 1);
      char& near = scratch.near[d];
      near = diving || !bounded;
      if (near) {
        anyone = true;
        continue;
      }
      const DefenderModel& m = world.defenders[d];
      const Shared::Defender& sd = shared.defenders[d];
      const Bound& walk = sd.blocks[block];
      const Vec3 apart = ball.centre - walk.centre;  // the ball from the defender, give or take blur
      const float blur = ball.reach + walk.reach;
      if (Beyond(sd.everything, apart, std::max(r, plan.clearance + r) + blur + kRelativeSlack * Extent(apart))) continue;
      // Closer: measured against each volume (a dive can only start where a zone is in reach).
      if (diveStart[d] < 0)
        for (const DefenderModel::Zone& z : m.zones) near = near || !Clear(z.volume, apart, blur, r);
      for (const CatchVolume& v : m.catchVolumes) near = near || !Clear(v.rest, apart, blur, plan.clearance + r);
      anyone = anyone || near;
    }
    if (!anyone) continue;
    for (size_t step = first; step < last; ++step) {
      // The ball at each sample of the step, and a sphere holding them all.
      float taus[kSubsteps];
      Vec3 balls[kSubsteps];
      Vec3 mid(0);
      for (int s = 0; s < kSubsteps; ++s) {
        taus[s] = tauAt(step, s);
        balls[s] = path.At(fraction(taus[s]));
        mid += balls[s];
      }
      mid /= float(kSubsteps);
      float farthest = 0;  // the largest squared distance of a sample from mid (its root: the largest distance)
      for (const Vec3& b : balls) farthest = std::max(farthest, glm::dot(b - mid, b - mid));
      const float spread = std::sqrt(farthest) * 1.0001f + kBoundSlack;  // holds every sample despite the rounding
      // Each sample against what stands still and the coins (which matter only to a contender).
      for (const Vec3& sample : balls) {
        if (obstacles && !Beyond(shared.obstaclesAll, sample, plan.clearance + r))
          for (size_t i = 0; i < world.obstacles.size(); ++i)
            if (!Beyond(shared.obstacles[i], sample, plan.clearance + r))
              plan.clearance = std::min(plan.clearance, DistanceTo(world.obstacles[i], sample) - r);
        for (const uint32_t i : scratch.coins)
          if (!scratch.picked[i] && !Beyond(shared.coins[i], sample, r) && DistanceTo(world.coins[i], sample) <= r) {
            scratch.picked[i] = 1;
            ++plan.coins;
          }
      }
      // Each defender over the samples of the step, in their order (a dive starts at the first
      // sample that reaches a zone).
      for (size_t d = 0; d < defenders; ++d) {
        if (!scratch.near[d]) continue;
        const DefenderModel& m = world.defenders[d];
        const Shared::Defender& sd = shared.defenders[d];
        const Vec3 at = sd.at[step];
        // Not diving and the whole step out of reach of it all: no dive starts, and the volumes
        // stand where they rest, too far to matter.
        if (diveStart[d] < 0 && Beyond(sd.everything, mid - at, std::max(r, plan.clearance + r) + spread)) continue;
        // The same, measured against each volume: no zone in reach (or a dive already started)
        // and the volumes at rest all through the step (no dive, or one that is over).
        {
          const Vec3 apart = mid - at;
          bool clear = diveStart[d] >= 0 ? (taus[0] - diveStart[d]) / kDiveSeconds > 1 : true;
          if (diveStart[d] < 0)
            for (const DefenderModel::Zone& z : m.zones) clear = clear && Clear(z.volume, apart, spread, r);
          for (const CatchVolume& v : m.catchVolumes) clear = clear && Clear(v.rest, apart, spread, plan.clearance + r);
          if (clear) continue;
        }
        for (int s = 0; s < kSubsteps; ++s) {
          const float tau = taus[s];
          const Vec3 rel = balls[s] - at;
          if (diveStart[d] < 0 && Beyond(sd.everything, rel, std::max(r, plan.clearance + r))) continue;
          if (diveStart[d] < 0 && !Beyond(sd.zonesAll, rel, r))
            for (size_t z = 0; z < m.zones.size(); ++z)
              if (!Beyond(sd.zones[z], rel, r) && DistanceTo(m.zones[z].volume, rel) <= r) {
                diveStart[d] = tau;
                diveSide[d] = m.zones[z].side;
                break;
              }
          const float progress = diveStart[d] >= 0 ? DiveProgress((tau - diveStart[d]) / kDiveSeconds) : 0.0f;
          // Standing, the volumes are where they rest; a dive moves them, so then each is measured.
          if (progress <= 0) {
            if (Beyond(sd.catchAll, rel, plan.clearance + r)) continue;
            for (size_t v = 0; v < m.catchVolumes.size(); ++v)
              if (!Beyond(sd.catchRest[v], rel, plan.clearance + r))
                plan.clearance = std::min(plan.clearance, DistanceTo(m.catchVolumes[v].rest, rel) - r);
            continue;
          }
          const CatchVolume::Dive dive = CatchVolume::DiveAt(progress, diveSide[d]);
          for (const CatchVolume& v : m.catchVolumes)
            plan.clearance = std::min(plan.clearance, v.dives ? DistanceTo(v.Posed(dive), rel) - r : DistanceTo(v.rest, rel) - r);
        }
      }
    }
    judge(int32_t(block));
    if (!*contender && plan.clearance < 0) break;
  }
  return plan;
}

}  // namespace

AimPlan PlanAims(const World& world, const PassDesc& pass) {
  AimPlan best;
  best.clearance = -1e9f;
  const float speed = pass.speed;
  Shared shared(world);
  Scratch scratch;
  int32_t losing = 0;
  // The chosen flight, to be flown again where its clearance reached the cap.
  ParabolaController::Parabola3D bestPart;
  float bestDuration = 0, bestDt = 0;
  bool capped = false;
  // The scan runs along the pitch from -x to +x whichever way the stick maps onto it, so what
  // wins a tie between two aims does not hang on that sign.
  const float side = pass.multipler < 0 ? -1.0f : 1.0f;
  const float margin = pass.safeClearance;
  for (int i = 0; i <= kAimSteps; ++i) {
    const float axis = side * (-1.0f + 2.0f * float(i) / kAimSteps);
    ParabolaController::Parabola3D part;
    part.Set(pass.from, Vec3(axis / pass.multipler, pass.mid.y, pass.mid.z), pass.to);
    const float duration = std::max(1e-3f, part.Length / speed);
    const float dt = PlanStep(std::min(duration, kPlanHorizon), pass.frameDt);
    bool contender = false;
    const AimPlan plan = Fly(world, shared, scratch, part, duration, dt, axis, kClearanceCap,
                             Rival{Worth(best, margin), std::abs(axis) < std::abs(best.axis), margin}, &contender);
    if (plan.clearance < 0) ++losing;
    if (contender && Better(plan, best, margin)) {
      best = plan;
      bestPart = part;
      bestDuration = duration;
      bestDt = dt;
      capped = plan.clearance >= kClearanceCap;
    }
  }
  // The worth saw the clearance only up to the cap; the plan reports how clear it really is.
  if (capped) {
    bool contender = false;
    for (const float cap : {4.0f, 1e9f}) {
      const AimPlan exact = Fly(world, shared, scratch, bestPart, bestDuration, bestDt, best.axis, cap, Rival{}, &contender);
      best.clearance = exact.clearance;
      if (exact.clearance < cap) break;
    }
  }
  best.losingAims = losing;
  best.aims = kAimSteps + 1;
  return best;
}

}  // namespace game::planner
