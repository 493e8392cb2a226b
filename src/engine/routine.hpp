// Timed routines as C++20 coroutines. A routine runs synchronously from StartRoutine up to its
// first wait; the runtime resumes it in the routine phase of the first frame its wait is over.
//
// Promises: every wait lasts at least until the next frame; routines whose waits end in the
// same frame resume in the order they started waiting. Destroying a Routine destroys its frame
// and every nested routine it awaits, so locals (a web request in flight) are released.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace engine {

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    std::function<bool()> ready;  // the current wait; empty while awaiting a nested routine
    uint64_t waitFrame = 0;       // frame in which the current wait began
    Handle child;                 // nested routine being awaited
    std::coroutine_handle<> continuation;  // parent to resume when this one ends
    bool done = false;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.promise().done; }
  Handle handle() const { return handle_; }
  // The innermost routine of the await chain: the one whose wait decides when to resume.
  Handle Leaf() const;
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

  // Awaiting a routine runs it as a nested routine to its end.
  bool await_ready() const noexcept { return done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume() const noexcept {}

 private:
  Handle handle_;
};

// Current frame number, for wait bookkeeping; defined by the runtime.
uint64_t CurrentFrameForWaits();
double ScaledTimeForWaits();
double UnscaledTimeForWaits();

// Base of the polled waits: resumes once ready() holds, from the next frame on.
struct PolledWait {
  bool await_ready() const noexcept { return false; }
  void await_resume() const noexcept {}
  void Suspend(Routine::Handle h, std::function<bool()> ready) const {
    h.promise().ready = std::move(ready);
    h.promise().waitFrame = CurrentFrameForWaits();
  }
};

// Waits s seconds of scaled game time (time scale stretches it; a pause holds it). A wait of
// no time or less lasts until the next frame; so does one that is not a finite number (NaN or
// an infinity), which is also logged as an error, as it could otherwise never end.
// WaitRealSeconds and Component::Invoke treat such times the same way.
struct WaitSeconds : PolledWait {
  explicit WaitSeconds(double s) : seconds(s) {}
  double seconds;
  void await_suspend(Routine::Handle h) const;
};

// Waits s seconds of unscaled (real) time.
struct WaitRealSeconds : PolledWait {
  explicit WaitRealSeconds(double s) : seconds(s) {}
  double seconds;
  void await_suspend(Routine::Handle h) const;
};

// Waits for the next frame's routine phase.
struct NextFrame : PolledWait {
  void await_suspend(Routine::Handle h) const {
    Suspend(h, [] { return true; });
  }
};

// Waits until the predicate holds; checked once per frame from the next frame on.
struct WaitUntil : PolledWait {
  explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
  std::function<bool()> predicate;
  void await_suspend(Routine::Handle h) const { Suspend(h, predicate); }
};

}  // namespace engine
