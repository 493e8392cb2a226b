// The defender: the sideways walk and its turns, the forward walk and its loss, the dives, the
// catch, and the defender skins (never the player's, and no hang with a single skin).
#include <gtest/gtest.h>

#include <set>

#include "core/game_manager.hpp"
#include "engine/log.hpp"
#include "engine/physics.hpp"
#include "engine/random.hpp"
#include "engine/render_components.hpp"
#include "football/ai.hpp"
#include "football/ai_skin_intilizer.hpp"
#include "football/football_fixture.hpp"

namespace {

using engine::SceneObject;
using engine::Vec3;

// Defenders built by the prefab are run through simulated frames, and their movement, animator
// flags and skins are checked. A test fills a DefenderDesc, lets football::MakeDefenders build the
// group, then steps the runtime by hand or calls the Ai directly. The walk tests read the
// transform, agent and animator, while the skin tests read the torso material. The saved skin, the
// game manager and the game play are shared state, so a test sets what it needs before the
// defenders act on it.
class DefenderTest : public FootballTest {
 protected:
  // One defender built by the prefab, its group activated at once.
  Ai* MakeDefender(const football::DefenderDesc& d) {
    // The list holds one description, so the defender is the group's child 0.
    SceneObject* group = football::MakeDefenders(nullptr, {d});
    return group->child(0)->GetComponent<Ai>();
  }
  // The start lies midway between the end points, 6 units from each and at the same height and
  // depth, so the walk changes x alone. A moveSpeed of 0 keeps the defender at its start.
  static football::DefenderDesc Sideways(float moveSpeed) {
    football::DefenderDesc d;
    d.position = {0, 0, -5};
    d.canMoveLeftRight = true;
    d.leftMovePoint = Vec3(-6, 0, -5);
    d.rightMovePoint = Vec3(6, 0, -5);
    d.moveSpeed = moveSpeed;
    return d;
  }
  // A ball-tagged body to push into trigger volumes.
  SceneObject* MakeProbeBall(Vec3 at) {
    // Without gravity the ball stays at the height a test gives it, so it enters a volume only
    // when moved there.
    SceneObject* b = SceneObject::Create("Ball");
    b->SetTag("Ball");
    b->transform().SetPosition(at);
    b->AddComponent<engine::SphereCollider>(0.2f);
    b->AddComponent<engine::PhysicsBody>()->useGravity = false;
    return b;
  }
  // The fixed child indexes follow the prefab's hierarchy. Putting another child before the torso
  // breaks every skin test, as nothing here checks for null.
  std::string TorsoMaterial(SceneObject* group, size_t i) {
    return group->child(i)->child(0)->child(1)->child(0)->GetComponent<engine::MeshRenderer>()->material.name;
  }
};

TEST_F(DefenderTest, AFastWalkJumpsOntoTheEndPointAndTurnsAtOnce) {
  Ai* ai = MakeDefender(Sideways(1000));
  const bool startedRight = ai->isMovingRight;
  // Each frame reverses the walk, so after four, an even number, it must face the way it started.
  for (int frame = 0; frame < 4; ++frame) {
    // Read before the step, because the step reverses the flag and the goal would then be the
    // wrong end.
    const bool right = ai->isMovingRight;
    rt.Step(kFrame);
    const Vec3 goal = right ? Vec3(6, 0, -5) : Vec3(-6, 0, -5);
    EXPECT_LT(engine::Distance(ai->transform().position(), goal), 1e-3f) << "frame " << frame;
    EXPECT_NE(ai->isMovingRight, right);
    EXPECT_EQ(ai->anim->GetBool("WalkRight"), ai->isMovingRight);
    EXPECT_EQ(ai->anim->GetBool("WalkLeft"), !ai->isMovingRight);
  }
  EXPECT_EQ(ai->isMovingRight, startedRight);
}

TEST_F(DefenderTest, ASlowWalkEasesTowardsThePointAndTurnsWithinTwoUnits) {
  Ai* ai = MakeDefender(Sideways(0.5f));
  ai->isMovingRight = true;
  float firstStep = -1, lastStep = 0;
  float x = ai->transform().position().x;
  int frames = 0;
  // The frame limit ends the loop if the walk never turns, and the assertion on isMovingRight then
  // reports it.
  while (ai->isMovingRight && frames < 2000) {
    rt.Step(kFrame);
    const float nx = ai->transform().position().x;
    EXPECT_GT(nx, x);
    lastStep = nx - x;
    if (firstStep < 0) firstStep = lastStep;
    x = nx;
    ++frames;
  }
  // If steps shrink in proportion to the distance left, going from 6 units to 2 cuts them to about
  // a third, well under this half.
  EXPECT_LT(lastStep, firstStep * 0.5f);  // eases in: slower near the point
  ASSERT_FALSE(ai->isMovingRight);
  EXPECT_LE(engine::Distance(ai->transform().position(), Vec3(6, 0, -5)), 2.0f);
  // The lower bound catches a late turn: the reversal must come within 0.1 of crossing the 2 unit
  // line.
  EXPECT_GT(engine::Distance(ai->transform().position(), Vec3(6, 0, -5)), 1.9f);

  // A defender already within 2 units of its point reverses on that step.
  ai->isMovingRight = true;
  ai->MoveRight();
  EXPECT_FALSE(ai->isMovingRight);
  EXPECT_TRUE(ai->anim->GetBool("WalkLeft"));
}

TEST_F(DefenderTest, BothModesStartTheForwardWalkAndStillStepLeftFirst) {
  football::DefenderDesc d = Sideways(0.5f);
  d.canMoveFarword = true;
  d.farwordPoint = Vec3(0, 0, 10);
  Ai* ai = MakeDefender(d);
  // The agent has its own speed: it is 0.1 although moveSpeed is 0.5. No frame has run yet, so the
  // path and flag come from building the group.
  EXPECT_FLOAT_EQ(ai->agent->speed, 0.1f);
  EXPECT_TRUE(ai->agent->hasPath());
  EXPECT_TRUE(ai->anim->GetBool("WalkFarword"));
  EXPECT_FALSE(ai->isMovingRight);  // no random first direction: left first
  rt.Step(kFrame);
  EXPECT_LT(ai->transform().position().x, 0);
}

TEST_F(DefenderTest, TheForwardWalkStopsAndLosesWithinOneAndAHalf) {
  engine::LogCapture log;
  TSY_GamePlay* gp = MakeGamePlay(2);
  // The loss is read from this object's GameEnded, so it has to be registered before the defender
  // gets near its point.
  GameManager::Instance().GC = gp;
  football::DefenderDesc d;
  d.position = {0, 0, -5};
  d.canMoveFarword = true;
  d.farwordPoint = Vec3(0, 0, -3.3f);  // 1.7 ahead: about 2 s at 0.1 m/s
  Ai* ai = MakeDefender(d);
  // After 1 s at 0.1 m/s the defender has covered 0.1 and has 1.6 left, still outside the 1.5
  // limit.
  StepFor(1.0);
  EXPECT_FALSE(ai->agent->isStopped);
  EXPECT_FALSE(gp->GameEnded);
  ASSERT_TRUE(StepUntil([&] { return ai->agent->isStopped; }, 3));
  EXPECT_LE(ai->agent->remainingDistance(), 1.5f);
  EXPECT_FALSE(ai->anim->GetBool("WalkFarword"));
  EXPECT_TRUE(gp->GameEnded);
}

// The parameter is canDive. Both runs expect the walk to stop, and only the true one expects a
// dive.
class DiveTest : public DefenderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DiveTest, TheBallInTheRightZoneStopsTheWalkAndDivesOnlyIfAllowed) {
  football::DefenderDesc d = Sideways(0);
  d.canDive = GetParam();
  // The zones are relative to the defender: (0, 0, -5) plus (1.5, 1, 0) gives (1.5, 1, -5), where
  // the ball is put later. The zone flagged true is the right one.
  d.diveZones = {{false, {-1.5f, 1, 0}, {1.5f, 2.5f, 1.5f}}, {true, {1.5f, 1, 0}, {1.5f, 2.5f, 1.5f}}};
  Ai* ai = MakeDefender(d);
  rt.Step(kFrame);
  // One walk flag has to be on first, or finding both off later would prove nothing.
  EXPECT_TRUE(ai->anim->GetBool("WalkLeft") || ai->anim->GetBool("WalkRight"));
  SceneObject* ball = MakeProbeBall({8, 1, -5});
  // A frame with the ball outside both zones makes the next move a real entry.
  rt.Step(kFrame);
  ball->transform().SetPosition({1.5f, 1, -5});  // inside the right zone only
  rt.Step(kFrame);
  EXPECT_FALSE(ai->anim->GetBool("WalkLeft"));
  EXPECT_FALSE(ai->anim->GetBool("WalkRight"));
  const auto& fired = ai->anim->firedTriggers();
  EXPECT_EQ(std::count(fired.begin(), fired.end(), "DiveRight"), GetParam() ? 1 : 0);
  EXPECT_EQ(std::count(fired.begin(), fired.end(), "DiveLeft"), 0);
  if (GetParam()) {
    // The dive clip carries the body (and its catching volume) to the right.
    StepFor(0.3);
    EXPECT_GT(ai->gameObject().FindPath("Model/Body")->transform().position().x, 0.5f);
  }
}

