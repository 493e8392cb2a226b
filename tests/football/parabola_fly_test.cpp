// The flight path: points taken in name order, durations from the chords, several parts,
// extrapolation past the end, the nearly vertical case, and the frame-driven flight itself.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/log.hpp"
#include "football/football_fixture.hpp"

namespace {

using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;
using Fly = ParabolaController::ParabolaFly;

// Checks the flight path by itself, built from named points, and then as the ball follows it frame
// by frame on a pitch. The path tests lay out points with Root, build a Fly from them and call
// RefreshTransforms with a speed before they ask for a duration or a position, because the
// durations follow from that speed. The last two tests kick the ball of a real pitch instead, once
// along a usable path and once with a point too many.
class FlightPathTest : public FootballTest {
 protected:
  // Children are created in list order, so a test can make the hierarchy order differ from the
  // name order.
  SceneObject* Root(const std::vector<std::pair<std::string, Vec3>>& points) {
    SceneObject* root = SceneObject::Create("ParabolaRoot");
    for (auto& [name, at] : points) SceneObject::Create(name, root)->transform().SetPosition(at);
    return root;
  }
  static void ExpectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
  }
};

TEST_F(FlightPathTest, PointsTenApartFlyInHalfASecondAtTheKickSpeeds) {
  // Hierarchy order differs from name order on purpose.
  SceneObject* root = Root({{"StartPoint", {10, 0.05f, 0}}, {"MidPoint", {5, 3, 0}}, {"EndPoint", {0, 0.05f, 0}}});
  Fly fly(root);
  ASSERT_TRUE(fly.valid());
  ASSERT_EQ(fly.Points.size(), 3u);
  EXPECT_EQ(fly.Points[0]->name(), "EndPoint");
  EXPECT_EQ(fly.Points[1]->name(), "MidPoint");
  EXPECT_EQ(fly.Points[2]->name(), "StartPoint");

  // Each half runs 5 m across and 2.95 m up (3 - 0.05), a chord of about 5.806 m. At 24 m/s the
  // two take 11.611 / 24 = 0.4838 s.
  const float chords = 2 * std::sqrt(25.0f + 2.95f * 2.95f);  // 11.611
  struct Case {
    float speed, seconds;
  };
  // Speeds of 0 and -3 must act like 1 m/s, so the duration equals the chord length instead of
  // being infinite or negative.
  for (Case c : {Case{24, 0.4838f}, Case{28, 0.4147f}, Case{0, chords}, Case{-3, chords}}) {
    SCOPED_TRACE(c.speed);
    fly.RefreshTransforms(c.speed);
    EXPECT_NEAR(fly.GetDuration(), c.seconds, 1e-3);
  }
  // The loop above ended with speed -3, so the durations have to be refreshed before the position
  // checks.
  fly.RefreshTransforms(24);
  const float d = fly.GetDuration();
  ExpectNear(fly.GetPositionAtTime(0), {0, 0.05f, 0});
  ExpectNear(fly.GetPositionAtTime(d / 2), {5, 3, 0});  // through the middle point
  ExpectNear(fly.GetPositionAtTime(d), {10, 0.05f, 0});
  // A quarter of the way the ball is above the chord, below the top.
  const Vec3 q = fly.GetPositionAtTime(d / 4);
  // Progress along the ground is even in time, so a quarter of 10 m is 2.5. There the chord is at
  // 1.525 m and the parabola at about 2.26 m.
  EXPECT_NEAR(q.x, 2.5f, 1e-3);
  EXPECT_GT(q.y, 1.5f);
  EXPECT_LT(q.y, 3.0f);
}

TEST_F(FlightPathTest, AnEvenNumberOfPointsCannotBeBuilt) {
  engine::LogCapture log;
  Fly fly(Root({{"A", {0, 0, 0}}, {"B", {1, 1, 0}}}));
  EXPECT_FALSE(fly.valid());
  EXPECT_TRUE(log.Contains("ParabolaRoot needs odd number of points"));
  fly.RefreshTransforms(10);  // harmless
  // A path that could not be built keeps duration 0 even after a refresh.
  EXPECT_EQ(fly.GetDuration(), 0);
}

