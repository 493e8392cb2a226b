// Physics volumes: swept enter events, pair bookkeeping, callbacks that destroy, the overlap
// tests of every shape pair, the ground rest, raycasts, and the exactness of the geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/geometry.hpp"
#include "engine/physics.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"

using namespace engine;

namespace {

// Runs small scenes through a real Runtime and checks which enter callbacks their objects hear,
// then checks the geometry routines against sampling. The scene tests build objects with the
// fixture's helpers, advance them a set number of frames, and read the counts and names left in
// the Recorder components. Movement comes from body velocity, from a Mover during the frame, or
// from the test setting a position between frames. The parameterized suites run one test body over
// a table of shapes, removal methods or placements. The geometry tests at the end need no scene,
// only a shared random generator.
constexpr double kFrame = 0.02;  // one fixed step per frame

// Counts the enter callbacks its object receives.
struct Recorder : Component {
  int triggers = 0;
  int collisions = 0;
  std::vector<std::string> others;
  // Optional hook, skipped while empty. The tests use it to remove objects in the middle of a
  // callback.
  std::function<void(Collider&)> onEnter;
  void OnTriggerEnter(Collider& other) override { Record(other, triggers); }
  void OnCollisionEnter(Collider& other) override { Record(other, collisions); }
  int enters() const { return triggers + collisions; }

 private:
  // Both callbacks share this and pass their own counter by reference. The count and the name are
  // stored before the hook runs, because the hook may destroy the other object, after which its
  // name could not be read.
  void Record(Collider& other, int& count) {
    ++count;
    others.push_back(other.gameObject().name());
    if (onEnter) onEnter(other);
  }
};

// Puts its object at a given position in Update, the way the game moves its ball.
struct Mover : Component {
  std::vector<Vec3> path;  // one position per frame
  // Index of the next position to apply. Once it reaches the end of the path, the object is left
  // where the last entry put it.
  size_t next = 0;
  void Update() override {
    if (next < path.size()) transform().SetPosition(path[next++]);
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  // Googletest builds a new fixture for each test, so no objects or contacts carry over from one
  // test to the next.
  Runtime rt;

  // The object has no parent, so its local position is also its world position.
  SceneObject* Make(const std::string& name, Vec3 pos) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetLocalPosition(pos);
    return o;
  }
  // A kinematic sphere body with a recorder.
  SceneObject* Ball(Vec3 pos, float r = 0.2f) {
    SceneObject* o = Make("Ball", pos);
    auto* body = o->AddComponent<PhysicsBody>();
    // Kinematic, so that gravity leaves the ball in place and only the test's own moves change its
    // position.
    body->isKinematic = true;
    o->AddComponent<SphereCollider>(r);
    o->AddComponent<Recorder>();
    return o;
  }
  // The box is centred on pos and size holds full edge lengths: a depth of 0.1 reaches 0.05 to
  // either side. It gets no body, so two walls never pair with each other.
  SceneObject* Wall(const std::string& name, Vec3 pos, Vec3 size, bool trigger) {
    SceneObject* o = Make(name, pos);
    o->AddComponent<BoxCollider>(size)->isTrigger = trigger;
    o->AddComponent<Recorder>();
    return o;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) rt.Step(kFrame);
  }
};

// The object must carry a Recorder, since the result is dereferenced without a check. If there are
// two, this gives the one added first, which the removal tests rely on.
Recorder& Rec(SceneObject* o) { return *o->GetComponent<Recorder>(); }

}  // namespace

// ---- swept enters ----

namespace {

struct FastCase {
  const char* name;
  // The test builds a sphere for Sphere and a capsule for any other value.
  Collider::Shape shape;
  int axis;           // capsule axis
  bool byTransform;   // moved by code in Update instead of by velocity
};
// A failing case prints as its name.
void PrintTo(const FastCase& c, std::ostream* os) { *os << c.name; }

class PhysicsFastTest : public PhysicsTest, public ::testing::WithParamInterface<FastCase> {};

}  // namespace

