// The bot's pass planner against a straight simulation of the same picture: every candidate
// flown sample by sample through its whole flight, every volume in reach measured. The planner
// takes short cuts (capped clearances, candidates that stop once they cannot win, blocks of the
// flight passed over); on a table of made-up pitches it must choose exactly what the straight
// simulation chooses, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "football/parabola_controller.hpp"
#include "game/bot/pass_planner.hpp"

namespace {

using engine::Vec3;
using namespace game::planner;
using game::AimPlan;

// ---- the straight simulation ----

struct Bound {
  // Centre and radius of a sphere around one volume or a group of them. Beyond uses it to rule out
  // a costly exact distance.
  Vec3 centre{0, 0, 0};
  float reach = 0;
};
Bound BoundOf(const engine::Volume& v) { return {v.centroid(), v.boundingRadius()}; }
constexpr float kBoundSlack = 0.01f;
// True only when p is farther than `within` from anything inside the sphere. The slack keeps
// rounding from dropping a volume that is just in reach. A radius that is not positive or not
// finite, as when a deeply negative clearance is passed in, answers false, so the caller measures
// exactly instead of skipping.
bool Beyond(const Bound& b, const Vec3& p, float within) {
  const float r = within + b.reach + kBoundSlack;
  if (!(r > 0) || !std::isfinite(r)) return false;
  const Vec3 d = p - b.centre;
  return glm::dot(d, d) > r * r;
}

// What the aims of one world have in common: bounds, built once, and the defenders' walks, which
// are extended as flights ask for later steps. It keeps no reference to the world, so the same
// world must be passed to At that built it.
struct Shared {
  std::vector<Bound> obstacles, coins;
  Bound obstaclesAll, coinsAll;
  // The bounds in here are relative to the defender's own position, since Fly subtracts that
  // position from the ball before it tests them. They therefore hold wherever the defender has
  // walked.
  struct Defender {
    std::vector<Bound> zones;
    Bound zonesAll;
    // Bounds of the body at rest. They say nothing about a body in mid-dive, so Fly uses them only
    // while the defender stands.
    std::vector<Bound> catchRest;
    Bound catchAll;
    Bound everything;
    DefenderModel walker;
    std::vector<Vec3> at;
  };
  std::vector<Defender> defenders;
  // No real step is negative, so the first call of At finds a different dt and sets up the
  // walkers.
  float walkDt = -1;

  explicit Shared(const World& world) {
    for (const engine::Volume& o : world.obstacles) obstacles.push_back(BoundOf(o));
    for (const engine::Volume& c : world.coins) coins.push_back(BoundOf(c));
    // One sphere around a group: the farthest edge of its members as seen from `centre`, widened a
    // little against rounding. For an empty group only the slack is left, and the loops behind it
    // then find nothing to measure.
    auto around = [](const std::vector<Bound>& bounds, const Vec3& centre) {
      Bound all{centre, 0};
      for (const Bound& b : bounds) all.reach = std::max(all.reach, glm::length(b.centre - centre) + b.reach);
      all.reach = all.reach * 1.0001f + kBoundSlack;
      return all;
    };
    // The mean of the centres; an empty group gives the origin rather than a division by zero.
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
      // Both group bounds are centred on the defender, so the larger reach covers the two of them.
      d.everything = {Vec3(0), std::max(d.zonesAll.reach, d.catchAll.reach)};
      defenders.push_back(std::move(d));
    }
  }

  // Where defender i stands after `step` steps of dt: at[0] is the start, and asking for step 3
  // first walks until four positions are stored. Aims with another flight time can have another
  // dt, and then the walks of the whole team start over, because positions stepped with different
  // dt do not mix. The reference lasts until the next call that grows or resets the list, so Fly
  // copies it.
  const Vec3& At(const World& world, size_t i, int step, float dt) {
    if (dt != walkDt) {
      walkDt = dt;
      for (size_t k = 0; k < defenders.size(); ++k) {
        // The walk moves a copy; the world's own defender stays at its start for the next dt.
        defenders[k].walker = world.defenders[k];
        defenders[k].at.assign(1, world.defenders[k].position);
      }
    }
    Defender& d = defenders[i];
    while (int(d.at.size()) <= step) {
      d.walker.Step(dt);
      d.at.push_back(d.walker.position);
    }
    return d.at[size_t(step)];
  }
};

