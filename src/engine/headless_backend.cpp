// Headless frame clock.
#include "engine/headless_backend.hpp"

#include <thread>

namespace engine {

// Returns the same step for every frame; in realtime mode it first sleeps until that frame's
// deadline.
HeadlessBackend::HeadlessBackend(double fixedDt, bool realtime, Vec2 size)
    : dt_(fixedDt > 0 ? fixedDt : 1.0 / 60.0), realtime_(realtime), size_(size) {}

double HeadlessBackend::NextFrameSeconds() {
  if (realtime_) {
    const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(dt_));
    if (!started_) {
      next_ = std::chrono::steady_clock::now();
      started_ = true;
    }
    // Deadlines advance from the previous deadline, not from now, so late wake-ups don't add up.
    next_ += step;
    std::this_thread::sleep_until(next_);
  }
  return dt_;
}

}  // namespace engine