// The ball goes from z -2.5 to 2.5 in one step while the wall fills only -0.05 to 0.05. Even the
// capsule along z, reaching 0.5 from its centre, is clear of the wall at both ends of that step,
// so a check of end positions alone would miss the crossing.
TEST_P(PhysicsFastTest, FiveUnitsThroughAThinTriggerGiveExactlyOneEnterOnBothSides) {
  const FastCase& c = GetParam();
  SceneObject* wall = Wall("Wall", {0, 1, 0}, {4, 4, 0.1f}, true);
  SceneObject* ball = Make("Ball", {0, 1, -2.5f});
  auto* body = ball->AddComponent<PhysicsBody>();
  body->useGravity = false;
  if (c.shape == Collider::Shape::Sphere)
    ball->AddComponent<SphereCollider>(0.2f);
  else
    ball->AddComponent<CapsuleCollider>(0.2f, 1.0f, c.axis);
  ball->AddComponent<Recorder>();
  if (c.byTransform) {
    body->isKinematic = true;
    // The first entry makes the crossing, and the later two carry the ball on so that a repeated
    // enter would show up.
    ball->AddComponent<Mover>()->path = {{0, 1, 2.5f}, {0, 1, 7.5f}, {0, 1, 12.5f}};
  } else {
    body->velocity = {0, 0, 250};  // 5 units per step
  }
  Frames(5);
  EXPECT_EQ(Rec(wall).triggers, 1);
  EXPECT_EQ(Rec(ball).triggers, 1);
  EXPECT_EQ(Rec(wall).collisions + Rec(ball).collisions, 0);
  ASSERT_EQ(Rec(wall).others.size(), 1u);
  EXPECT_EQ(Rec(wall).others[0], "Ball");
  // Shows that the ball flew on and was not stopped at the wall: the velocity cases end near z
  // 22.5 (-2.5 plus 5 steps of 5) and the moved cases at 12.5.
  EXPECT_GT(ball->transform().position().z, 7.0f);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores. The axis has no effect on the sphere cases.
INSTANTIATE_TEST_SUITE_P(PhysicsShapes, PhysicsFastTest,
                         ::testing::Values(FastCase{"SphereVelocity", Collider::Shape::Sphere, 1, false},
                                           FastCase{"SphereMovedInUpdate", Collider::Shape::Sphere, 1, true},
                                           FastCase{"UprightCapsule", Collider::Shape::Capsule, 1, false},
                                           FastCase{"CapsuleAlongItsMotion", Collider::Shape::Capsule, 2, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Far from the origin, over several steps: each step sweeps from where the volume was at the end
// of the step before, through what it passes and past what it only comes near (a wall whose
// edge it misses by 0.2).
TEST_F(PhysicsTest, SweepsStartWhereTheVolumesWereAtTheStepsStart) {
  SceneObject* beside = Wall("Beside", {40, 1, 0}, {4, 4, 0.1f}, true);
  SceneObject* crossed = Wall("Crossed", {42.4f, 1, 12.5f}, {4, 4, 0.1f}, true);
  SceneObject* ball = Ball({42.4f, 1, -2.5f});
  ball->AddComponent<Mover>()->path = {{42.4f, 1, 2.5f}, {42.4f, 1, 7.5f}, {42.4f, 1, 10}, {42.4f, 1, 15}};
  Frames(5);
  EXPECT_EQ(Rec(beside).triggers, 0);
  EXPECT_EQ(Rec(crossed).triggers, 1);
  EXPECT_EQ(Rec(ball).triggers, 1);
}

TEST_F(PhysicsTest, ATeleportAfterResetSweepSkipsWhatLiesBetween) {
  SceneObject* wall = Wall("Wall", {0, 1, 0}, {4, 4, 0.1f}, true);
  SceneObject* ball = Ball({0, 1, -2.5f});
  Frames(2);
  ball->transform().SetPosition({0, 1, 2.5f});
  // The reset follows the move, so the path from z -2.5 to 2.5 is forgotten. The jump back, made
  // without a reset, covers the same distance and does count as a crossing.
  ball->GetComponent<Collider>()->ResetSweep();
  Frames(2);
  EXPECT_EQ(Rec(wall).triggers, 0);
  ball->transform().SetPosition({0, 1, -2.5f});  // back without a reset: swept through
  Frames(1);
  EXPECT_EQ(Rec(wall).triggers, 1);
}

TEST_F(PhysicsTest, AFastBoxSweptPastAStillSphereEntersToo) {
  // Relative motion: a box moved by an animation counts as sweeping over the sphere.
  SceneObject* ball = Ball({0, 1, 0});
  SceneObject* wall = Wall("Wall", {0, 1, -3}, {2, 2, 0.1f}, true);
  // One jump from z -3 to 3. The sphere reaches 0.2 and the wall 0.05, so the gap is 2.75 both
  // before and after, and only the path between touches.
  wall->AddComponent<Mover>()->path = {{0, 1, 3}};
  Frames(3);
  EXPECT_EQ(Rec(ball).triggers, 1);
  EXPECT_EQ(Rec(wall).triggers, 1);
}

TEST_F(PhysicsTest, APairStaysEnteredWhileOverlappingAndEntersAgainAfterSeparating) {
  SceneObject* wall = Wall("Wall", {0, 1, 0}, {2, 2, 2}, true);
  SceneObject* ball = Ball({0, 1, -5});
  Transform& t = ball->transform();
  Frames(2);
  EXPECT_EQ(Rec(wall).triggers, 0);
  t.SetPosition({0, 1, 0});
  Frames(3);
  t.SetPosition({0.3f, 1, 0.2f});  // moves inside: still the same contact
  Frames(3);
  EXPECT_EQ(Rec(wall).triggers, 1);
  // The count holds pairs that are touching now, not enters heard so far: it is 1 while the ball
  // is inside and drops to 0 once it has left.
  EXPECT_EQ(rt.physics().overlapCount(), 1u);
  // The way out starts inside the wall, yet it gives no new enter because the pair is still held.
  // That is why the total after the return is 2 and not 3.
  t.SetPosition({0, 1, -5});
  Frames(3);
  EXPECT_EQ(rt.physics().overlapCount(), 0u);
  t.SetPosition({0, 1, 0});
  Frames(2);
  EXPECT_EQ(Rec(wall).triggers, 2);
  EXPECT_EQ(Rec(ball).triggers, 2);
}

TEST_F(PhysicsTest, TriggerOnEitherSideMakesATriggerEnterOtherwiseACollision) {
  struct Case {
    bool ballTrigger, wallTrigger, expectTrigger;
  };
  // The four combinations of the two flags: one trigger is enough to turn the enter into a trigger
  // enter for both sides.
  for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true},
                        Case{true, true, true}}) {
    SceneObject* wall = Wall("Wall", {10, 1, 0}, {1, 1, 1}, c.wallTrigger);
    SceneObject* ball = Ball({10, 1, 0});
    ball->GetComponent<Collider>()->isTrigger = c.ballTrigger;
    // One frame is enough, since volumes that already overlap when they are created count as
    // entering.
    Frames(1);
    for (SceneObject* o : {wall, ball}) {
      EXPECT_EQ(Rec(o).triggers, c.expectTrigger ? 1 : 0) << c.ballTrigger << c.wallTrigger;
      EXPECT_EQ(Rec(o).collisions, c.expectTrigger ? 0 : 1) << c.ballTrigger << c.wallTrigger;
    }
    // The next case uses the same place, so this pair must be gone first or its volumes would
    // touch the new ones and spoil the counts.
    DestroyImmediate(wall);
    DestroyImmediate(ball);
  }
}

TEST_F(PhysicsTest, PairsNeedABodyAndTwoVolumesOfOneBodyNeverPair) {
  SceneObject* a = Wall("A", {0, 1, 0}, {2, 2, 2}, true);
  // A and B overlap, but neither has a body, so they stay silent.
  SceneObject* b = Wall("B", {0.5f, 1, 0}, {2, 2, 2}, false);
  // One body with a volume on its object and one on a child (found through the parent).
  SceneObject* player = Make("Player", {20, 1, 0});
  player->AddComponent<PhysicsBody>()->isKinematic = true;
  player->AddComponent<SphereCollider>(1.0f);
  player->AddComponent<Recorder>();
  // The hand has no body of its own and belongs to the player's. Its box lies within the player's
  // sphere, which must not make a pair.
  SceneObject* hand = SceneObject::Create("Hand", player);
  hand->transform().SetLocalPosition({0.5f, 0, 0});
  hand->AddComponent<BoxCollider>()->isTrigger = true;
  hand->AddComponent<Recorder>();
  Frames(3);
  EXPECT_EQ(Rec(a).enters() + Rec(b).enters() + Rec(player).enters() + Rec(hand).enters(), 0);

  // The child volume does belong to the body: moved onto a static volume it enters, and the
  // callback goes to the child's own object.
  player->transform().SetPosition({0, 1, 0});
  Frames(1);
  // The hand is a trigger, so even the solid B reaches it as a trigger enter. The player's own
  // sphere is solid, so there the kind depends on the flag of A or B.
  EXPECT_EQ(Rec(hand).triggers, 2);  // A and B
  EXPECT_EQ(Rec(player).triggers, 1);  // A (trigger)
  EXPECT_EQ(Rec(player).collisions, 1);  // B (solid)
}

TEST_F(PhysicsTest, ADisabledColliderDropsItsPairsAndEntersAgainWhenEnabled) {
  SceneObject* wall = Wall("Wall", {0, 1, 0}, {2, 2, 2}, true);
  Ball({0, 1, 0});
  Frames(2);
  EXPECT_EQ(rt.physics().colliderCount(), 2u);
  auto* col = wall->GetComponent<Collider>();
  col->SetEnabled(false);
  Frames(2);
  EXPECT_EQ(rt.physics().colliderCount(), 1u);
  EXPECT_EQ(rt.physics().overlapCount(), 0u);
  // Nothing has moved, but disabling dropped the pair, so the overlap is found afresh and counts
  // as a second enter.
  col->SetEnabled(true);
  Frames(2);
  EXPECT_EQ(Rec(wall).triggers, 2);
  // Switching the whole object off drops the pair in the same way, which makes the enter after
  // switching it on the third.
  wall->SetActive(false);
  Frames(1);
  wall->SetActive(true);
  Frames(1);
  EXPECT_EQ(Rec(wall).triggers, 3);
  // Removes only the component. The wall object remains, and the ball's volume is the one still
  // counted.
  Destroy(col);
  Frames(2);
  EXPECT_EQ(rt.physics().colliderCount(), 1u);
}

// A volume whose chain of parents gets shorter (it or an object above it moved up or to the
// root) is looked up afresh: it belongs to the body above it now, or to none.
struct ReparentCase {
  const char* name;
  bool withBody;        // the top object carries a body
  const char* moved;    // "Hand" or "Mid"
  const char* to;       // new parent's name, or nullptr for the root
  bool stillBody;       // the volume still moves with the body afterwards
};
void PrintTo(const ReparentCase& c, std::ostream* os) { *os << c.name; }

class PhysicsReparentTest : public PhysicsTest, public ::testing::WithParamInterface<ReparentCase> {};

TEST_P(PhysicsReparentTest, AVolumeMovedUpTheTreeIsLookedUpAfresh) {
  const ReparentCase& c = GetParam();
  SceneObject* wall = Wall("Wall", {0, 1, 0}, {2, 2, 2}, false);
  SceneObject* player = Make("Player", {20, 1, 0});
  if (c.withBody) player->AddComponent<PhysicsBody>()->isKinematic = true;
  SceneObject* mid = SceneObject::Create("Mid", player);
  SceneObject* hand = SceneObject::Create("Hand", mid);
  hand->AddComponent<BoxCollider>()->isTrigger = true;
  hand->AddComponent<Recorder>();
  Frames(2);  // the body look-up is remembered
  SceneObject* moved = std::string(c.moved) == "Hand" ? hand : mid;
  SceneObject* to = c.to ? (std::string(c.to) == "Player" ? player : mid) : nullptr;
  moved->SetParent(to);
  Frames(1);
  EXPECT_EQ(hand->GetComponent<Collider>()->attachedBody() != nullptr, c.stillBody);
  hand->transform().SetPosition({0, 1, 0});
  Frames(1);
  EXPECT_EQ(Rec(wall).triggers, c.stillBody ? 1 : 0);
  EXPECT_EQ(Rec(hand).triggers, c.stillBody ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Chains, PhysicsReparentTest,
                         ::testing::Values(ReparentCase{"HandToTheRoot", true, "Hand", nullptr, false},
                                           ReparentCase{"HandUpToTheBody", true, "Hand", "Player", true},
                                           ReparentCase{"MidToTheRoot", true, "Mid", nullptr, false},
                                           ReparentCase{"HandUpWithoutABody", false, "Hand", "Player", false},
                                           ReparentCase{"HandToTheRootWithoutABody", false, "Hand", nullptr, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- callbacks that change the world ----

namespace {

// The ways a callback can remove an object. They differ in what is left when the callback returns:
// the object may already be freed, may be waiting for destruction, or may exist but be inactive.
enum class Kill { Immediate, Deferred, Deactivate };

class PhysicsKillTest : public PhysicsTest, public ::testing::WithParamInterface<Kill> {
 protected:
  // Called from inside an enter callback, so with Immediate the reference may be dangling as soon
  // as this returns.
  void Apply(SceneObject& o) {
    switch (GetParam()) {
      case Kill::Immediate: DestroyImmediate(&o); break;
      case Kill::Deferred: Destroy(&o); break;
      case Kill::Deactivate: o.SetActive(false); break;
    }
  }
};

}  // namespace

std::string KillName(const ::testing::TestParamInfo<Kill>& p) {
  switch (p.param) {
    case Kill::Immediate: return "DestroyImmediate";
    case Kill::Deferred: return "Destroy";
    case Kill::Deactivate: return "SetActiveFalse";
  }
  // Reached only for a value outside the enum, as the switch covers its three members.
  return "?";
}

TEST_P(PhysicsKillTest, ACallbackThatRemovesTheBallDropsItsOtherPendingPairs) {
  // Two coins and the ball start overlapping in the same step; the coins were registered
  // first, so the first coin hears first and removes the ball.
  SceneObject* coinA = Wall("CoinA", {0, 1, 0}, {1, 1, 1}, true);
  auto* late = coinA->AddComponent<Recorder>();  // a second receiver on the same object
  // Offset by 0.2 with a half width of 0.5, so this coin also covers the ball's centre and its
  // pair is waiting when CoinA's callback runs.
  SceneObject* coinB = Wall("CoinB", {0.2f, 1, 0}, {1, 1, 1}, true);
  SceneObject* ball = Ball({0, 1, 0});
  int ballHeard = 0;  // the ball may be freed: count outside it
  Rec(ball).onEnter = [&](Collider&) { ++ballHeard; };
  // Set on CoinA's first Recorder, which hears before the late one. Removing the ball there must
  // silence the late receiver, the ball's own receiver and the pair with CoinB.
  Rec(coinA).onEnter = [&](Collider& other) { Apply(other.gameObject()); };
  Frames(1);
  EXPECT_EQ(Rec(coinA).triggers, 1);
  EXPECT_EQ(late->triggers, 0);
  EXPECT_EQ(Rec(coinB).triggers, 0);
  EXPECT_EQ(ballHeard, 0);
  Frames(3);  // the removed ball must not be touched again
  EXPECT_EQ(Rec(coinB).triggers, 0);
  EXPECT_EQ(ballHeard, 0);
}

TEST_P(PhysicsKillTest, ACallbackThatRemovesTheOtherObjectSkipsItsReceivers) {
  // Made before the coins, so the ball hears first and can remove a coin before that coin's own
  // receiver gets its turn.
  SceneObject* ball = Ball({0, 1, 0});
  SceneObject* coinA = Wall("CoinA", {0, 1, 0}, {1, 1, 1}, true);
  SceneObject* coinB = Wall("CoinB", {0.2f, 1, 0}, {1, 1, 1}, true);
  int coinsHeard = 0;
  Rec(coinA).onEnter = [&](Collider&) { ++coinsHeard; };
  Rec(coinB).onEnter = [&](Collider&) { ++coinsHeard; };
  Rec(ball).onEnter = [&](Collider& other) { Apply(other.gameObject()); };
  Frames(1);
  // Both coins are heard in the order they were made: losing CoinA must not cancel the separate
  // pair with CoinB.
  EXPECT_EQ(Rec(ball).others, (std::vector<std::string>{"CoinA", "CoinB"}));
  EXPECT_EQ(coinsHeard, 0);
  Frames(3);
  // Still 2 after more frames, so a removed coin is not entered again.
  EXPECT_EQ(Rec(ball).triggers, 2);
}

INSTANTIATE_TEST_SUITE_P(PhysicsKills, PhysicsKillTest,
                         ::testing::Values(Kill::Immediate, Kill::Deferred, Kill::Deactivate), KillName);

// ---- overlap of every shape pair ----

namespace {

// One description for all three shapes; fields a shape does not use keep their defaults. The
// helpers below fill it by position, so the order of the fields must not change without changing
// them too.
struct ShapeSpec {
  Collider::Shape shape;
  Vec3 pos;
  Vec3 euler{0, 0, 0};
  Vec3 scale{1, 1, 1};
  float radius = 0.5f;
  Vec3 size{1, 1, 1};
  // Measured from tip to tip with the round caps included: height 2 reaches 1 from the centre,
  // whatever the radius.
  float height = 2.0f;
  // 0 is x, 1 is y and 2 is z, in the object's own frame.
  int axis = 1;
};

struct OverlapCase {
  const char* name;
  ShapeSpec a, b;
  bool overlap;
};
// A failing case prints as its name.
void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

using S = Collider::Shape;
ShapeSpec Sphere(Vec3 p, float r = 0.5f, Vec3 scale = {1, 1, 1}) { return {S::Sphere, p, {}, scale, r}; }
ShapeSpec Box(Vec3 p, Vec3 size, Vec3 euler = {}) { return {S::Box, p, euler, {1, 1, 1}, 0.5f, size}; }
ShapeSpec Capsule(Vec3 p, float r, float h, int axis, Vec3 euler = {}, Vec3 scale = {1, 1, 1}) {
  return {S::Capsule, p, euler, scale, r, {1, 1, 1}, h, axis};
}

class PhysicsOverlapTest : public PhysicsTest, public ::testing::WithParamInterface<OverlapCase> {
 protected:
  SceneObject* Build(const std::string& name, const ShapeSpec& s) {
    SceneObject* o = Make(name, s.pos);
    o->transform().SetLocalRotation(Euler(s.euler));
    o->transform().SetLocalScale(s.scale);
    Collider* c = nullptr;
    switch (s.shape) {
      case S::Sphere: c = o->AddComponent<SphereCollider>(s.radius); break;
      case S::Box: c = o->AddComponent<BoxCollider>(s.size); break;
      case S::Capsule: c = o->AddComponent<CapsuleCollider>(s.radius, s.height, s.axis); break;
    }
    // With triggers on both sides an overlap can only appear in the trigger counts, which are the
    // ones the test reads.
    c->isTrigger = true;
    o->AddComponent<Recorder>();
    return o;
  }
};

}  // namespace

// Nothing moves during the single frame, so the result depends on the placed shapes alone and not
// on a sweep.
TEST_P(PhysicsOverlapTest, EntersExactlyWhenTheVolumesTouch) {
  const OverlapCase& c = GetParam();
  SceneObject* a = Build("A", c.a);
  a->AddComponent<PhysicsBody>()->isKinematic = true;
  SceneObject* b = Build("B", c.b);
  Frames(1);
  EXPECT_EQ(Rec(a).triggers, c.overlap ? 1 : 0);
  EXPECT_EQ(Rec(b).triggers, c.overlap ? 1 : 0);
}

// Everything sits at height 5 so the ground plays no part. A is the body.
const Vec3 O{0, 5, 0};
INSTANTIATE_TEST_SUITE_P(
    PhysicsPairs, PhysicsOverlapTest,
    ::testing::Values(
        OverlapCase{"SphereSphereTouching", Sphere(O), Sphere(O + Vec3(1, 0, 0)), true},
        OverlapCase{"SphereSphereApart", Sphere(O), Sphere(O + Vec3(1.01f, 0, 0)), false},
        OverlapCase{"SphereScaledSphere", Sphere(O), Sphere(O + Vec3(1.49f, 0, 0), 0.5f, {2, 1, 1}), true},
        OverlapCase{"SphereBoxFaceTouching", Sphere(O), Box(O + Vec3(1.5f, 0, 0), {2, 2, 2}), true},
        OverlapCase{"SphereBoxFaceApart", Sphere(O), Box(O + Vec3(1.51f, 0, 0), {2, 2, 2}), false},
        OverlapCase{"SphereBoxNearCorner", Sphere(O), Box(O + Vec3(1.2f, 1.2f, 0), {2, 2, 2}), true},
        OverlapCase{"SphereBoxPastCorner", Sphere(O), Box(O + Vec3(1.4f, 1.4f, 0), {2, 2, 2}), false},
        OverlapCase{"SphereRotatedBoxCorner", Sphere(O), Box(O + Vec3(1.8f, 0, 0), {2, 2, 2}, {0, 45, 0}), true},
        OverlapCase{"SphereUnrotatedBoxSamePlace", Sphere(O), Box(O + Vec3(1.8f, 0, 0), {2, 2, 2}), false},
        OverlapCase{"SphereRotatedBoxApart", Sphere(O), Box(O + Vec3(1.95f, 0, 0), {2, 2, 2}, {0, 45, 0}), false},
        OverlapCase{"SphereCapsuleSide", Sphere(O), Capsule(O + Vec3(1, 0, 0), 0.5f, 2, 1), true},
        OverlapCase{"SphereCapsuleSideApart", Sphere(O), Capsule(O + Vec3(1.02f, 0, 0), 0.5f, 2, 1), false},
        OverlapCase{"SphereCapsuleCap", Sphere(O), Capsule(O + Vec3(0, 1.5f, 0), 0.5f, 2, 1), true},
        OverlapCase{"SphereCapsuleCapApart", Sphere(O), Capsule(O + Vec3(0, 1.52f, 0), 0.5f, 2, 1), false},
        OverlapCase{"SphereScaledCapsuleAlongX", Sphere(O), Capsule(O + Vec3(2.5f, 0, 0), 0.5f, 2, 0, {}, {2, 1, 1}), true},
        OverlapCase{"SphereScaledCapsuleAlongXApart", Sphere(O), Capsule(O + Vec3(2.52f, 0, 0), 0.5f, 2, 0, {}, {2, 1, 1}), false},
        OverlapCase{"CapsulesCrossedTouching", Capsule(O, 0.25f, 3, 0), Capsule(O + Vec3(0, 0.5f, 0), 0.25f, 3, 2), true},
        OverlapCase{"CapsulesCrossedApart", Capsule(O, 0.25f, 3, 0), Capsule(O + Vec3(0, 0.52f, 0), 0.25f, 3, 2), false},
        OverlapCase{"CapsulesParallelTouching", Capsule(O, 0.25f, 3, 1), Capsule(O + Vec3(0.5f, 1, 0), 0.25f, 3, 1), true},
        OverlapCase{"CapsulesParallelApart", Capsule(O, 0.25f, 3, 1), Capsule(O + Vec3(0.52f, 1, 0), 0.25f, 3, 1), false},
        OverlapCase{"CapsuleEndOnBoxFace", Capsule(O, 0.25f, 3, 0), Box(O + Vec3(2, 0, 0), {1, 1, 1}), true},
        OverlapCase{"CapsuleEndOffBoxFace", Capsule(O, 0.25f, 3, 0), Box(O + Vec3(2.02f, 0, 0), {1, 1, 1}), false},
        OverlapCase{"CapsuleUnderRotatedBoxCorner", Capsule(O, 0.25f, 3, 0), Box(O + Vec3(0, 0.95f, 0), {1, 1, 1}, {0, 0, 45}), true},
        OverlapCase{"CapsuleUnderRotatedBoxApart", Capsule(O, 0.25f, 3, 0), Box(O + Vec3(0, 0.98f, 0), {1, 1, 1}, {0, 0, 45}), false},
        OverlapCase{"CapsuleUnderUnrotatedBox", Capsule(O, 0.25f, 3, 0), Box(O + Vec3(0, 0.95f, 0), {1, 1, 1}), false},
        OverlapCase{"BoxesFaceTouching", Box(O, {1, 1, 1}), Box(O + Vec3(1, 0, 0), {1, 1, 1}), true},
        OverlapCase{"BoxesFaceApart", Box(O, {1, 1, 1}), Box(O + Vec3(1.01f, 0, 0), {1, 1, 1}), false},
        OverlapCase{"BoxRotatedCornerIn", Box(O, {1, 1, 1}), Box(O + Vec3(1.2f, 0, 0), {1, 1, 1}, {0, 45, 0}), true},
        OverlapCase{"BoxRotatedCornerOut", Box(O, {1, 1, 1}), Box(O + Vec3(1.22f, 0, 0), {1, 1, 1}, {0, 45, 0}), false},
        // Crossed edges: only the axis across both edges separates these.
        OverlapCase{"BoxesEdgeAcrossEdgeIn", Box(O, {1, 1, 1}, {0, 0, 45}), Box(O + Vec3(1.40f, 0, 0), {1, 1, 1}, {0, 45, 0}), true},
        OverlapCase{"BoxesEdgeAcrossEdgeOut", Box(O, {1, 1, 1}, {0, 0, 45}), Box(O + Vec3(1.43f, 0, 0), {1, 1, 1}, {0, 45, 0}), false}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- bodies and the ground ----

TEST_F(PhysicsTest, GravityLandsABodyOnTheGroundByItsLowestPointAndItRests) {
  struct Case {
    const char* name;
    std::function<void(SceneObject*)> volume;
    // Height of the object's origin when its lowest point lies on the ground at y 0.
    float restY;
  };
  const Case cases[] = {
      {"sphere", [](SceneObject* o) { o->AddComponent<SphereCollider>(0.5f); }, 0.5f},
      {"tilted box", [](SceneObject* o) {
         // Standing on an edge, the unit cube's lowest point is half a face diagonal below its
         // centre: sqrt(0.25 + 0.25), about 0.707.
         o->transform().SetLocalRotation(Euler(0, 0, 45));
         o->AddComponent<BoxCollider>(Vec3(1, 1, 1));
       }, std::sqrt(0.5f)},
      // A trigger only counts when there is no solid volume.
      {"solid under trigger", [](SceneObject* o) {
         o->AddComponent<SphereCollider>(0.5f);
         // If this trigger counted, the body would rest at 2 instead of 0.5.
         auto* t = o->AddComponent<SphereCollider>(2.0f);
         t->isTrigger = true;
       }, 0.5f},
      {"no volume", [](SceneObject*) {}, 0.0f},
  };
  float x = 0;
  for (const Case& c : cases) {
    // Earlier bodies stay in the world, so each case moves 10 units along x to keep clear of them.
    SceneObject* o = Make(c.name, {x += 10, 5, 0});
    c.volume(o);
    auto* body = o->AddComponent<PhysicsBody>();
    // A kinematic body beside the falling one, expected to stay at exactly 5 throughout.
    SceneObject* held = Make("held", {x, 5, 3});
    held->AddComponent<PhysicsBody>()->isKinematic = true;

    Frames(25);  // 0.5 s of free fall: about 5 - g t^2 / 2
    // The formula gives about 3.77. Adding up 25 discrete steps differs from it by about 0.05,
    // which the tolerance of 0.1 covers.
    EXPECT_NEAR(o->transform().position().y, 5 - 0.5f * 9.81f * 0.25f, 0.1f) << c.name;
    // Two more seconds, while the whole fall from 5 takes about one, so the body has landed well
    // before the check.
    Frames(100);
    EXPECT_NEAR(o->transform().position().y, c.restY, 1e-4f) << c.name;
    // Exactly zero: the resting body must not build up downward speed from gravity, or the later
    // check could find it sinking or bouncing.
    EXPECT_EQ(body->velocity.y, 0.0f) << c.name;
    Frames(50);
    EXPECT_NEAR(o->transform().position().y, c.restY, 1e-4f) << c.name;
    EXPECT_EQ(held->transform().position().y, 5.0f) << c.name;
  }
}

TEST_F(PhysicsTest, VelocityAndDragMoveANonKinematicBody) {
  // Starts already resting on the ground, since its height equals its radius, so only the sideways
  // motion is left to measure.
  SceneObject* o = Make("Puck", {0, 0.5f, 0});
  o->AddComponent<SphereCollider>(0.5f);
  auto* body = o->AddComponent<PhysicsBody>();
  body->velocity = {4, 0, 0};
  Frames(50);  // 1 s on the ground
  // 4 units per second for 50 steps of 0.02 s. The ground does not slow the body while its drag is
  // left at the default.
  EXPECT_NEAR(o->transform().position().x, 4.0f, 1e-3f);
  EXPECT_NEAR(o->transform().position().y, 0.5f, 1e-4f);
  body->drag = 1;
  Frames(50);
  // After one second a drag of 1 leaves about 37 percent of the speed, near 1.47, and the limit is
  // 1.6.
  EXPECT_LT(body->velocity.x, 4 * 0.4f);
  EXPECT_GT(body->velocity.x, 0.0f);
}

// ---- raycasts ----

TEST_F(PhysicsTest, RaycastFindsTheNearestVolumeOrTheGround) {
  // Along the ray at height 1 the sensor fills z 1.9 to 2.1, this box 4 to 6 and the far sphere 8
  // to 10.
  SceneObject* box = Wall("Box", {0, 1, 5}, {2, 2, 2}, false);
  SceneObject* far = Make("Far", {0, 1, 9});
  far->AddComponent<SphereCollider>(1.0f);
  SceneObject* trig = Wall("Sensor", {0, 1, 2}, {2, 2, 0.2f}, true);
  RaycastHit hit;
  // The direction has length 2, yet the distance must come back as 4 in world units, so it is not
  // measured in multiples of the direction. The final false leaves triggers out, which lets the
  // ray pass the sensor.
  ASSERT_TRUE(rt.physics().Raycast({0, 1, 0}, {0, 0, 2}, 100, &hit, false));
  EXPECT_EQ(hit.collider, box->GetComponent<Collider>());
  EXPECT_NEAR(hit.distance, 4.0f, 1e-5f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-5f);
  // Without the last argument triggers are included, so the sensor in front of the box is the
  // nearest hit.
  ASSERT_TRUE(rt.physics().Raycast({0, 1, 0}, {0, 0, 1}, 100, &hit));
  EXPECT_EQ(hit.collider, trig->GetComponent<Collider>());
  ASSERT_TRUE(rt.physics().Raycast({0, 1, 20}, {0, 0, -1}, 100, &hit));
  EXPECT_EQ(hit.collider, far->GetComponent<Collider>());
  EXPECT_NEAR(hit.distance, 10.0f, 1e-4f);
  // The box's face is at 4, beyond the limit of 3.5, and the nearer sensor is left out.
  EXPECT_FALSE(rt.physics().Raycast({0, 1, 0}, {0, 0, 1}, 3.5f, &hit, false));
  ASSERT_TRUE(rt.physics().Raycast({3, 5, 0}, {0, -1, 0}, 10, &hit));
  // A ground hit returns true but has no collider, so callers must check for null before using it.
  EXPECT_EQ(hit.collider, nullptr);
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-6f);
  EXPECT_NEAR(hit.distance, 5.0f, 1e-6f);
}

// ---- geometry against brute force ----

namespace {

// A fixed seed repeats the same draws on each run. Both geometry tests share this generator, so
// running one alone can change the values the other would see.
std::mt19937 g_rng(7);
float Uni(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g_rng); }
// Fills a cube of half width r, so a point can lie farther than r from the origin.
Vec3 RandomPoint(float r) { return {Uni(-r, r), Uni(-r, r), Uni(-r, r)}; }
Obb RandomBox() {
  Obb b;
  b.center = RandomPoint(1);
  const Quat q = Euler(Uni(0, 360), Uni(0, 360), Uni(0, 360));
  // The comparisons become 0 or 1 and pick out unit axis i. Rotating the three by one quaternion
  // keeps them perpendicular and of unit length.
  for (int i = 0; i < 3; ++i) b.axis[i] = q * Vec3(i == 0, i == 1, i == 2);
  // The lower bound keeps a box from being flat.
  b.half = {Uni(0.05f, 1), Uni(0.05f, 1), Uni(0.05f, 1)};
  return b;
}

// Minimum over dense samples of the segment a-b of f(point).
template <typename F>
float SampleMin(const Vec3& a, const Vec3& b, F f) {
  float best = 1e30f;
  constexpr int kN = 4000;
  // Both ends are included. A sampled minimum can miss the closest point but never go below the
  // true one, apart from rounding, and the callers' checks build on that.
  for (int i = 0; i <= kN; ++i) best = std::min(best, f(a + (b - a) * (float(i) / kN)));
  return best;
}

}  // namespace

TEST(Geometry, ExactDistancesAgreeWithDenseSampling) {
  for (int k = 0; k < 300; ++k) {
    const Vec3 a = RandomPoint(3), b = RandomPoint(3);
    // A distance changes by no more than the point moves, and the closest point lies within half a
    // spacing of a sample, so twice the spacing leaves room. The 1e-4 covers rounding.
    const float tol = 2 * glm::length(b - a) / 4000 + 1e-4f;  // sampling spacing, in distance

    const Obb box = RandomBox();
    const float exactBox = std::sqrt(SegmentObbDistanceSq(a, b, box));
    const float sampledBox = SampleMin(a, b, [&](Vec3 p) { return std::sqrt(PointObbDistanceSq(p, box)); });
    // The exact distance must not exceed the sampled one, except for rounding, and the next check
    // limits how far it may fall below.
    EXPECT_LE(exactBox, sampledBox + 1e-4f) << k;
    EXPECT_GE(exactBox, sampledBox - tol) << k;

    const Vec3 c = RandomPoint(3), d = RandomPoint(3);
    const float exactSeg = std::sqrt(SegmentSegmentDistanceSq(a, b, c, d));
    const float sampledSeg = SampleMin(a, b, [&](Vec3 p) { return std::sqrt(PointSegmentDistanceSq(p, c, d)); });
    EXPECT_NEAR(exactSeg, sampledSeg, tol) << k;

    // A parallelogram sampled on a grid, against a point and against the segment.
    const Parallelogram q{RandomPoint(2), RandomPoint(1.5f), RandomPoint(1.5f)};
    // Tries a grid of 61 by 61 points including the borders, so the closest point of the
    // parallelogram is at most about one grid step away along either edge.
    auto quadPointMin = [&](Vec3 p) {
      float best = 1e30f;
      for (int i = 0; i <= 60; ++i)
        for (int j = 0; j <= 60; ++j)
          best = std::min(best, glm::length(p - (q.origin + q.edge1 * (i / 60.0f) + q.edge2 * (j / 60.0f))));
      return best;
    };
    const float gridTol = (glm::length(q.edge1) + glm::length(q.edge2)) / 60 + 1e-4f;
    EXPECT_NEAR(std::sqrt(PointParallelogramDistanceSq(a, q)), quadPointMin(a), gridTol) << k;
    if (k % 10 == 0) {
      const float exactQuad = std::sqrt(SegmentParallelogramDistanceSq(a, b, q));
      float sampledQuad = 1e30f;
      // The samples use the point distance that has just been checked against the grid, so a fault
      // there would show in that check first.
      for (int i = 0; i <= 200; ++i)
        sampledQuad = std::min(sampledQuad, std::sqrt(PointParallelogramDistanceSq(a + (b - a) * (i / 200.0f), q)));
      EXPECT_LE(exactQuad, sampledQuad + 1e-4f) << k;
      EXPECT_GE(exactQuad, sampledQuad - (glm::length(b - a) / 200 + 1e-4f)) << k;
    }
  }
}

TEST(Geometry, BoxSeparationAgreesWithSampledPoints) {
  // Against sampled inner points and against the edge distances of the exact segment test.
  for (int k = 0; k < 400; ++k) {
    const Obb a = RandomBox(), b = RandomBox();
    const bool overlap = ObbsOverlap(a, b, 0);
    // Works in one direction only: a point of b found inside a proves an overlap, but finding none
    // proves nothing, as the common part may be too small to hit.
    bool pointInside = false;
    for (int i = 0; i < 2000 && !pointInside; ++i) {
      const Vec3 p = b.center + b.axis[0] * Uni(-b.half.x, b.half.x) + b.axis[1] * Uni(-b.half.y, b.half.y) +
                     b.axis[2] * Uni(-b.half.z, b.half.z);
      pointInside = PointObbDistanceSq(p, a) == 0;
    }
    if (pointInside) {
      EXPECT_TRUE(overlap) << k;
    }
    // Two boxes meet exactly when an edge of one meets the other (every corner of their
    // common part lies on such an edge).
    auto edgeDistance = [](const Obb& from, const Obb& to) {
      Vec3 c[8];
      // The bits of i choose the signs: i = 5 is binary 101 and gives the corner at +x, -y, +z.
      for (int i = 0; i < 8; ++i)
        c[i] = from.center + from.axis[0] * ((i & 1) ? from.half.x : -from.half.x) +
               from.axis[1] * ((i & 2) ? from.half.y : -from.half.y) +
               from.axis[2] * ((i & 4) ? from.half.z : -from.half.z);
      // Corners whose numbers differ in one bit share an edge. The pairs come in fours, differing
      // by 1 along x, by 2 along y and by 4 along z.
      static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                            {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
      float best = 1e30f;
      for (auto& e : kEdges) best = std::min(best, SegmentObbDistanceSq(c[e[0]], c[e[1]], to));
      return best;
    };
    // Both directions are needed. When a lies wholly inside b, the edges of b can stay clear of a,
    // and only the edges of a give distance zero.
    const float edgeDist = std::min(edgeDistance(a, b), edgeDistance(b, a));
    // These are squared distances: 1e-10 means a gap of 1e-5, and the 1e-6 below means 1e-3. Gaps
    // between the two are not compared.
    const bool bruteOverlap = edgeDist <= 1e-10f;
    // Near-touching pairs may go either way within float noise.
    if (edgeDist > 1e-6f || bruteOverlap) {
      EXPECT_EQ(overlap, bruteOverlap) << k << " " << edgeDist;
    }
  }
}