// Flies one aim and returns its smallest clearance and the coins it picks up. Clearance is the gap
// between the ball's surface and a volume, so below zero the ball is caught or blocked. It starts
// at 1e9, which stays if nothing comes near. The bounds skip only volumes that could neither lower
// the clearance, start a dive nor give a coin, so the result equals measuring them all.
AimPlan Fly(const World& world, Shared& shared, const ParabolaController::Parabola3D& part, float duration, float dt,
            float axis) {
  AimPlan plan;
  plan.axis = axis;
  plan.clearance = 1e9f;
  const size_t defenders = world.defenders.size();
  // Negative means the defender has not dived yet; otherwise it is the flight time at which the
  // dive began.
  std::vector<float> diveStart(defenders, -1);
  std::vector<float> diveSide(defenders, 0);
  std::vector<char> picked(world.coins.size(), 0);
  const float sub = dt / kSubsteps;
  const float r = world.ballRadius;
  const float horizon = std::min(duration, kPlanHorizon);
  // Runs on until a step starts at or after horizon + dt, so the end of the flight is covered even
  // when it falls between two steps.
  for (int step = 0; float(step) * dt < horizon + dt; ++step) {
    const float t = float(step) * dt;
    float taus[kSubsteps];
    Vec3 balls[kSubsteps];
    Vec3 mid(0);
    for (int s = 0; s < kSubsteps; ++s) {
      // Samples lie at the end of each substep: the last one is t + dt, where the next step
      // begins, so no moment is flown twice.
      taus[s] = t + sub * float(s + 1);
      // The flight may run past its target, but by one step at most.
      balls[s] = part.GetPositionAtTime(std::min(taus[s], duration + dt) / duration);
      mid += balls[s];
    }
    mid /= float(kSubsteps);
    // The substeps' positions lie within `spread` of their middle, so one test against the middle
    // can pass over a defender for the whole step.
    float spread = 0;
    for (const Vec3& b : balls) spread = std::max(spread, glm::length(b - mid));
    spread = spread * 1.0001f + kBoundSlack;
    for (const Vec3& ball : balls) {
      // The reach is the clearance so far plus the ball's radius: anything farther away could not
      // lower the minimum. It shrinks as the flight meets closer volumes.
      if (!Beyond(shared.obstaclesAll, ball, plan.clearance + r))
        for (size_t i = 0; i < world.obstacles.size(); ++i)
          if (!Beyond(shared.obstacles[i], ball, plan.clearance + r))
            plan.clearance = std::min(plan.clearance, DistanceTo(world.obstacles[i], ball) - r);
      if (!Beyond(shared.coinsAll, ball, r))
        for (size_t i = 0; i < world.coins.size(); ++i)
          if (!picked[i] && !Beyond(shared.coins[i], ball, r) && DistanceTo(world.coins[i], ball) <= r) {
            // A coin counts once, although several samples in a row may touch it.
            picked[i] = 1;
            ++plan.coins;
          }
    }
    for (size_t d = 0; d < defenders; ++d) {
      const DefenderModel& m = world.defenders[d];
      const Shared::Defender& sd = shared.defenders[d];
      const Vec3 at = shared.At(world, d, step, dt);
      // Allowed only before a dive, because a diving body leaves its rest bounds. The reach is at
      // least r: with a negative clearance, clearance + r alone would be too short to notice a
      // ball entering a dive zone.
      if (diveStart[d] < 0 && Beyond(sd.everything, mid - at, std::max(r, plan.clearance + r) + spread)) continue;
      for (int s = 0; s < kSubsteps; ++s) {
        const float tau = taus[s];
        const Vec3 rel = balls[s] - at;
        if (diveStart[d] < 0 && Beyond(sd.everything, rel, std::max(r, plan.clearance + r))) continue;
        // The first zone in the list that the ball touches sets the side, and a defender dives
        // once per flight, so the order of the zones decides when two are touched at the same
        // sample.
        if (diveStart[d] < 0 && !Beyond(sd.zonesAll, rel, r))
          for (size_t z = 0; z < m.zones.size(); ++z)
            if (!Beyond(sd.zones[z], rel, r) && DistanceTo(m.zones[z].volume, rel) <= r) {
              diveStart[d] = tau;
              diveSide[d] = m.zones[z].side;
              break;
            }
        const float progress = diveStart[d] >= 0 ? DiveProgress((tau - diveStart[d]) / kDiveSeconds) : 0.0f;
        // Right after the trigger the body may still be at rest, and then the rest bounds hold
        // even though the dive has started.
        const bool standing = progress <= 0;
        if (standing && Beyond(sd.catchAll, rel, plan.clearance + r)) continue;
        const CatchVolume::Dive dive = CatchVolume::DiveAt(progress, diveSide[d]);
        for (size_t v = 0; v < m.catchVolumes.size(); ++v) {
          if (standing && Beyond(sd.catchRest[v], rel, plan.clearance + r)) continue;
          plan.clearance = std::min(plan.clearance, DistanceTo(m.catchVolumes[v].Posed(dive), rel) - r);
        }
      }
    }
  }
  return plan;
}