INSTANTIATE_TEST_SUITE_P(CanDive, DiveTest, ::testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "Diver" : "NoDiver"); });

TEST_F(DefenderTest, ACaughtBallIsPutInTheHandsOnce) {
  Ai* ai = MakeDefender(Sideways(0));
  SceneObject* ball = MakeProbeBall({3, 0.2f, 3});
  ai->SetBallOnHands(ball);
  // A copy of the position, taken before the defender moves, so the later check compares the ball
  // with where the hands were.
  const Vec3 hands = ai->CatchedPos->transform().position();
  EXPECT_EQ(ball->transform().position(), hands);
  ai->transform().SetPosition(ai->transform().position() + Vec3(2, 0, 0));
  EXPECT_EQ(ball->transform().position(), hands);  // not attached
}

TEST_F(DefenderTest, DefendersNeverWearThePlayersSkin) {
  struct Case {
    int skins;
    int32_t saved;
    // Compared as a whole set: a forbidden skin fails the case, and so does an allowed one that
    // never turns up.
    std::set<std::string> allowed;
  };
  const Case cases[] = {
      {2, 0, {"Skin1"}},
      {2, 1, {"Skin0"}},
      {3, 1, {"Skin0", "Skin2"}},
      {3, 7, {"Skin1", "Skin2"}},  // outside the list: the team wears skin 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.skins) + " skins, saved " + std::to_string(c.saved));
    TSY_GamePlay* gp = MakeGamePlay(c.skins);
    SaveData::Instance->LastSelectedSkin = c.saved;
    football::DefenderDesc a, b;
    a.name = "A";
    b.name = "B";
    SceneObject* group = football::MakeDefenders(nullptr, {a, b});
    auto* skins = group->GetComponent<AiSkinIntilizer>();
    skins->tsy_GamePlay = gp;
    ASSERT_EQ(skins->AiBodies.size(), 2u);
    std::set<std::string> seen;
    // With two allowed skins and even, independent picks, 40 rounds would miss one of them about
    // once in 2^39 runs.
    for (int round = 0; round < 40; ++round) {
      // Switching the group off and on makes it choose again without being rebuilt. Both defenders
      // must then match, so the choice is made per team.
      group->SetActive(false);
      group->SetActive(true);
      EXPECT_EQ(TorsoMaterial(group, 0), TorsoMaterial(group, 1));
      seen.insert(TorsoMaterial(group, 0));
    }
    EXPECT_EQ(seen, c.allowed);
    // Both objects go at once, so the next case starts without this one's game play and defenders.
    engine::DestroyImmediate(group);
    engine::DestroyImmediate(&gp->gameObject());
  }
}

// Drawing again until the skin differs from the player's would never end here, since the only skin
// is the player's.
TEST_F(DefenderTest, ASingleSkinDoesNotHangAndIsWornWithAWarning) {
  engine::LogCapture log;
  MakeGamePlay(1);
  SaveData::Instance->LastSelectedSkin = 0;
  SceneObject* group = football::MakeDefenders(nullptr, {football::DefenderDesc{}});
  EXPECT_EQ(TorsoMaterial(group, 0), "Skin0");
  EXPECT_TRUE(log.Contains("AiSkinIntilizer: only one skin exists, so the defenders wear the player's skin"));
}

// With an empty skin list there is nothing to pick, so the torso must still have the kit material
// the prefab gave it.
TEST_F(DefenderTest, WithoutSkinsTheDefendersKeepTheirLook) {
  engine::LogCapture log;
  MakeGamePlay(0);
  SceneObject* group = football::MakeDefenders(nullptr, {football::DefenderDesc{}});
  EXPECT_EQ(TorsoMaterial(group, 0), football::DefenderKitMaterial().name);
  EXPECT_TRUE(log.ContainsPart("no skins to choose from"));
}

}  // namespace
