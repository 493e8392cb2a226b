// Coroutine plumbing for timed routines.
#include "engine/routine.hpp"

#include <exception>
#include <stdexcept>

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

void WaitSeconds::await_suspend(Routine::Handle h) const {
  const double start = ScaledTimeForWaits();
  const double s = seconds;
  // Ten frames of 0.1 s sum to 0.9999999999999999; without the epsilon a 1 s wait would take an
  // eleventh.
  Suspend(h, [start, s] { return ScaledTimeForWaits() - start + kWaitEpsilon >= s; });
}

void WaitRealSeconds::await_suspend(Routine::Handle h) const {
  const double start = UnscaledTimeForWaits();
  const double s = seconds;
  // This clock sums capped frame times, so a long stall counts for at most kMaxFrameSeconds.
  Suspend(h, [start, s] { return UnscaledTimeForWaits() - start + kWaitEpsilon >= s; });
}

}  // namespace engine
