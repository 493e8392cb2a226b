// Coroutine plumbing for timed routines.
#include "engine/routine.hpp"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include "engine/log.hpp"

namespace engine {

// Resolution of the scaled clock's sums: far below one frame even at a tiny time scale.
static constexpr double kWaitEpsilon = 1e-9;

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  auto& p = h.promise();
  p.done = true;
  if (p.continuation) {
    auto parent = Handle::from_address(p.continuation.address());
    // Unlinked before the parent runs on, or Leaf() would still end at this finished routine.
    parent.promise().child = {};
    return p.continuation;
  }
  // With no parent, control returns to whoever called resume().
  return std::noop_coroutine();
}

// The routine then ends as done, so an awaiting parent resumes as after a normal return.
void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Error(std::string("Routine stopped by an exception: ") + e.what());
  } catch (...) {
    Log::Error("Routine stopped by an unknown exception");
  }
}

Routine::Handle Routine::Leaf() const {
  // If A awaits B and B awaits C, this yields C.
  Handle h = handle_;
  while (h && h.promise().child) h = h.promise().child;
  return h;
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
  parent.promise().ready = nullptr;
  parent.promise().child = handle_;
  handle_.promise().continuation = parent;
  return handle_;  // start the nested routine now
}

// A wait that could never end (or ends at once for a reason nobody meant) is a mistake in the
// caller: it is said so, and the wait lasts until the next frame.
static bool FiniteWait(const char* what, double seconds) {
  if (std::isfinite(seconds)) return true;
  Log::Error(std::string(what) + "(" + std::to_string(seconds) +
             "): not a finite number of seconds; the wait lasts until the next frame");
  return false;
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
  const double start = ScaledTimeForWaits();
  const double s = FiniteWait("WaitSeconds", seconds) ? seconds : 0;
  Suspend(h, [start, s] { return ScaledTimeForWaits() - start + kWaitEpsilon >= s; });
}

void WaitRealSeconds::await_suspend(Routine::Handle h) const {
  const double start = UnscaledTimeForWaits();
  const double s = FiniteWait("WaitRealSeconds", seconds) ? seconds : 0;
  Suspend(h, [start, s] { return UnscaledTimeForWaits() - start + kWaitEpsilon >= s; });
}

}  // namespace engine
