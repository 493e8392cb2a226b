// Keeps a window's frames from running faster than the display shows them. Where the driver
// waits for the display (vsync) the swap already paces the frames and the pacer hardly sleeps;
// where it does not (a virtual display, a driver that ignores the swap interval), the pacer
// sleeps out the rest of each frame's time. A frame that ran late starts the schedule afresh,
// so a slow frame is not followed by a burst of fast ones.
#pragma once

#include <functional>

namespace render {

class FramePacer {
 public:
  using Clock = std::function<double()>;       // seconds, steadily rising
  using Sleep = std::function<void(double)>;   // sleeps about that many seconds

  // `framesPerSecond` <= 0 paces nothing. Without a clock and a sleep, the steady clock and the
  // thread's sleep are used.
  explicit FramePacer(double framesPerSecond, Clock clock = {}, Sleep sleep = {});

  // Call once per frame, after the frame is shown: sleeps until the next frame's start time.
  void Wait();
  // Instead of Wait(), after a swap that waited for the display itself: the display paces the
  // frames, and the schedule follows it from now (no sleep), so it never sleeps out of step
  // with the display and makes the next frame miss its turn.
  void FollowDisplay();
  double period() const { return period_; }  // seconds per frame; 0 when not pacing
  double sleptSeconds() const { return slept_; }  // total time slept so far

 private:
  double period_;
  Clock clock_;
  Sleep sleep_;
  double next_ = -1;  // start time of the next frame; < 0 before the first
  double slept_ = 0;
};

}  // namespace render
