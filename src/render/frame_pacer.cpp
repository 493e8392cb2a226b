// Frame pacing on a deadline schedule.
#include "render/frame_pacer.hpp"

#include <chrono>
#include <thread>

namespace render {

FramePacer::FramePacer(double framesPerSecond, Clock clock, Sleep sleep)
    : period_(framesPerSecond > 0 ? 1.0 / framesPerSecond : 0), clock_(std::move(clock)), sleep_(std::move(sleep)) {
  if (!clock_)
    clock_ = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
  if (!sleep_)
    sleep_ = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
}

void FramePacer::Wait() {
  if (period_ <= 0) return;
  const double now = clock_();
  if (next_ < 0 || now >= next_ + period_) {
    // The first frame, or one that ran a whole frame late: the schedule starts from now.
    next_ = now + period_;
    return;
  }
  if (now < next_) {
    const double rest = next_ - now;
    sleep_(rest);
    slept_ += rest;
  }
  next_ += period_;
}

void FramePacer::FollowDisplay() {
  if (period_ <= 0) return;
  next_ = clock_() + period_;
}

}  // namespace render
