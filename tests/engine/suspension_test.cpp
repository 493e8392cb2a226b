// A full-screen cover suspends the game under it: its clocks, waits and physics stand still while
// the cover's own components see the frame's times, and everything goes on from where it stood
// once the cover is gone.
#include <gtest/gtest.h>

#include "engine/physics.hpp"
#include "engine/runtime.hpp"
#include "engine/time.hpp"

using namespace engine;

namespace {

// Adds up the deltas its callbacks see.
class Clocked : public Component {
 public:
  double seen = 0, seenReal = 0;
  int fixedSteps = 0;
  void Update() override {
    seen += Time::delta();
    seenReal += Time::unscaledDelta();
  }
  void FixedUpdate() override { ++fixedSteps; }
};

Routine Waits(double seconds, bool real, bool* done) {
  if (real)
    co_await WaitRealSeconds(seconds);
  else
    co_await WaitSeconds(seconds);
  *done = true;
}

TEST(SuspensionTest, TheGameUnderACoverStandsStillAndGoesOnFromWhereItStood) {
  Runtime rt;
  constexpr double kFrame = 1.0 / 60;
  auto StepFor = [&](double s) {
    for (int i = 0; i < int(s / kFrame + 0.5); ++i) rt.Step(kFrame);
  };
  Time::SetScale(0.5f);
  Clocked* game = SceneObject::Create("Game")->AddComponent<Clocked>();
  bool scaledDone = false, realDone = false;
  game->StartRoutine(Waits(1.0, false, &scaledDone));  // 2 s at half speed
  game->StartRoutine(Waits(1.0, true, &realDone));
  StepFor(0.5);
  const double seen = game->seen, seenReal = game->seenReal, time = Time::time(), real = Time::unscaledTime();
  const int steps = game->fixedSteps;
  EXPECT_GT(steps, 0);

  SceneObject* cover = SceneObject::Create("Cover");
  Clocked* ad = SceneObject::Create("Panel", cover)->AddComponent<Clocked>();
  Time::SuspendUnder(*cover);
  Time::SuspendUnder(*cover);  // once is enough; twice changes nothing
  StepFor(3.0);
  EXPECT_TRUE(Time::suspended());
  EXPECT_FALSE(scaledDone);
  EXPECT_FALSE(realDone);
  EXPECT_DOUBLE_EQ(game->seen, seen);
  EXPECT_DOUBLE_EQ(game->seenReal, seenReal);
  EXPECT_EQ(game->fixedSteps, steps);
  EXPECT_DOUBLE_EQ(Time::time(), time);
  EXPECT_FLOAT_EQ(Time::scale(), 0.5f);
  EXPECT_NEAR(Time::unscaledTime(), real + 3.0, 1e-6);  // the device's clock runs on
  // The cover's own components live in the frame's time.
  EXPECT_NEAR(ad->seen, 1.5, kFrame);
  EXPECT_NEAR(ad->seenReal, 3.0, kFrame + 1e-4);

  DestroyImmediate(cover);
  rt.Step(kFrame);
  EXPECT_FALSE(Time::suspended());
  StepFor(0.4);  // the real wait had 0.5 s left
  EXPECT_FALSE(realDone);
  StepFor(0.2);
  EXPECT_TRUE(realDone);
  EXPECT_FALSE(scaledDone);  // 0.25 of its 1 s had passed before the cover
  StepFor(0.8);
  EXPECT_FALSE(scaledDone);
  StepFor(0.8);
  EXPECT_TRUE(scaledDone);
  EXPECT_GT(game->fixedSteps, steps);
}

}  // namespace
