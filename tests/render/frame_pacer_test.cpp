// The window's frame pacing on a fake clock: frames that finish early are held to the frame rate,
// frames that already take a frame's time (a driver that waits for the display) are not slowed,
// and a late frame starts the schedule afresh instead of being followed by a burst.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/frame_pacer.hpp"

namespace {

struct FakeTime {
  double now = 100;
  render::FramePacer Pacer(double fps) {
    return render::FramePacer(fps, [this] { return now; }, [this](double s) { now += s; });
  }
};

// Runs frames whose work takes the given seconds; returns when each frame began.
std::vector<double> RunFrames(FakeTime& time, render::FramePacer& pacer, const std::vector<double>& work) {
  std::vector<double> starts;
  for (double w : work) {
    starts.push_back(time.now);
    time.now += w;
    pacer.Wait();
  }
  return starts;
}

TEST(FramePacer, HoldsQuickFramesToTheRate) {
  FakeTime time;
  render::FramePacer pacer = time.Pacer(60);
  const std::vector<double> starts = RunFrames(time, pacer, std::vector<double>(121, 0.002));
  // 120 frame intervals take two seconds: about 60 frames a second, not 500.
  EXPECT_NEAR(starts.back() - starts[1], 2.0 - 1.0 / 60, 1e-6);
  for (size_t i = 2; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], 1.0 / 60, 1e-9);
  EXPECT_GT(pacer.sleptSeconds(), 1.7);
}

TEST(FramePacer, FramesThatTakeAFrameAlreadyAreNotSlowed) {
  FakeTime time;
  render::FramePacer pacer = time.Pacer(60);
  RunFrames(time, pacer, std::vector<double>(60, 1.0 / 60 + 1e-6));  // the swap waits for the display
  EXPECT_LT(pacer.sleptSeconds(), 1e-3);
}

TEST(FramePacer, ALateFrameRestartsTheScheduleWithoutABurst) {
  FakeTime time;
  render::FramePacer pacer = time.Pacer(50);
  const std::vector<double> starts = RunFrames(time, pacer, {0.001, 0.001, 0.1, 0.001, 0.001, 0.001});
  // After the 100 ms frame the next ones are a full frame apart again, not squeezed to catch up.
  for (size_t i = 4; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], 0.02, 1e-9);
}

// A swap that waits for the display (its turns a period apart, out of step with the schedule)
// paces the frames: following it, the pacer never sleeps and no frame misses its turn.
TEST(FramePacer, FollowingADisplayThatWaitsNoFrameMissesItsTurn) {
  FakeTime time;
  render::FramePacer pacer = time.Pacer(60);
  const double period = 1.0 / 60, phase = 100.0047;
  std::vector<double> shown;
  for (int i = 0; i < 120; ++i) {
    time.now += 0.012;                                                     // drawing
    time.now = phase + std::ceil((time.now - phase) / period) * period;  // the swap waits for its turn
    shown.push_back(time.now);
    pacer.FollowDisplay();
  }
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_NEAR(shown[i] - shown[i - 1], period, 1e-6);
  EXPECT_EQ(pacer.sleptSeconds(), 0);
}

TEST(FramePacer, ARateOfZeroPacesNothing) {
  FakeTime time;
  render::FramePacer pacer = time.Pacer(0);
  RunFrames(time, pacer, std::vector<double>(10, 0.001));
  EXPECT_EQ(pacer.sleptSeconds(), 0);
  EXPECT_EQ(pacer.period(), 0);
}

}  // namespace