TEST_F(FlightPathTest, InactivePointsDoNotCountAndDeepOnesDo) {
  SceneObject* root = Root({{"A", {0, 0, 0}}, {"C", {2, 0, 0}}});
  // B hangs below A, two levels under the root. Counting D as well would give four points, an even
  // number, and the path would be invalid.
  SceneObject::Create("B", root->child(0))->transform().SetPosition({1, 1, 0});
  SceneObject* hidden = SceneObject::Create("D", root);
  hidden->SetActive(false);
  Fly fly(root);
  ASSERT_TRUE(fly.valid());
  ASSERT_EQ(fly.Points.size(), 3u);
  EXPECT_EQ(fly.Points[1]->name(), "B");
}

TEST_F(FlightPathTest, FivePointsMakeTwoPartsAndTheLastOneExtrapolates) {
  // Neighbouring parts share a point: P0 to P2 runs along x, then P2 to P4 along -z.
  Fly fly(Root({{"P0", {0, 0, 0}}, {"P1", {2, 2, 0}}, {"P2", {4, 0, 0}}, {"P3", {4, 1, -3}}, {"P4", {4, 0, -6}}}));
  ASSERT_TRUE(fly.valid());
  fly.RefreshTransforms(2);
  ASSERT_EQ(fly.parabolas.size(), 2u);
  const float d0 = fly.partDuration[0], d1 = fly.partDuration[1];
  EXPECT_NEAR(d0, (2 * std::sqrt(8.0f)) / 2, 1e-4);
  EXPECT_NEAR(fly.GetDuration(), d0 + d1, 1e-5);
  ExpectNear(fly.parabolas[1].A, {4, 0, 0});
  ExpectNear(fly.parabolas[1].C, {4, 0, -6});

  // Neither -1 is a valid answer, so the checks pass only if the call writes both outputs.
  int index = -1;
  float within = -1;
  fly.GetParabolaIndexAtTime(d0 * 0.5f, index, within);
  EXPECT_EQ(index, 0);
  EXPECT_NEAR(within, d0 * 0.5f, 1e-5);
  fly.GetParabolaIndexAtTime(d0 + d1 * 0.25f, index, within);
  EXPECT_EQ(index, 1);
  EXPECT_NEAR(within, d1 * 0.25f, 1e-4);
  // This is the seam, where the end of one part and the start of the next are the same point.
  ExpectNear(fly.GetPositionAtTime(d0), {4, 0, 0});
  ExpectNear(fly.GetPositionAtTime(d0 + d1 / 2), {4, 1, -3});

  // Past the end: the last part's parabola, carried on beyond its end point (and falling).
  fly.GetParabolaIndexAtTime(d0 + d1 * 1.2f, index, within);
  EXPECT_EQ(index, 1);
  const Vec3 past = fly.GetPositionAtTime(d0 + d1 * 1.2f);
  // A single parabola takes a fraction of its part, not seconds. At 1.2 that gives z = -7.2 and y
  // = 1 - 1.4 * 1.4 = -0.96.
  ExpectNear(past, fly.parabolas[1].GetPositionAtTime(1.2f));
  EXPECT_LT(past.z, -6);
  EXPECT_LT(past.y, 0);
}

TEST_F(FlightPathTest, ANearlyVerticalFlightKeepsTheFirstPointsGroundPosition) {
  // A and C are only 0.05 m apart on the ground but 4 m apart in height. Even at the end z stays
  // at A's 2, not C's 2.05.
  Fly fly(Root({{"A", {1, 0, 2}}, {"B", {1.05f, 2, 2}}, {"C", {1, 4, 2.05f}}}));
  ASSERT_TRUE(fly.valid());
  fly.RefreshTransforms(1);
  ASSERT_TRUE(fly.parabolas[0].tooClose);
  float lastY = -1;
  for (float f : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
    const Vec3 p = fly.GetPositionAtTime(f * fly.GetDuration());
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.z, 2);
    EXPECT_GT(p.y, lastY);  // it only climbs
    lastY = p.y;
  }
}

