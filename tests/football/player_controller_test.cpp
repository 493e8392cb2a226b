// The pass chain: advancing and winning, the swallowed first end of flight, speed tiers and
// fire, slow motion on the last pass, the lose paths, skins, the aim and the progress display.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/save_system.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/render_components.hpp"
#include "engine/ui_builder.hpp"
#include "football/ai.hpp"
#include "football/ball.hpp"
#include "football/ball_rotater.hpp"
#include "football/football_fixture.hpp"
#include "football/top_down_camera.hpp"

namespace {

using engine::SceneObject;
using engine::Vec3;
using platform::HapticType;

// Plays whole passes on a small pitch and checks what the chain controller leaves behind: the
// current entry, the counters, the saved progress, the haptics, the ball's state and the display.
// A typical test builds its pitch, aims and kicks, then steps frames until the flight has started
// and ended, because the landing is what advances the chain or wins. Tests that depend on a saved
// level or skin set it before MakePitch, since building the pitch enables the chain and runs its
// first frame.
class PassChainTest : public FootballTest {
 protected:
  // The base SetUp installs a fresh SaveData and must come first. The three skins have indices 0
  // to 2, which decides which saved values count as valid below.
  void SetUp() override {
    FootballTest::SetUp();
    gameplay = MakeGamePlay(3);
  }
  // Reads the file rather than the record in memory, so it shows that a win was really written. A
  // missing key throws and fails the test.
  int32_t SavedLevelOnDisk() {
    auto j = nlohmann::json::parse(Slurp(TSY_SaveSystem::GetSavePath()));
    return j.at("Level").get<int32_t>();
  }
  // Relies on the child order of the team-mate prefab: the body's renderer sits on the first child
  // of the entry's second child. The goal is not built that way, so do not pass it here.
  std::string BodyMaterial(SceneObject* entry) {
    return entry->child(1)->child(0)->GetComponent<engine::MeshRenderer>()->material.name;
  }
  TSY_GamePlay* gameplay = nullptr;
};

TEST_F(PassChainTest, AChainOfTwoWinsOnTheFirstFlightAfterTheSwallowedOne) {
  Pitch p = MakePitch(2, /*goal=*/true);
  // The flight that "ran out" at creation ended in the first frame without advancing.
  EXPECT_FALSE(p.ball.flight->isNoFristTimeCall);
  EXPECT_EQ(p.chain->currentPlayerIndex, 0);
  EXPECT_TRUE(haptics->played().empty());

  // With two entries the first landing is already at the last one, so this single pass wins.
  ASSERT_TRUE(PassAndLand(p));
  EXPECT_EQ(SaveData::Instance->Level, 1);
  EXPECT_EQ(SavedLevelOnDisk(), 1);
  // Compares the whole sequence, so an extra or repeated haptic would fail as well.
  EXPECT_EQ(haptics->played(), (std::vector<HapticType>{HapticType::LightImpact, HapticType::Success}));
  for (SceneObject* c : p.celebration) EXPECT_TRUE(c->activeSelf());
  // Won is final: no advance, and the ball's gravity is on after the landing.
  EXPECT_EQ(p.chain->currentPlayerIndex, 0);
  EXPECT_EQ(p.chain->turnCounter, 2);
  EXPECT_TRUE(p.ball.body->useGravity);
  EXPECT_FALSE(p.ball.spin->allowRotate);
}

TEST_F(PassChainTest, AFlightToAMiddleEntrySetsUpTheNextPass) {
  // Entries 0 to 2: the first landing is at the middle one and advances, the second is at the last
  // one and wins.
  Pitch p = MakePitch(3);
  ASSERT_TRUE(PassAndLand(p));
  EXPECT_EQ(p.chain->currentPlayerIndex, 1);
  EXPECT_EQ(p.chain->turnCounter, 3);
  EXPECT_EQ(SaveData::Instance->Level, 0);
  EXPECT_EQ(HapticCount(HapticType::Success), 0u);

  SceneObject* receiver = p.players[1];
  // Team-mates are built with an angle of 180, so the receiver has been turned by 20 degrees.
  EXPECT_NEAR(receiver->transform().eulerAngles().y, 200, 1e-3);
  const Vec3 hit = receiver->FindChild("BallHitPos")->transform().position();
  const Vec3 end = p.points.EndPoint->transform().position();
  const Vec3 start = p.points.StartPoint->transform().position();
  const Vec3 mid = p.points.MidPoint->transform().position();
  // The names run against the flight: points are taken in name order, so the ball leaves from
  // EndPoint and lands at StartPoint. EndPoint therefore moves to the receiver's hit position and
  // StartPoint to entry 2, at z = -20.
  EXPECT_NEAR(end.x, hit.x, 1e-4);
  EXPECT_NEAR(end.z, hit.z, 1e-4);
  EXPECT_FLOAT_EQ(end.y, 0.05f);
  EXPECT_NEAR(start.z, -2 * kSpacing, 1e-4);
  EXPECT_FLOAT_EQ(start.y, 0.05f);
  EXPECT_NEAR(mid.z, (end.z + start.z) / 2, 1e-4);
  EXPECT_FLOAT_EQ(mid.y, 3.0f);
  const Vec3 ball = p.ball.ball->transform().position();
  // The ball has to rest where the next flight begins, or it would jump at the kick.
  EXPECT_NEAR(ball.x, hit.x, 1e-3);
  EXPECT_NEAR(ball.z, hit.z, 1e-3);

  ASSERT_TRUE(PassAndLand(p));
  EXPECT_EQ(SaveData::Instance->Level, 1);
  EXPECT_EQ(HapticCount(HapticType::Success), 1u);
}

TEST_F(PassChainTest, KicksSpeedUpFromTheSecondAndCatchFireFromTheFourth) {
  // Six entries allow five passes, so the fifth kick is also the winning one.
  Pitch p = MakePitch(6);
  struct Kick {
    float speed;
    bool trail, fire;
  };
  // The fifth kick starts from a hand-set speed: the switch to 28 happens only while the fire
  // effect is still off.
  const Kick kicks[] = {{18, false, false}, {24, true, false}, {24, true, false}, {28, false, true}, {5, false, true}};
  for (size_t k = 0; k < std::size(kicks); ++k) {
    SCOPED_TRACE("kick " + std::to_string(k + 1));
    // If the switch to 28 ran on every kick from the fourth on, it would overwrite this 5.
    if (k == 4) p.ball.flight->Speed = 5;
    p.chain->EnableAim();
    // Speed and effects are checked between aiming and kicking because EnableAim is what sets
    // them.
    EXPECT_FLOAT_EQ(p.ball.flight->Speed, kicks[k].speed);
    EXPECT_EQ(p.ball.trail->enabled(), kicks[k].trail);
    EXPECT_EQ(p.ball.fire->activeSelf(), kicks[k].fire);
    p.chain->DisableAim();
    p.ball.flight->Kicked();
    ASSERT_TRUE(StepUntil([&] { return p.ball.flight->Animation; }, 2));
    // Even at speed 5 the flight takes only a little over 2 s, well inside the limit.
    ASSERT_TRUE(StepUntil([&] { return !p.ball.flight->Animation; }, 5));
    EXPECT_EQ(p.chain->kickCounter, int32_t(k + 1));
  }
  EXPECT_EQ(SaveData::Instance->Level, 1);
}

// The parameter is the level saved before play. The values 2 and 3 lie on either side of the
// threshold.
class SlowMotionTest : public PassChainTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(SlowMotionTest, OnlyTheLastPassFromSavedLevelThreeRunsSlow) {
  SaveData::Instance->Level = GetParam();
  Pitch p = MakePitch(3);
  Pass(p);
  EXPECT_FLOAT_EQ(engine::Time::scale(), 1.0f);
  // Waits for the landing at the middle entry, so that the next pass is the last one.
  ASSERT_TRUE(StepUntil([&] { return p.chain->currentPlayerIndex == 1; }, 5));
  Pass(p);
  // No frame has run since the pass, so the time scale changes during the aim and kick calls
  // themselves.
  EXPECT_FLOAT_EQ(engine::Time::scale(), GetParam() >= 3 ? 0.5f : 1.0f);
  // The limit counts stepped frames, and at half speed the flight needs about twice as many. The
  // level rises with the win, which must also restore the time scale.
  ASSERT_TRUE(StepUntil([&] { return SaveData::Instance->Level == GetParam() + 1; }, 10));
  EXPECT_FLOAT_EQ(engine::Time::scale(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(SavedLevels, SlowMotionTest, ::testing::Values(2, 3),
                         [](const auto& p) { return "SavedLevel" + std::to_string(p.param); });

// What the ball touches on its way to the second entry.
enum class Blocker { Defender, Obstacle };

// Runs the same pass against a defender and against a wall. Both lose the game, but they leave the
// ball and the camera in different states.
class LosePathTest : public PassChainTest, public ::testing::WithParamInterface<Blocker> {};

TEST_P(LosePathTest, AStoppedBallNeitherAdvancesNorWins) {
  TopDownCamera* camera = nullptr;
  Ai* defender = nullptr;
  // The camera and the blocker are added in the callback because the ball already exists there,
  // while the first frame has not run yet.
  Pitch p = MakePitch(2, false, [&](Pitch& q) {
    SceneObject* camObject = SceneObject::Create("Main Camera");
    camObject->SetTag("MainCamera");
    camObject->AddComponent<engine::Camera>();
    camera = camObject->AddComponent<TopDownCamera>();
    camera->target = q.ball.ball;
    if (GetParam() == Blocker::Defender) {
      football::DefenderDesc d;
      // Entry 1 stands at z = -10, so the blocker meets the ball 1.5 m before it gets there.
      d.position = {0, 0, -8.5f};
      SceneObject* group = football::MakeDefenders(q.root, {d});
      defender = group->child(0)->GetComponent<Ai>();
    } else {
      football::MakeObstacle(q.root, "Wall", football::ObstacleShape::Box, {0, 0, -8.5f}, {4, 3, 0.3f});
    }
  });
  // Being stopped also ends the flight, so this holds even though the ball never arrives.
  ASSERT_TRUE(PassAndLand(p));
  const Vec3 stopped = p.ball.ball->transform().position();
  // Gives a ball stopped by the wall time to drop, and would reveal a late advance or win.
  StepFor(1.5);

  EXPECT_TRUE(p.ball.lose->isGameOver);
  EXPECT_TRUE(p.chain->isGameOver);
  EXPECT_EQ(p.chain->currentPlayerIndex, 0);
  EXPECT_EQ(SaveData::Instance->Level, 0);
  EXPECT_EQ(haptics->played(), (std::vector<HapticType>{HapticType::LightImpact, HapticType::Failure}));
  // For the wall the expression is false whatever the spin does, so the spin is checked only for
  // the defender.
  EXPECT_FALSE(p.ball.spin->allowRotate && GetParam() == Blocker::Defender);
  if (GetParam() == Blocker::Defender) {
    ASSERT_NE(defender, nullptr);
    // Put into the hands once, not attached: the hands bob with the idle pose, the ball stays.
    const Vec3 hands = defender->CatchedPos->transform().position();
    EXPECT_LT(engine::Distance(stopped, hands), 0.03f);
    EXPECT_EQ(p.ball.ball->transform().position(), stopped);
    EXPECT_FALSE(camera->enabled());
    // Without gravity the caught ball stays at the height of the hands instead of falling.
    EXPECT_FALSE(p.ball.body->useGravity);
  } else {
    EXPECT_TRUE(camera->enabled());
    EXPECT_TRUE(p.ball.body->useGravity);
    EXPECT_LT(p.ball.ball->transform().position().y, 0.3f);  // dropped to the pitch
  }
}

INSTANTIATE_TEST_SUITE_P(Blockers, LosePathTest, ::testing::Values(Blocker::Defender, Blocker::Obstacle),
                         [](const auto& p) { return std::string(p.param == Blocker::Defender ? "Defender" : "Obstacle"); });

TEST_F(PassChainTest, SkinsDressEveryEntryButTheGoalOnEveryEnable) {
  // Must be set before MakePitch, because the skin is read when the chain is enabled.
  SaveData::Instance->LastSelectedSkin = 2;
  Pitch p = MakePitch(3, /*goal=*/true);
  EXPECT_EQ(BodyMaterial(p.players[0]), "Skin2");
  EXPECT_EQ(BodyMaterial(p.players[1]), "Skin2");
  for (size_t i = 0; i < p.players[2]->childCount(); ++i) {
    // Looks at the goal's direct children only. rfind with position 0 returns 0 just when the name
    // starts with "Skin".
    if (auto* mr = p.players[2]->child(i)->GetComponent<engine::MeshRenderer>()) {
      EXPECT_NE(mr->material.name.rfind("Skin", 0), 0u) << p.players[2]->child(i)->name();
    }
  }

  SaveData::Instance->LastSelectedSkin = 1;
  // Switching off and on runs the enable step again, which picks up the newly saved skin.
  p.chain->SetEnabled(false);
  p.chain->SetEnabled(true);
  EXPECT_EQ(BodyMaterial(p.players[0]), "Skin1");
  EXPECT_EQ(p.chain->mat.name, "Skin1");
}

TEST_F(PassChainTest, ASavedSkinOutsideTheListFallsBackToSkinZeroAndSaysWhy) {
  // The capture has to exist before MakePitch, since the message is logged while the pitch is
  // built.
  engine::LogCapture log;
  SaveData::Instance->LastSelectedSkin = 9;
  Pitch p = MakePitch(2);
  EXPECT_EQ(BodyMaterial(p.players[0]), "Skin0");
  EXPECT_TRUE(log.Contains("PlayerController: the saved skin 9 is not one of the 3 skins; wearing skin 0"));
  // Covers the other side of the range: a negative index must fall back too.
  SaveData::Instance->LastSelectedSkin = -4;
  p.chain->SetEnabled(false);
  p.chain->SetEnabled(true);
  EXPECT_EQ(BodyMaterial(p.players[0]), "Skin0");
  EXPECT_EQ(SaveData::Instance->LastSelectedSkin, -4);  // the saved value is not rewritten
}

TEST_F(PassChainTest, TheAimMarkerFollowsTheAxisOnlyWhileAiming) {
  Pitch p = MakePitch(3);
  // The axis value is divided by this, so 0.5 / 0.2 puts the marker at x = 2.5.
  p.chain->multipler = 0.2f;
  const Vec3 before = p.points.MidPoint->transform().position();
  rt.input().SetAxis("Horizontal", 0.5f);
  rt.Step(kFrame);
  Vec3 aim = p.points.MidPoint->transform().position();
  EXPECT_FLOAT_EQ(aim.x, 2.5f);  // absolute, not relative to the ball
  EXPECT_FLOAT_EQ(aim.y, before.y);
  EXPECT_FLOAT_EQ(aim.z, before.z);

  // If the controls were still read, -1 / 0.2 would move the marker to x = -5.
  p.chain->isControlsActive = false;
  rt.input().SetAxis("Horizontal", -1);
  rt.Step(kFrame);
  EXPECT_FLOAT_EQ(p.points.MidPoint->transform().position().x, 2.5f);

  // Kicked: the controller is off until 2 s into the flight.
  p.chain->isControlsActive = true;
  Pass(p);
  EXPECT_FALSE(p.chain->enabled());
  StepFor(0.3);
  EXPECT_FLOAT_EQ(p.points.MidPoint->transform().position().x, 2.5f);
  // Together with the 0.3 s before, this makes 2.6 s, which leaves 0.6 s for the ball to take off
  // before the 2 s of flight are counted.
  StepFor(2.3);
  EXPECT_TRUE(p.chain->enabled());
}

TEST_F(PassChainTest, TheProgressSliderShowsKicksOnlyWhenAFlightEnds) {
  SaveData::Instance->Level = 4;
  engine::Canvas* canvas = engine::ui::MakeCanvas("Hud");
  engine::Slider* slider = engine::ui::MakeSlider(&canvas->gameObject(), "Slider", engine::ui::Place::Fill());
  engine::Text* level = engine::ui::MakeText(&canvas->gameObject(), "LevelNoText", "", engine::ui::Place::Fill());
  Pitch p = MakePitch(4);
  StepFor(0.15);
  // Four entries make three passes, and the label shows the saved level plus one.
  EXPECT_FLOAT_EQ(slider->maxValue, 3);
  EXPECT_EQ(level->text, "5");

  Pass(p);
  ASSERT_TRUE(StepUntil([&] { return p.ball.flight->Animation; }, 2));
  EXPECT_FLOAT_EQ(slider->value(), 0);  // kicked, still flying
  ASSERT_TRUE(StepUntil([&] { return !p.ball.flight->Animation; }, 5));
  // The kick reaches the slider only now, at the landing.
  EXPECT_FLOAT_EQ(slider->value(), 1);
}

TEST_F(PassChainTest, TheAimLineShowsWhileAimingAndTheJoystickHidesUntilTheLanding) {
  engine::Canvas* canvas = engine::ui::MakeCanvas("Hud");
  platform::Joystick* stick = platform::MakeJoystick(&canvas->gameObject(), "JoyStick", engine::ui::Place::Fill());
  Pitch p = MakePitch(3);
  football::WireJoystick(*stick, *p.chain, *p.ball.flight);
  // The line renderer sits on the flight points' root, not on the chain.
  auto* line = p.points.root->GetComponent<engine::LineRenderer>();
  EXPECT_FALSE(line->enabled());

  // A press anywhere on the joystick zone, a drag to the right, a release.
  const engine::Vec2 centre = stick->base->screenRect().center();
  rt.input().SetPointerPosition(centre);
  rt.input().PressPointer(0);
  rt.Step(kFrame);
  EXPECT_TRUE(line->enabled());
  // A drag far beyond the joystick's reach is held at full deflection, so the axis reads exactly
  // 1.
  rt.input().SetPointerPosition(centre + engine::Vec2(2000, 0));
  rt.Step(kFrame);
  EXPECT_FLOAT_EQ(rt.input().GetAxis("Horizontal"), 1.0f);
  EXPECT_FLOAT_EQ(p.points.MidPoint->transform().position().x, 1.0f / p.chain->multipler);
  // The release ends the aim and kicks in one go, so one frame later the counter is already 1 and
  // the joystick is hidden.
  rt.input().ReleasePointer(0);
  rt.Step(kFrame);
  EXPECT_FALSE(line->enabled());
  EXPECT_FALSE(stick->gameObject().activeSelf());
  EXPECT_EQ(p.chain->kickCounter, 1);
  ASSERT_TRUE(StepUntil([&] { return p.chain->currentPlayerIndex == 1; }, 5));
  EXPECT_TRUE(stick->gameObject().activeSelf());

  // A fresh chain takes the joystick over; the old chain hears nothing more.
  Pitch q = MakePitch(2);
  // Wiring the same joystick again replaces its earlier listeners instead of adding to them.
  // Otherwise the next kick would also raise the old chain's counter to 2.
  football::WireJoystick(*stick, *q.chain, *q.ball.flight);
  // Pressing and releasing Space works like a press and release on the joystick: aim, then kick.
  rt.input().PressKey(engine::Key::Space);
  rt.Step(kFrame);
  rt.input().ReleaseKey(engine::Key::Space);
  rt.Step(kFrame);
  EXPECT_EQ(q.chain->kickCounter, 1);
  EXPECT_EQ(p.chain->kickCounter, 1);
}

}  // namespace
