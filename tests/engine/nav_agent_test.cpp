// NavAgent: straight walks on the ground plane at its speed, no overshoot, stopping short,
// holding and resuming, and turning to face the walk.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/nav_agent.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"

using namespace engine;

namespace {

// Steps a runtime through single frames or whole seconds and checks where one walking agent ends
// up. Each test sets speed and destination, lets time pass, then reads position, remaining
// distance and flags. Expected values follow from speed times scaled time, with tolerances where
// frames do not land exactly.
constexpr double kFrame = 1.0 / 60;

class NavAgentTest : public ::testing::Test {
 protected:
  // Declared first because members are built in order, and the object and agent below are created
  // with the runtime in place.
  Runtime rt;
  SceneObject* walker = SceneObject::Create("Walker");
  NavAgent* agent = walker->AddComponent<NavAgent>();
  Vec3 pos() const { return walker->transform().position(); }
};

}  // namespace

TEST_F(NavAgentTest, WalksStraightAtItsSpeedOnTheGroundAndArrivesWithoutOvershoot) {
  struct Case {
    float timeScale;
    double expectSeconds;  // unscaled seconds to walk 5 units at speed 2
  };
  for (const Case& c : {Case{1.0f, 2.5}, Case{0.5f, 5.0}}) {
    // The previous case left the walker at the goal, so each one starts again from here.
    walker->transform().SetPosition({0, 1, 0});
    Time::SetScale(c.timeScale);
    agent->speed = 2;
    agent->SetDestination({3, 7, 4});  // 5 units away on the ground plane; its height is ignored
    EXPECT_TRUE(agent->hasPath());
    EXPECT_FLOAT_EQ(agent->remainingDistance(), 5.0f);

    double t = 0;
    float last = agent->remainingDistance();
    while (t < c.expectSeconds - 0.05) {
      rt.Step(kFrame);
      t += kFrame;
      const Vec3 p = pos();
      EXPECT_FLOAT_EQ(p.y, 1.0f);
      EXPECT_NEAR(p.x * 4, p.z * 3, 1e-4f);  // on the straight line
      EXPECT_LE(agent->remainingDistance(), last);
      last = agent->remainingDistance();
    }
    EXPECT_GT(agent->remainingDistance(), 0.0f) << "arrived early at scale " << c.timeScale;
    // With 0.05 s left at speed 2, 0.1 units remain at full scale and 0.05 at half. The tolerance
    // covers a frame of about 0.033 units.
    EXPECT_NEAR(agent->remainingDistance(), 2 * 0.05 * c.timeScale, 0.05);
    for (int i = 0; i < 10; ++i) rt.Step(kFrame);
    EXPECT_NEAR(pos().x, 3.0f, 1e-5f);
    EXPECT_NEAR(pos().z, 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(pos().y, 1.0f);
    EXPECT_TRUE(agent->arrived());
    EXPECT_LT(agent->remainingDistance(), 1e-5f);
    agent->ResetPath();
    EXPECT_FALSE(agent->hasPath());
    EXPECT_EQ(agent->remainingDistance(), 0.0f);
  }
}

TEST_F(NavAgentTest, StopsShortByTheStoppingDistanceAndHoldsWhileStopped) {
  agent->speed = 4;
  agent->stoppingDistance = 1.5f;
  agent->SetDestination({0, 0, 10});
  rt.Run(1.0);
  EXPECT_NEAR(pos().z, 4.0f, 0.1f);
  agent->Stop();
  EXPECT_TRUE(agent->isStopped);
  const Vec3 held = pos();
  rt.Run(1.0);
  EXPECT_EQ(pos(), held);
  EXPECT_TRUE(agent->hasPath());
  agent->Resume();
  rt.Run(3.0);
  // The goal at 10 less the stopping distance of 1.5.
  EXPECT_NEAR(pos().z, 8.5f, 1e-4f);
  EXPECT_NEAR(agent->remainingDistance(), 1.5f, 1e-4f);
  EXPECT_TRUE(agent->arrived());
}

TEST_F(NavAgentTest, TurnsToFaceWhereItWalksUnlessAskedNotTo) {
  agent->speed = 1;
  agent->SetDestination({-10, 0, 0});
  rt.Run(1.0);
  const Vec3 f = walker->transform().forward();
  EXPECT_NEAR(f.x, -1.0f, 1e-3f);
  EXPECT_NEAR(f.y, 0.0f, 1e-3f);

  agent->updateRotation = false;
  agent->SetDestination({-10, 0, 10});
  rt.Run(1.0);
  // Facing the new goal from about x = -1 would give roughly -0.67, so -1 shows the old heading
  // was kept.
  EXPECT_NEAR(walker->transform().forward().x, -1.0f, 1e-3f);
}