TEST_F(FlightPathTest, ParabolasThroughCoincidingXValuesStillExist) {
  using P2 = ParabolaController::Parabola2D;
  // Two points share x = 0 at different heights, which no exact parabola can pass through, so only
  // finite coefficients are required.
  const P2 straightUp(Vec2(0, 0), Vec2(0, 2), Vec2(4, 0));
  EXPECT_TRUE(std::isfinite(straightUp.a) && std::isfinite(straightUp.b) && std::isfinite(straightUp.c));
  // This one is y = 2x - x * x / 2, with its vertex E at (2, 2). Length is the distance in x
  // between the end points.
  const P2 arch(Vec2(0, 0), Vec2(2, 2), Vec2(4, 0));
  EXPECT_NEAR(arch.f(2), 2, 1e-5);
  EXPECT_NEAR(arch.E.x, 2, 1e-5);
  EXPECT_NEAR(arch.E.y, 2, 1e-5);
  EXPECT_NEAR(arch.Length, 4, 1e-6);
}

TEST_F(FlightPathTest, AFrameDrivenFlightLastsTheChordsOverTheSpeed) {
  MakeGamePlay(2);
  Pitch p = MakePitch(2);
  p.points.EndPoint->transform().SetPosition({0, 0.05f, 0});
  p.points.MidPoint->transform().SetPosition({0, 3, -5});
  p.points.StartPoint->transform().SetPosition({0, 0.05f, -10});
  // The first kick does not change the speed, so this value survives the aiming in Pass.
  p.ball.flight->Speed = 24;
  Pass(p);
  ASSERT_TRUE(StepUntil([&] { return p.ball.flight->Animation; }, 2));
  ASSERT_NEAR(p.ball.flight->parabolaFly->GetDuration(), 0.4838f, 1e-3);
  float last = 0;
  Vec3 lastPos{};
  while (p.ball.flight->Animation) {
    rt.Step(kFrame);
    // Skips a frame whose time has been set to a huge value, so both variables keep the last real
    // moment of flight.
    if (p.ball.flight->animationTime < 1e30f) {
      last = p.ball.flight->animationTime;
      lastPos = p.ball.ball->transform().position();
    }
  }
  // The last step reaches or just passes the duration and may put the ball a little beyond the
  // landing point, on the same parabola.
  EXPECT_GE(last, 0.4838f);
  EXPECT_LT(last, 0.4838f + float(kFrame) + 1e-4f);
  EXPECT_LE(lastPos.z, -10 + 1e-3f);
  // The ball covers about 20.7 m/s along the ground, so one frame of overshoot is at most about
  // 0.35 m.
  EXPECT_GT(lastPos.z, -10.5f);
}

TEST_F(FlightPathTest, WithoutAFlightPathTheBallStaysAndTheChainWaits) {
  engine::LogCapture log;
  MakeGamePlay(2);
  // The callback runs before the root is activated, so the fourth point is already there when the
  // path is built.
  Pitch p = MakePitch(2, false, [](Pitch& q) { SceneObject::Create("Extra", q.points.root); });
  EXPECT_TRUE(log.Contains("ParabolaRoot needs odd number of points"));
  EXPECT_EQ(p.ball.flight->parabolaFly, nullptr);
  const Vec3 at = p.ball.ball->transform().position();
  Pass(p);
  StepFor(1.0);
  EXPECT_TRUE(log.ContainsPart("has no flight path to follow"));
  EXPECT_EQ(p.chain->currentPlayerIndex, 0);
  EXPECT_NEAR(p.ball.ball->transform().position().z, at.z, 1e-4);
}

}  // namespace