// Tries kAimSteps + 1 stick positions evenly spread from -1 to 1 and keeps the best, with no aim
// cut short. This is the answer that PlanAims has to match.
AimPlan StraightPlan(const World& world, const PassDesc& pass) {
  AimPlan best;
  // Lower than any flight is expected to score, so the first aim replaces it.
  best.clearance = -1e9f;
  int32_t losing = 0;
  Shared shared(world);
  for (int i = 0; i <= kAimSteps; ++i) {
    const float axis = -1.0f + 2.0f * float(i) / kAimSteps;
    ParabolaController::Parabola3D part;
    // The stick moves only the middle point sideways, to axis / multipler: with 0.2 a full push
    // gives 5 to either side, with 0.05 it gives 20.
    part.Set(pass.from, Vec3(axis / pass.multipler, pass.mid.y, pass.mid.z), pass.to);
    const float duration = std::max(1e-3f, part.Length / pass.speed);
    const AimPlan plan = Fly(world, shared, part, duration, PlanStep(std::min(duration, kPlanHorizon), pass.frameDt), axis);
    if (plan.clearance < 0) ++losing;
    // Coins count only for an aim that keeps the safe margin: with two coins it scores 10 + 1 plus
    // its capped clearance, while an aim below the margin scores its clearance alone. Past the
    // cap, more room earns nothing, so coins or a straighter kick decide.
    auto worth = [&pass](const AimPlan& p) {
      const bool safe = p.clearance >= pass.safeClearance;
      return (safe ? 10.0f + 0.5f * float(p.coins) : 0.0f) + std::min(p.clearance, kClearanceCap);
    };
    // Scores within 1e-4 are a tie, which the smaller push of the stick wins. At equal pushes the
    // earlier aim stays, the one with the negative axis.
    if (worth(plan) > worth(best) + 1e-4f ||
        (std::abs(worth(plan) - worth(best)) <= 1e-4f && std::abs(plan.axis) < std::abs(best.axis)))
      best = plan;
  }
  // Set after the loop, since each new best overwrites the whole plan.
  best.losingAims = losing;
  best.aims = kAimSteps + 1;
  return best;
}

// ---- made-up pitches ----

// How a table row makes its pitches.
struct Pitch {
  // Also the suffix of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  int defenders;        // at most, drawn from 0..this
  bool dives;           // defenders with dive zones, their bodies posed by the clip
  bool walks;           // defenders walking sideways and forward
  int obstacles;        // at most
  int coins;            // at most
  bool crowded;         // defenders right on the straight lane
  float multipler = 0.2f;
  float speed = 18;     // 0: drawn from 8..25
  float frameDt = 1.0f / 60;
  // When false, the row also flies 10 seeds instead of 40.
  bool mixed = true;    // expected to give safe aims, losing aims and coins among its pitches
};

// GoogleTest finds this by its name and prints the row's name in place of the struct's raw bytes.
void PrintTo(const Pitch& p, std::ostream* os) { *os << p.name; }

// Draws pitches from a seed. Each draw moves the generator on, so adding, removing or reordering
// one changes what follows it for the same seed. The standard leaves the distributions' algorithms
// to the library, so a seed need not give the same pitch on another platform.
class PitchMaker {
 public:
  explicit PitchMaker(uint32_t seed) : rng_(seed) {}

