// AnimationController: triggers that start clips once, bools that loop them, clip events on
// time under speed and time scale, the rest pose coming back, and the built-in dive carrying
// the body's volumes sideways.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/animation_controller.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"

using namespace engine;

namespace {

// Steps a real Runtime frame by frame and checks which clip the controller names, which events it
// raises and which pose it leaves on a small Player, Body and RightLeg tree. The tests map a
// trigger or bool to a clip, set it and then step, because a parameter takes effect in the
// controller's next update and not at the call. ExpectAtRest compares the tree with the pose from
// SetUp once a clip has ended or been stopped.
constexpr double kFrame = 1.0 / 64;  // exact in binary, so clip times add up exactly

// The turn of a unit quaternion is 2·acos(w). The abs makes q and -q, which are the same rotation,
// give one answer, and the min keeps a w rounded to just above 1 from turning acos into NaN.
float AngleDegrees(const Quat& q) {
  return glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(q.w))));
}

class AnimationControllerTest : public ::testing::Test {
 protected:
  // Has to stay the first member: members initialise in declaration order, and the objects below
  // are created while the runtime exists.
  Runtime rt;
  SceneObject* root = SceneObject::Create("Player");
  SceneObject* body = SceneObject::Create("Body", root);
  SceneObject* leg = SceneObject::Create("RightLeg", root);
  AnimationController* anim = root->AddComponent<AnimationController>();

  void SetUp() override {
    root->transform().SetLocalPosition({5, 0, 0});
    body->transform().SetLocalPosition({0, 1, 0});
    leg->transform().SetLocalPosition({0.2f, 0.5f, 0});
    // A tilted rest pose tells a true restore from a reset to identity.
    leg->transform().SetLocalRotation(Euler(10, 0, 0));
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) rt.Step(kFrame);
  }
  // Compares exactly, so a rest pose that picks up rounding while a clip runs fails here.
  void ExpectAtRest() {
    EXPECT_EQ(body->transform().localPosition(), Vec3(0, 1, 0));
    EXPECT_EQ(body->transform().localRotation(), Quat(1, 0, 0, 0));
    EXPECT_EQ(leg->transform().localPosition(), Vec3(0.2f, 0.5f, 0));
    EXPECT_EQ(leg->transform().localRotation(), Euler(10, 0, 0));
    EXPECT_EQ(root->transform().localPosition(), Vec3(5, 0, 0));
  }
};

}  // namespace

TEST_F(AnimationControllerTest, AMappedTriggerPlaysItsClipOnceAndTheRestPoseComesBack) {
  anim->MapTrigger("Shot", "Kick");
  anim->SetTrigger("Shot");
  EXPECT_TRUE(anim->IsTriggerSet("Shot"));
  Frames(1);
  EXPECT_EQ(anim->currentClip(), "Kick");
  EXPECT_FALSE(anim->IsTriggerSet("Shot"));  // consumed by the clip

  Frames(18);  // near the middle of the swing
  // Taking the 10 degree rest tilt out leaves the clip's own swing, 19 frames or about 0.3 s in.
  const Quat swing = glm::inverse(Euler(10, 0, 0)) * leg->transform().localRotation();
  EXPECT_GT(AngleDegrees(swing), 45.0f);
  EXPECT_EQ(leg->transform().localPosition(), Vec3(0.2f, 0.5f, 0));

  Frames(30);  // past its 0.6 s
  EXPECT_EQ(anim->currentClip(), "");
  ExpectAtRest();
  Frames(30);
  EXPECT_EQ(anim->currentClip(), "");  // once only
  EXPECT_EQ(anim->firedTriggers(), std::vector<std::string>{"Shot"});
}

