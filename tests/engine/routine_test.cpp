// Timed routines: waits on scaled and real time, ordering, nesting and stopping.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/time.hpp"

using namespace engine;

namespace {

// Drives coroutine routines on a bare component, frame by frame, and checks when they resume and
// when they are dropped. A test starts a routine through its host, which runs it up to its first
// wait, then steps the fixture's runtime to move the clocks on. Routines report back through
// pointers to the test's locals: timestamps, ordered strings, counters and release flags. Later
// tests end routines by deactivating, destroying or stopping their owner, and watch both the
// release flags and the runtime's routine count.
class Host : public Component {};

class RoutineTest : public ::testing::Test {
 protected:
  Host* MakeHost(const char* name = "host") { return SceneObject::Create(name)->AddComponent<Host>(); }
  // Steps frames until done() holds or the frame budget runs out; returns frames stepped.
  int StepUntil(const std::function<bool()>& done, int maxFrames = 200000) {
    // The condition is checked before each step, so 0 comes back if it already holds. Running out
    // of frames is not reported here; the caller's later assertions have to notice it.
    int n = 0;
    while (!done() && n < maxFrames) {
      rt.Step(1.0 / 60);
      ++n;
    }
    return n;
  }
  // Built before a test's body and destroyed after the body's locals, so a routine that writes
  // through pointers to those locals should have ended by the time the body returns.
  Runtime rt;
};

// Both clocks are read in the same resumption, so the two times describe one frame. Callers preset
// them to -1, which makes a value of 0 or more mean that the routine has resumed.
Routine WaitThenMark(double seconds, bool real, double* firedAt, double* firedAtReal) {
  if (real)
    co_await WaitRealSeconds(seconds);
  else
    co_await WaitSeconds(seconds);
  *firedAt = Time::time();
  *firedAtReal = Time::unscaledTime();
}

struct ScaleCase {
  const char* name;
  float scale;
  double wait;
};
// A failing case prints as its name.
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class WaitSecondsScale : public RoutineTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(WaitSecondsScale, ResumesInFirstFrameAfterScaledWait) {
  const auto [name, scale, wait] = GetParam();
  (void)name;
  Time::SetScale(scale);
  double at = -1, atReal = -1;
  MakeHost()->StartRoutine(WaitThenMark(wait, false, &at, &atReal));
  StepUntil([&] { return at >= 0; });
  // Scaled time moves by this much per frame, so it is the most a punctual wait can overshoot. At
  // half speed it is 1/120 s, and a wait of 3 has to end from 3 up to about 3.0083. The 1e-9
  // absorbs rounding from adding up many frames.
  const double scaledFrame = scale / 60.0;
  EXPECT_GE(at + 1e-9, wait);
  EXPECT_LT(at, wait + scaledFrame + 1e-9) << "resumed a frame late";
  EXPECT_NEAR(atReal, wait / scale, 1.0 / 60 + 1e-6);
}

// The last argument turns each case's name into part of the test name, so names have to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(TimeScales, WaitSecondsScale,
                         ::testing::Values(ScaleCase{"NormalSpeed", 1.0f, 3.0}, ScaleCase{"HalfSpeed", 0.5f, 3.0},
                                           ScaleCase{"ConsentDialogueSpeed", 0.001f, 0.01}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(RoutineTest, RealSecondsIgnoreTinyTimeScale) {
  Time::SetScale(0.001f);
  double at = -1, atReal = -1;
  MakeHost()->StartRoutine(WaitThenMark(1.0, true, &at, &atReal));
  const int frames = StepUntil([&] { return atReal >= 0; });
  // 60 frames of 1/60 s make exactly the one real second, so even one extra frame fails. Scaled
  // time has moved only about 0.001 by then.
  EXPECT_EQ(frames, 60);
  EXPECT_NEAR(atReal, 1.0, 1e-6);
  EXPECT_LT(at, 0.01);
}

TEST_F(RoutineTest, PauseHoldsScaledWaits) {
  Time::SetScale(0);
  double at = -1, atReal = -1;
  MakeHost()->StartRoutine(WaitThenMark(0.5, false, &at, &atReal));
  // Five real seconds at scale 0 add nothing to scaled time, so the wait still has its whole 0.5
  // left; the 0.6 run after unpausing covers it.
  rt.Run(5);
  EXPECT_LT(at, 0);
  Time::SetScale(1);
  rt.Run(0.6);
  EXPECT_GE(at + 1e-9, 0.5);
}

// The name is taken by value so that the coroutine frame owns a copy. A reference to the caller's
// temporary string would dangle after the first wait.
Routine Sequence(std::vector<std::string>* out, std::string name, int steps) {
  out->push_back(name + ".begin");
  for (int i = 0; i < steps; ++i) {
    co_await NextFrame();
    out->push_back(name + "." + std::to_string(i));
  }
}

TEST_F(RoutineTest, RunsSynchronouslyToFirstWaitThenInWaitOrder) {
  std::vector<std::string> out;
  Host* h = MakeHost();
  h->StartRoutine(Sequence(&out, "a", 2));
  h->StartRoutine(Sequence(&out, "b", 2));
  // Checked before any step: both beginnings are there because starting a routine runs its body at
  // once, up to the first co_await.
  EXPECT_EQ(out, (std::vector<std::string>{"a.begin", "b.begin"}));
  rt.Step(1.0 / 60);
  rt.Step(1.0 / 60);
  rt.Step(1.0 / 60);
  EXPECT_EQ(out, (std::vector<std::string>{"a.begin", "b.begin", "a.0", "b.0", "a.1", "b.1"}));
  EXPECT_EQ(rt.routineCount(), 0u);
}

Routine Inner(std::vector<std::string>* out) {
  out->push_back("inner.begin");
  co_await WaitSeconds(0.1);
  out->push_back("inner.end");
}

Routine Outer(std::vector<std::string>* out) {
  out->push_back("outer.begin");
  // The inner routine begins inside the outer one's start, without a frame in between, and the
  // outer one continues only after the inner has run off its end.
  co_await Inner(out);
  out->push_back("outer.after");
  co_await Inner(out);
  out->push_back("outer.end");
}

TEST_F(RoutineTest, NestedRoutineRunsToItsEnd) {
  std::vector<std::string> out;
  MakeHost()->StartRoutine(Outer(&out));
  EXPECT_EQ(out, (std::vector<std::string>{"outer.begin", "inner.begin"}));
  rt.Run(1);
  EXPECT_EQ(out, (std::vector<std::string>{"outer.begin", "inner.begin", "inner.end", "outer.after", "inner.begin",
                                           "inner.end", "outer.end"}));
}

// Something a routine holds in its locals, like a request in flight.
struct Held {
  explicit Held(bool* r) : released(r) {}
  // A copy would set the flag from its own destructor while the original was still held, making
  // the release look early.
  Held(const Held&) = delete;
  ~Held() { *released = true; }
  bool* released;
};

// The predicate is never true, so the wait cannot end by itself. The released flag can then only
// come from the coroutine frame being destroyed, and the resumed flag should stay false.
Routine HoldForever(bool* released, bool* resumed) {
  auto held = std::make_unique<Held>(released);
  co_await WaitUntil([] { return false; });
  *resumed = true;
}

// Holds nothing itself: its flag is set only if dropping the outer routine also destroys the frame
// of the one it awaits.
Routine HoldNested(bool* released, bool* resumed) { co_await HoldForever(released, resumed); }

TEST_F(RoutineTest, DeactivatingTheObjectStopsRoutinesAndReleasesLocals) {
  bool released = false, resumed = false, releasedNested = false;
  Host* h = MakeHost();
  h->StartRoutine(HoldForever(&released, &resumed));
  h->StartRoutine(HoldNested(&releasedNested, &resumed));
  rt.Step(1.0 / 60);
  EXPECT_FALSE(released);
  h->gameObject().SetActive(false);
  // No step lies between the switch-off and this check, so the release has to happen within
  // SetActive itself, not in a later frame.
  EXPECT_TRUE(released);
  EXPECT_TRUE(releasedNested);
  // Reactivating does not bring stopped routines back; the run that follows would show it if it
  // did.
  h->gameObject().SetActive(true);
  rt.Run(1);
  EXPECT_FALSE(resumed);
  EXPECT_EQ(rt.routineCount(), 0u);
}

TEST_F(RoutineTest, DisablingOnlyTheComponentKeepsRoutines) {
  double at = -1, atReal = -1;
  Host* h = MakeHost();
  h->StartRoutine(WaitThenMark(0.2, false, &at, &atReal));
  // Only the component is switched off and its object stays active, which is what decides whether
  // its routines keep running.
  h->SetEnabled(false);
  rt.Run(0.5);
  EXPECT_GE(at + 1e-9, 0.2);
}

Routine DeactivateSelf(Host* h, int* after) {
  co_await NextFrame();
  h->gameObject().SetActive(false);  // stops this very routine once it suspends
  // Still runs, because a coroutine can't be dropped in the middle of its own execution. The next
  // co_await suspends it and it ends there, which leaves the count at 1.
  ++*after;
  co_await NextFrame();
  ++*after;
}

TEST_F(RoutineTest, RoutineThatDeactivatesItsOwnObjectStopsAtItsNextWait) {
  int after = 0;
  Host* h = MakeHost();
  h->StartRoutine(DeactivateSelf(h, &after));
  rt.Run(0.5);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(rt.routineCount(), 0u);
}

TEST_F(RoutineTest, InvokeIsADelayedCallOnScaledTime) {
  Host* h = MakeHost();
  int calls = 0;
  h->Invoke([&] { ++calls; }, 0.5f);
  Host* gone = MakeHost("gone");
  // Adds 100 rather than 1 so that a call surviving its destroyed owner stands out. Its 0.1 s
  // delay falls well inside the first run of 0.45 s, which also stops short of the other call's
  // 0.5 s.
  gone->Invoke([&] { calls += 100; }, 0.1f);
  DestroyImmediate(&gone->gameObject());
  rt.Run(0.45);
  EXPECT_EQ(calls, 0);
  rt.Run(0.1);
  EXPECT_EQ(calls, 1);
}

TEST_F(RoutineTest, StartOnInactiveObjectIsRefused) {
  Host* h = MakeHost();
  h->gameObject().SetActive(false);
  bool released = false, resumed = false;
  // 0 is the answer for a refused start. The routine passed in would never finish, so had it been
  // accepted it would still show in the count.
  EXPECT_EQ(h->StartRoutine(HoldForever(&released, &resumed)), 0u);
  EXPECT_EQ(rt.routineCount(), 0u);
  h->gameObject().SetActive(true);
  rt.Run(0.1);
  EXPECT_FALSE(resumed);
}

// A predicate that ends its own routine (by destroying the owner, the owner's object or
// stopping the owner's routines) runs to its end on a whole frame: the routine's locals go
// once it has returned, and the routine never resumes.
struct PredicateStop {
  const char* name;
  std::function<void(Host*)> stop;
};
void PrintTo(const PredicateStop& c, std::ostream* os) { *os << c.name; }

class PredicateStopTest : public RoutineTest, public ::testing::WithParamInterface<PredicateStop> {};

Routine StopFromPredicate(Host* h, std::function<void(Host*)> stop, bool* released, bool* releasedInside,
                          bool* resumed) {
  Held held(released);
  int checks = 0;
  co_await WaitUntil([&] {
    // This may destroy the host at once, so h must not be used after it. The lines below touch
    // only locals of the routine, which also have to outlive the call.
    stop(h);
    ++checks;  // a local of the routine, still there
    *releasedInside = *released;
    // True by now, since checks was just raised. A plain wait would therefore resume, so the
    // routine staying stopped shows that the stop wins over a fulfilled condition.
    return checks > 0;
  });
  *resumed = true;
}

TEST_P(PredicateStopTest, TheRoutineEndsAfterThePredicateReturns) {
  bool released = false, releasedInside = false, resumed = false;
  Host* h = MakeHost();
  h->StartRoutine(StopFromPredicate(h, GetParam().stop, &released, &releasedInside, &resumed));
  rt.Step(1.0 / 60);
  rt.Step(1.0 / 60);
  EXPECT_TRUE(released);
  // Copied from the release flag inside the predicate, just after the stop; true here would mean
  // the locals were destroyed while the predicate was still using them.
  EXPECT_FALSE(releasedInside);
  EXPECT_FALSE(resumed);
  EXPECT_EQ(rt.routineCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, PredicateStopTest,
    ::testing::Values(PredicateStop{"DestroyTheObject", [](Host* h) { Destroy(&h->gameObject()); }},
                      PredicateStop{"DestroyTheObjectNow", [](Host* h) { DestroyImmediate(&h->gameObject()); }},
                      PredicateStop{"DestroyTheComponent", [](Host* h) { Destroy(h); }},
                      PredicateStop{"DestroyTheComponentNow", [](Host* h) { DestroyImmediate(h); }},
                      PredicateStop{"StopAllRoutines", [](Host* h) { h->StopAllRoutines(); }},
                      PredicateStop{"DeactivateTheObject", [](Host* h) { h->gameObject().SetActive(false); }}),
    [](const auto& p) { return std::string(p.param.name); });

// A wait of a time that is not a finite number of seconds is an error, logged, and lasts one
// frame, as does Invoke with such a delay.
struct BadWait {
  const char* name;
  double seconds;
  int kind;  // 0 WaitSeconds, 1 WaitRealSeconds, 2 Invoke
};
void PrintTo(const BadWait& c, std::ostream* os) { *os << c.name; }

class BadWaitTest : public RoutineTest, public ::testing::WithParamInterface<BadWait> {};

Routine WaitBadly(const BadWait& c, int* done) {
  if (c.kind == 0)
    co_await WaitSeconds(c.seconds);
  else
    co_await WaitRealSeconds(c.seconds);
  ++*done;
}

TEST_P(BadWaitTest, EndsInTheNextFrameWithAnError) {
  const BadWait& c = GetParam();
  // In place before the wait is started, so the error is caught whether it is logged at the start
  // or in the next frame.
  LogCapture log;
  int done = 0;
  Host* h = MakeHost();
  if (c.kind == 2)
    h->Invoke([&] { ++done; }, float(c.seconds));
  else
    h->StartRoutine(WaitBadly(c, &done));
  // Even an invalid wait does not complete on the spot; the code after it runs in the following
  // step.
  EXPECT_EQ(done, 0);
  rt.Step(1.0 / 60);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(rt.routineCount(), 0u);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
  EXPECT_TRUE(log.ContainsPart("not a finite number of seconds")) << log.lines()[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    NotFinite, BadWaitTest,
    ::testing::Values(BadWait{"SecondsNaN", std::nan(""), 0}, BadWait{"SecondsInfinity", INFINITY, 0},
                      BadWait{"RealSecondsNaN", std::nan(""), 1},
                      BadWait{"RealSecondsMinusInfinity", -INFINITY, 1}, BadWait{"InvokeNaN", std::nan(""), 2},
                      BadWait{"InvokeInfinity", INFINITY, 2}),
    [](const auto& p) { return std::string(p.param.name); });

// A switch-off that a callback undoes inside its OnDisable leaves the object active: the
// components on it and below it never stopped being where routines run, and keep theirs.
class SwitchesBackOn : public Component {
 public:
  SceneObject* target = nullptr;  // what to switch back on, once
  void OnDisable() override {
    // The target is cleared before the object is switched on, so the undo works once per
    // assignment. The test's second SetActive(false) finds it null and takes effect.
    if (SceneObject* t = std::exchange(target, nullptr)) t->SetActive(true);
  }
};

TEST_F(RoutineTest, ASwitchOffUndoneInsideOnDisableKeepsTheRoutines) {
  // The first pass switches off the object itself, the second its parent, where the object is
  // affected only through the hierarchy.
  for (bool fromParent : {false, true}) {
    SCOPED_TRACE(fromParent);
    SceneObject* parent = SceneObject::Create("parent");
    SceneObject* o = SceneObject::Create("o", parent);
    auto* undo = o->AddComponent<SwitchesBackOn>();
    Host* h = o->AddComponent<Host>();
    bool released[2] = {false, false}, resumed = false;
    undo->StartRoutine(HoldForever(&released[0], &resumed));
    h->StartRoutine(HoldForever(&released[1], &resumed));
    rt.Step(1.0 / 60);
    SceneObject* off = fromParent ? parent : o;
    undo->target = off;
    off->SetActive(false);
    EXPECT_TRUE(o->activeInHierarchy());
    EXPECT_TRUE(h->isLive());
    EXPECT_FALSE(released[0]);
    EXPECT_FALSE(released[1]);
    EXPECT_EQ(rt.routineCount(), 2u);
    // Switched off for good, they stop.
    off->SetActive(false);
    EXPECT_TRUE(released[0]);
    EXPECT_TRUE(released[1]);
    // Takes the child and both components along, so the next pass starts from an empty scene and
    // its count of 2 covers only its own routines.
    DestroyImmediate(parent);
  }
}

}  // namespace