  float U(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  int I(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  std::pair<World, PassDesc> Make(const Pitch& p) {
    World w;
    PassDesc pass;
    const float length = U(8, 28);
    pass.from = Vec3(U(-0.5f, 0.5f), 0.4f, 0);
    pass.to = Vec3(U(-2, 2), 0.4f, -length);
    // The x here does not matter: the planner's aim puts its own in its place.
    pass.mid = Vec3(0, U(1.5f, 4.5f), -length * U(0.4f, 0.6f));
    pass.multipler = p.multipler;
    pass.speed = p.speed > 0 ? p.speed : U(8, 25);
    pass.frameDt = p.frameDt;
    w.ballRadius = U(0.2f, 0.3f);
    // The count is drawn once, in the loop's start. A crowded pitch has at least one defender.
    for (int i = I(p.crowded ? 1 : 0, p.defenders); i > 0; --i) w.defenders.push_back(Defender(p, length));
    for (int i = I(0, p.obstacles); i > 0; --i) {
      const Vec3 at(U(-6, 6), U(0, 3), -length * U(0.1f, 0.9f));
      if (I(0, 1)) {
        w.obstacles.push_back(engine::Volume::Sphere(at, U(0.3f, 1.2f)));
      } else {
        engine::Obb box;
        box.center = at;
        const engine::Quat q = glm::angleAxis(U(-1.5f, 1.5f), Vec3(0, 1, 0));
        for (Vec3& a : box.axis) a = q * a;
        box.half = Vec3(U(0.2f, 3), U(0.2f, 2), U(0.2f, 1));
        w.obstacles.push_back(engine::Volume::Box(box));
      }
    }
    for (int i = I(0, p.coins); i > 0; --i)
      w.coins.push_back(engine::Volume::Sphere(Vec3(U(-3, 3), U(0.5f, 3.5f), -length * U(0.1f, 0.95f)), U(0.3f, 0.6f)));
    return {w, pass};
  }

 private:
  DefenderModel Defender(const Pitch& p, float length) {
    DefenderModel m;
    const float x = p.crowded ? U(-0.5f, 0.5f) : U(-5, 5);
    m.position = Vec3(x, 0, -length * U(0.2f, 0.95f));
    if (p.walks && I(0, 1)) {
      m.sideways = true;
      m.movingRight = I(0, 1);
      m.left = Vec3(x - U(2, 5), 0, m.position.z);
      m.right = Vec3(x + U(2, 5), 0, m.position.z);
      m.moveSpeed = U(0.5f, 2);
    }
    if (p.walks && I(0, 2) == 0) {
      m.forward = true;
      // Towards +z, which is towards the kicker, as the pass runs from z = 0 to -length.
      m.destination = m.position + Vec3(U(-2, 2), 0, U(1, 6));
      m.forwardSpeed = U(0.5f, 3);
    }
    m.canDive = p.dives;
    // The body: a capsule (the catcher), sometimes a box too, on a pivot turned by the yaw.
    const engine::Quat frame = glm::angleAxis(U(-3.1f, 3.1f), Vec3(0, 1, 0));
    const Vec3 frameOffset(U(-0.1f, 0.1f), 0, U(-0.1f, 0.1f));
    const Vec3 bodyRest(0, U(0, 0.1f), 0);
    auto add = [&](const engine::Volume& local) {
      CatchVolume v;
      v.dives = p.dives;
      v.local = local;
      v.bodyRest = bodyRest;
      v.frame = frame;
      v.frameOffset = frameOffset;
      CatchVolume::Dive still;
      still.moving = true;  // posed with no slide and no tilt: the body at rest
      // The copy is posed as a diving body whatever the row says, so `rest` comes from the same
      // Posed call for both kinds of defender; v keeps its own flag.
      CatchVolume posing = v;
      posing.dives = true;
      v.rest = posing.Posed(still);
      m.catchVolumes.push_back(v);
    };
    add(engine::Volume::Capsule(Vec3(0, 0.6f, 0), Vec3(0, 1.5f, 0), 0.45f));
    if (I(0, 2) == 0) {
      engine::Obb box;
      box.center = Vec3(0, 1.5f, U(-0.2f, 0.2f));
      box.half = Vec3(U(0.3f, 0.8f), 0.1f, 0.1f);
      add(engine::Volume::Box(box));
    }
    if (p.dives)
      for (const float side : {1.0f, -1.0f}) {
        // Each side is left out one time in four, so some defenders dive one way only and about
        // one in sixteen has no zone.
        if (I(0, 3) == 0) continue;
        engine::Obb zone;
        zone.center = Vec3(side * U(1, 2.5f), U(0.5f, 1.5f), U(-1, 1));
        zone.half = Vec3(U(0.5f, 1.5f), U(0.5f, 1.5f), U(0.5f, 2));
        m.zones.push_back({engine::Volume::Box(zone), side});
      }
    return m;
  }

  std::mt19937 rng_;
};

// Compares floats by their bits, which tells 0 from -0 and lets a NaN equal an identical NaN,
// unlike ==.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

class PassPlannerTest : public ::testing::TestWithParam<Pitch> {};

TEST_P(PassPlannerTest, ChoosesBitForBitWhatTheStraightSimulationChooses) {
  const Pitch& pitch = GetParam();
  int safeBest = 0, someLose = 0, coinsTaken = 0;
  // The odd rows (long flights, fine steps) fly fewer pitches: each takes many times as long.
  const uint32_t pitches = pitch.mixed ? 40 : 10;
  for (uint32_t seed = 1; seed <= pitches; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Rows with the same numbers of defenders and coins share their seeds, for example 7919 + 93 +
    // 0 = 8012 for the first pitch of both "standing" and "diving".
    PitchMaker maker(seed * 7919u + uint32_t(pitch.defenders) * 31u + uint32_t(pitch.coins));
    const auto [world, pass] = maker.Make(pitch);
    const AimPlan want = StraightPlan(world, pass);
    const AimPlan got = PlanAims(world, pass);
    EXPECT_EQ(Bits(got.axis), Bits(want.axis)) << got.axis << " instead of " << want.axis;
    EXPECT_EQ(Bits(got.clearance), Bits(want.clearance)) << got.clearance << " instead of " << want.clearance;
    EXPECT_EQ(got.coins, want.coins);
    EXPECT_EQ(got.losingAims, want.losingAims);
    EXPECT_EQ(got.aims, want.aims);
    // A stick mapped the other way round onto the pitch: the same flight, from the stick pushed
    // the other way.
    PassDesc mirrored = pass;
    // Negating both numbers leaves the marker in place: 0.5 / 0.2 and -0.5 / -0.2 are both 2.5.
    mirrored.multipler = -pass.multipler;
    const AimPlan flipped = PlanAims(world, mirrored);
    // Bit for bit, so a best axis of 0 has to come back as -0.
    EXPECT_EQ(Bits(flipped.axis), Bits(-want.axis)) << flipped.axis << " instead of " << -want.axis;
    EXPECT_EQ(Bits(flipped.clearance), Bits(want.clearance));
    EXPECT_EQ(flipped.coins, want.coins);
    // A risky line: the same under a thinner safety margin (every other pitch: the straight
    // simulation is slow).
    if (seed % 2 == 1) {
      PassDesc risky = pass;
      risky.safeClearance = kRiskyClearance;
      const AimPlan riskyWant = StraightPlan(world, risky);
      const AimPlan riskyGot = PlanAims(world, risky);
      EXPECT_EQ(Bits(riskyGot.axis), Bits(riskyWant.axis)) << "risky: " << riskyGot.axis << " instead of " << riskyWant.axis;
      EXPECT_EQ(Bits(riskyGot.clearance), Bits(riskyWant.clearance));
      EXPECT_EQ(riskyGot.coins, riskyWant.coins);
    }
    // Counted on the straight simulation's answers, so the checks after the loop judge the table
    // and not the planner.
    safeBest += want.clearance >= kSafeClearance;
    someLose += want.losingAims > 0;
    coinsTaken += want.coins > 0;
  }
  // The table means to reach the short cuts: some pitches have a safe best and losing aims.
  if (pitch.mixed && pitch.defenders > 0) {
    EXPECT_GT(safeBest, 0);
    EXPECT_GT(someLose, 0);
  }
  if (pitch.mixed && pitch.coins > 0) {
    EXPECT_GT(coinsTaken, 0);
  }
}

// A risky line goes for coins that the safe margin leaves: on some pitch of coins near diving,
// walking defenders it takes more coins, on a flight less clear than the safe margin.
TEST(PassPlanner, ARiskyLineTakesCoinsTheSafeMarginLeaves) {
  // The same values as the table's row of this name, and the same seed formula below, so seeds 1
  // to 40 give the pitches that the comparison test flies.
  const Pitch pitch{"coins_and_dives", 3, true, true, 1, 5, false};
  int riskier = 0;
  for (uint32_t seed = 1; seed <= 80 && riskier == 0; ++seed) {
    PitchMaker maker(seed * 7919u + uint32_t(pitch.defenders) * 31u + uint32_t(pitch.coins));
    auto [world, pass] = maker.Make(pitch);
    const AimPlan safe = PlanAims(world, pass);
    pass.safeClearance = kRiskyClearance;
    const AimPlan risky = PlanAims(world, pass);
    // By the scoring in StraightPlan, an aim let in only by the thinner margin has less clearance
    // than one that kept the safe margin, so it can beat that one only with more coins.
    EXPECT_GE(risky.coins, safe.coins) << "seed " << seed;
    riskier += risky.coins > safe.coins && risky.clearance < kSafeClearance && risky.clearance >= kRiskyClearance;
  }
  EXPECT_GT(riskier, 0);
}

// A defender standing on the middle of a straight lane leaves two equally good aims, one to each
// side: the plan takes the same side of the pitch whichever way the stick maps onto it.
TEST(PassPlanner, ATieBetweenTheTwoSidesGoesToTheSameSideOfThePitchWhicheverWayTheStickMaps) {
  // Fully symmetric: the keeper stands at z = -7, halfway along the lane and under the flight's
  // middle point, and neither walks nor dives.
  World world;
  DefenderModel keeper;
  keeper.position = Vec3(0, 0, -7);
  CatchVolume body;
  body.rest = engine::Volume::Capsule(Vec3(0, 0.6f, 0), Vec3(0, 1.5f, 0), 0.45f);
  body.local = body.rest;
  keeper.catchVolumes.push_back(body);
  world.defenders.push_back(keeper);
  PassDesc pass;
  pass.from = Vec3(0, 0.4f, 0);
  pass.to = Vec3(0, 0.4f, -14);
  pass.mid = Vec3(0, 3, -7);
  pass.speed = 24;
  float x[2] = {0, 0};
  for (const float multipler : {0.2f, -0.2f}) {
    pass.multipler = multipler;
    const AimPlan plan = PlanAims(world, pass);
    ASSERT_GT(plan.clearance, 0) << "the lane has a safe aim";
    // Without this, two straight kicks would give x = 0 twice and pass the final comparison
    // without any tie being broken.
    ASSERT_GT(std::abs(plan.axis), 0.05f) << "the straight kick is caught";
    // Slot 0 is for the positive multipler, slot 1 for the negative. Dividing turns the axis into
    // the marker's x, so equal places need opposite axes.
    x[multipler < 0] = plan.axis / multipler;
  }
  EXPECT_EQ(x[0], x[1]) << "the aim marker goes to the same place";
}

// Values left out at the end of a row take Pitch's defaults. The last rows go to extremes: "crawl"
// needs over 26 seconds for even the shortest lane (8 / 0.3), "frozen_clock" passes a frame time
// of 0, and "marker_far_away" puts the middle point up to a million units to the side.
INSTANTIATE_TEST_SUITE_P(
    Pitches, PassPlannerTest,
    ::testing::Values(Pitch{"empty", 0, false, false, 0, 0, false},
                      Pitch{"standing", 3, false, false, 0, 0, false},
                      Pitch{"walking", 4, false, true, 0, 0, false},
                      Pitch{"diving", 3, true, false, 0, 0, false},
                      Pitch{"diving_and_walking", 4, true, true, 0, 0, false},
                      Pitch{"coins", 3, false, true, 0, 5, false},
                      Pitch{"coins_and_dives", 3, true, true, 1, 5, false},
                      Pitch{"obstacles", 2, false, false, 3, 2, false},
                      Pitch{"crowded_lane", 4, true, true, 1, 2, true, 0.2f, 18, 1.0f / 60, false},
                      Pitch{"slow_motion", 3, true, true, 1, 3, false, 0.2f, 18, 0.5f / 60},
                      Pitch{"any_speed", 3, true, true, 1, 3, false, 0.2f, 0},
                      Pitch{"wide_aim", 3, false, true, 0, 3, false, 0.05f},
                      Pitch{"crawl", 2, true, true, 0, 2, false, 0.2f, 0.3f, 1.0f / 60, false},
                      Pitch{"frozen_clock", 2, true, true, 0, 2, false, 0.2f, 18, 0, false},
                      Pitch{"marker_far_away", 2, false, true, 0, 2, false, 1e-6f, 18, 1.0f / 60, false}),
    [](const ::testing::TestParamInfo<Pitch>& p) { return std::string(p.param.name); });

}  // namespace