TEST_F(AnimationControllerTest, TriggersStaySetUntilConsumedOrReset) {
  anim->SetTrigger("Recive");  // not mapped: stays set, plays nothing
  Frames(10);
  EXPECT_TRUE(anim->IsTriggerSet("Recive"));
  EXPECT_EQ(anim->currentClip(), "");

  anim->MapTrigger("Shot", "Kick");
  anim->SetTrigger("Shot");
  anim->ResetTrigger("Shot");  // cleared before the controller's update
  Frames(5);
  EXPECT_EQ(anim->currentClip(), "");
  ExpectAtRest();

  // A trigger set while the controller is off waits for it.
  anim->SetEnabled(false);
  anim->SetTrigger("Shot");
  Frames(5);
  EXPECT_TRUE(anim->IsTriggerSet("Shot"));
  anim->SetEnabled(true);
  Frames(1);
  EXPECT_EQ(anim->currentClip(), "Kick");
  // The list grows when a trigger is set, not when it plays: "Recive" never had a clip and the
  // first "Shot" was reset, yet both are in it.
  EXPECT_EQ(anim->firedTriggers(), (std::vector<std::string>{"Recive", "Shot", "Shot"}));
}

TEST_F(AnimationControllerTest, ClipEventsFireOnceAtTheirTimeUnderSpeedAndTimeScale) {
  AnimationClip fade;
  fade.duration = 1.0f;
  // Listed out of order on purpose of the check below: they must be heard by time, not by position
  // in the list.
  fade.events = {{1.0f, "End"}, {0.5f, "Half"}, {0.0f, "Begin"}};
  AnimationController::RegisterClip("TestFade", fade);
  anim->MapTrigger("FadeOut", "TestFade");

  struct Case {
    float speed;
    bool unscaled;
    float timeScale;
    double half, end;  // unscaled seconds after the clip starts; < 0: never
  };
  // Expected times are the event's time divided by speed and, unless unscaled, by the time scale:
  // "Half" at 0.5 comes after 0.25 s at speed 2 and after 1 s at scale 0.5.
  const Case cases[] = {
      {1, false, 1, 0.5, 1.0},
      {2, false, 1, 0.25, 0.5},
      {1, false, 0.5f, 1.0, 2.0},
      {1, true, 0, 0.5, 1.0},  // a fader while the game is paused
      {1, false, 0, -1, -1},
  };
  for (const Case& c : cases) {
    anim->speed = c.speed;
    anim->useUnscaledTime = c.unscaled;
    Time::SetScale(c.timeScale);
    std::vector<std::pair<std::string, double>> heard;
    const double start = rt.unscaledTime();
    const HandlerKey key = anim->onClipEvent.Add([&](const std::string& name) {
      heard.emplace_back(name, rt.unscaledTime() - start);
    });
    anim->SetTrigger("FadeOut");
    // 192 frames outlast the slowest case, which ends at 2 s, so an event fired twice would be
    // heard too.
    Frames(int(3.0 / kFrame));
    // The handler refers to locals of this pass and must not outlive it.
    anim->onClipEvent.Remove(key);

    const std::string label = "speed " + std::to_string(c.speed) + " scale " + std::to_string(c.timeScale);
    if (c.half < 0) {
      ASSERT_EQ(heard.size(), 1u) << label;  // only the start
      EXPECT_EQ(heard[0].first, "Begin");
      anim->SetEnabled(false);  // drop the frozen clip before the next case
      anim->SetEnabled(true);
      continue;
    }
    ASSERT_EQ(heard.size(), 3u) << label;
    EXPECT_EQ(heard[0].first, "Begin");
    // The event at time 0 is heard in the first update, one frame after the trigger was set.
    EXPECT_NEAR(heard[0].second, kFrame, 1e-9) << label;
    EXPECT_EQ(heard[1].first, "Half");
    EXPECT_NEAR(heard[1].second, c.half, 1e-6) << label;
    EXPECT_EQ(heard[2].first, "End");
    EXPECT_NEAR(heard[2].second, c.end, 1e-6) << label;
    EXPECT_EQ(anim->currentClip(), "") << label;
  }
}

TEST_F(AnimationControllerTest, AMappedBoolLoopsItsClipWhileTrueThenRestores) {
  AnimationClip step;
  step.duration = 0.5f;
  step.loop = true;
  step.events = {{0.25f, "Step"}};
  // Adds to the current position, so it relies on the controller putting the rest pose back before
  // each frame; otherwise the offsets would pile up. Here t runs from 0 to 1 over a lap, giving a
  // full sine around the rest height of 1, from 0 to 2.
  step.apply = [](SceneObject& r, float t, float w) {
    { engine::Vec3 at = r.FindChild("Body")->transform().localPosition(); at.y += std::sin(t * 6.2831853f) * w; r.FindChild("Body")->transform().SetLocalPosition(at); }
  };
  AnimationController::RegisterClip("TestStep", step);
  anim->MapBool("WalkLeft", "TestStep");
  int steps = 0;
  anim->onClipEvent.Add([&](const std::string& name) { steps += name == "Step"; });

  anim->SetBool("WalkLeft", true);
  EXPECT_TRUE(anim->GetBool("WalkLeft"));
  float lo = 10, hi = -10;
  for (int i = 0; i < 128; ++i) {  // 2 s: four laps
    Frames(1);
    lo = std::min(lo, body->transform().localPosition().y);
    hi = std::max(hi, body->transform().localPosition().y);
  }
  EXPECT_EQ(anim->currentClip(), "TestStep");
  // The event at 0.25 s fires again on each 0.5 s lap.
  EXPECT_EQ(steps, 4);
  EXPECT_NEAR(hi, 2.0f, 0.01f);
  EXPECT_NEAR(lo, 0.0f, 0.01f);

  anim->SetBool("WalkLeft", false);
  Frames(1);
  EXPECT_EQ(anim->currentClip(), "");
  ExpectAtRest();
  EXPECT_FALSE(anim->GetBool("Unknown"));
}

TEST_F(AnimationControllerTest, ADiveInterruptsTheWalkCarriesTheBodyVolumesSidewaysAndBack) {
  SceneObject* hands = SceneObject::Create("Hands", body);
  hands->transform().SetLocalPosition({0, 0.5f, 0});
  anim->MapBool("WalkRight", "Walk");
  anim->MapTrigger("DiveRight", "DiveRight");
  anim->SetBool("WalkRight", true);
  Frames(10);
  EXPECT_EQ(anim->currentClip(), "Walk");

  anim->SetBool("WalkRight", false);
  anim->SetTrigger("DiveRight");
  Frames(29);  // 0.45 s: the dive is held out
  EXPECT_EQ(anim->currentClip(), "DiveRight");
  EXPECT_NEAR(body->transform().localPosition().x, 1.5f, 1e-4f);
  // The hands sit 0.5 above the body, so a 75 degree tilt carries them about 0.48 further than its
  // 1.5, to 1.98 from the root at x = 5.
  EXPECT_NEAR(hands->transform().position().x - 5, 1.5f + 0.5f * std::sin(glm::radians(75.0f)), 0.05f);
  EXPECT_GT(AngleDegrees(body->transform().localRotation()), 60.0f);

  anim->SetBool("WalkLeft", true);  // unmapped: nothing resumes
  Frames(40);
  EXPECT_EQ(anim->currentClip(), "");
  ExpectAtRest();
  EXPECT_EQ(hands->transform().position(), Vec3(5, 1.5f, 0));
}

TEST_F(AnimationControllerTest, StoppingMidClipRestoresAndAnEventMayDestroyTheObject) {
  anim->MapTrigger("Shot", "Kick");
  anim->SetTrigger("Shot");
  Frames(10);
  // Proves the kick had moved the leg, without which the rest check after it would show nothing.
  ASSERT_NE(leg->transform().localRotation(), Euler(10, 0, 0));
  // The pose must be back as soon as the object is switched off, with no further step.
  root->SetActive(false);
  ExpectAtRest();
  root->SetActive(true);

  AnimationClip last;
  last.duration = 0.2f;
  last.events = {{0.1f, "Gone"}, {0.15f, "Never"}};
  AnimationController::RegisterClip("TestLast", last);
  anim->MapTrigger("Go", "TestLast");
  std::vector<std::string> heard;
  anim->onClipEvent.Add([&](const std::string& name) {
    heard.push_back(name);
    // Destroys the controller from inside its own event call, so it may not go on to "Never"
    // afterwards. The fixture's object pointers are dead from here on.
    DestroyImmediate(root);
  });
  anim->SetTrigger("Go");
  // About 0.47 s, well past the 0.15 s at which "Never" would have been heard.
  Frames(30);
  EXPECT_EQ(heard, std::vector<std::string>{"Gone"});
}
