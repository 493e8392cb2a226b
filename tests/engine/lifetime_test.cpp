// Object lifetime under hostile callbacks: destroys asked from teardown and scene unloads,
// re-entrant immediate destroys, objects hung on dying ones, components made live in a fixed
// step, background loads that lose their slot, and clocks fed nonsense.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/lifetime.hpp"
#include "engine/physics.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_loader.hpp"
#include "engine/time.hpp"
#include "param_names.hpp"

using namespace engine;

namespace {

// Callbacks received, per component name.
struct Counts {
  int awake = 0, enable = 0, start = 0, update = 0, fixed = 0, disable = 0, destroy = 0;
};
std::map<std::string, Counts>* g_counts = nullptr;

// Counts its callbacks and runs optional hooks from OnDisable / OnDestroy / FixedUpdate.
class Probe : public Component {
 public:
  explicit Probe(std::string name) : name_(std::move(name)) {}
  std::function<void(Probe&)> onDisable, onDestroy, onFixed;
  void Awake() override { ++C().awake; }
  void OnEnable() override { ++C().enable; }
  void Start() override { ++C().start; }
  void Update() override { ++C().update; }
  void FixedUpdate() override {
    ++C().fixed;
    if (onFixed) onFixed(*this);
  }
  void OnDisable() override {
    ++C().disable;
    if (onDisable) onDisable(*this);
  }
  void OnDestroy() override {
    ++C().destroy;
    if (onDestroy) onDestroy(*this);
  }

 private:
  Counts& C() {
    static Counts afterTheTest;  // the runtime's own teardown outlives the fixture's map
    return g_counts ? (*g_counts)[name_] : afterTheTest;
  }
  std::string name_;
};

class LifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override { g_counts = &counts; }
  void TearDown() override { g_counts = nullptr; }
  void Frame() { rt.Step(1.0 / 60); }
  Probe* Make(const std::string& name, SceneObject* parent = nullptr) {
    return SceneObject::Create(name, parent)->AddComponent<Probe>(name);
  }
  // Every component the runtime still lists is one that has not been torn down.
  void ExpectRegistryHoldsNoDeadComponent() {
    for (Component* c : AllComponents()) EXPECT_TRUE(c->alive());
  }

  std::map<std::string, Counts> counts;
  Runtime rt;
};

}  // namespace

// ---- destroys asked during a scene unload ----

TEST_F(LifetimeTest, DestroysAskedWhileASceneUnloadsAreHonouredOrDropped) {
  SceneLoader::Register("First", [this] {
    Probe* a = Make("a");
    Probe* b = Make("b");
    Ref<SceneObject> other(&b->gameObject());
    // Asks for its own object, an object of the same scene and one kept across scenes.
    a->onDisable = [](Probe& self) { Destroy(&self.gameObject()); };
    a->onDestroy = [other](Probe&) {
      Destroy(other.get());
      Destroy(SceneObject::Find("kept"));
    };
  });
  SceneLoader::Register("Second", [] {});
  Probe* kept = Make("kept");
  kept->gameObject().KeepAcrossScenes();
  Ref<Probe> keptRef(kept);

  SceneLoader::Load("First");
  Frame();
  SceneLoader::Load("Second");
  Frame();
  EXPECT_FALSE(keptRef) << "a request for an object outside the unloaded scene is honoured in that frame";
  EXPECT_EQ(rt.lifetime().pendingCount(), 0u) << "nothing is left waiting on a freed object";
  for (int i = 0; i < 3; ++i) Frame();  // end-of-frame passes read nothing freed (the sanitizers watch)
  EXPECT_EQ(counts["a"].destroy, 1);
  EXPECT_EQ(counts["b"].destroy, 1);
  EXPECT_EQ(counts["kept"].destroy, 1);
  ExpectRegistryHoldsNoDeadComponent();
}

TEST_F(LifetimeTest, ObjectsHungOnADyingObjectGoWithIt) {
  Probe* root = Make("root");
  // Each teardown hangs a new child with a component on the dying object.
  root->onDestroy = [this](Probe& self) { Make("late", &self.gameObject()); };
  Ref<SceneObject> rootRef(&root->gameObject());
  Frame();
  DestroyImmediate(&root->gameObject());
  EXPECT_FALSE(rootRef);
  Frame();
  ExpectRegistryHoldsNoDeadComponent();
  EXPECT_EQ(SceneObject::FindComponent<Probe>(), nullptr);
  EXPECT_EQ(counts["late"].destroy, counts["late"].awake) << "what woke up was destroyed with its callbacks";
}

// An object made under a parent that is going is going from the start: it gets none of the four
// callbacks, whether the parent's teardown made it or code made it between Destroy() and the
// end of the frame, and it leaves with the parent.
TEST_F(LifetimeTest, AnObjectMadeUnderADyingParentGetsNoCallbacks) {
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    counts.clear();
    Probe* root = Make("root");
    Ref<SceneObject> late;
    root->onDestroy = [this, &late](Probe& self) { late = &Make("late", &self.gameObject())->gameObject(); };
    Frame();
    if (way == 0) {
      DestroyImmediate(&root->gameObject());
    } else if (way == 1) {
      Destroy(&root->gameObject());
      Frame();
    } else {
      root->onDestroy = nullptr;
      Destroy(&root->gameObject());
      late = &Make("late", &root->gameObject())->gameObject();
      EXPECT_TRUE(late->destroying());
      EXPECT_EQ(late->GetComponent<Probe>(), nullptr);
      Frame();
    }
    EXPECT_FALSE(late);
    const Counts& c = counts["late"];
    EXPECT_EQ(c.awake + c.enable + c.start + c.disable + c.destroy, 0);
    EXPECT_EQ(counts["root"].destroy, 1);
    Frame();
    ExpectRegistryHoldsNoDeadComponent();
  }
}

// ---- re-entrant immediate destroys ----

namespace {

struct Reentry {
  const char* name;
  // Sets up the hooks on the two probes (b is a child of a when `nested`) and returns what
  // the test then destroys at once.
  std::function<Object*(Probe& a, Probe& b)> arrange;
  bool nested;
};
// A failing case prints as its name.
void PrintTo(const Reentry& c, std::ostream* os) { *os << c.name; }

class ReentrantDestroyTest : public LifetimeTest, public ::testing::WithParamInterface<Reentry> {};

const Reentry kReentries[] = {
    {"OwnObjectFromOnDisable",
     [](Probe& a, Probe&) {
       a.onDisable = [](Probe& self) { DestroyImmediate(&self.gameObject()); };
       return &a.gameObject();
     },
     false},
    {"OwnObjectFromOnDestroy",
     [](Probe& a, Probe&) {
       a.onDestroy = [](Probe& self) { DestroyImmediate(&self.gameObject()); };
       return &a.gameObject();
     },
     false},
    {"ItselfFromOnDisable",
     [](Probe& a, Probe&) {
       a.onDisable = [](Probe& self) { DestroyImmediate(&self); };
       return static_cast<Object*>(&a);
     },
     false},
    {"ItsObjectWhileOnlyTheComponentDies",
     [](Probe& a, Probe&) {
       a.onDestroy = [](Probe& self) { DestroyImmediate(&self.gameObject()); };
       return static_cast<Object*>(&a);
     },
     false},
    {"ParentFromChildOnDestroy",
     [](Probe& a, Probe& b) {
       b.onDestroy = [&a](Probe&) { DestroyImmediate(&a.gameObject()); };
       return &b.gameObject();
     },
     true},
    {"ParentFromChildWhileTheParentDies",
     [](Probe& a, Probe& b) {
       b.onDisable = [&a](Probe&) { DestroyImmediate(&a.gameObject()); };
       return &a.gameObject();
     },
     true},
    {"TwoObjectsDestroyingEachOther",
     [](Probe& a, Probe& b) {
       Ref<SceneObject> ao(&a.gameObject()), bo(&b.gameObject());
       a.onDestroy = [bo](Probe&) { DestroyImmediate(bo.get()); };
       b.onDestroy = [ao](Probe&) { DestroyImmediate(ao.get()); };
       return &a.gameObject();
     },
     false},
    {"DeferredAndImmediateTogether",
     [](Probe& a, Probe&) {
       Destroy(&a.gameObject());
       a.onDisable = [](Probe& self) {
         Destroy(&self.gameObject());
         DestroyImmediate(&self);
       };
       return &a.gameObject();
     },
     false},
};

}  // namespace

TEST_P(ReentrantDestroyTest, EveryComponentGetsOneOnDisableAndOneOnDestroy) {
  const Reentry& r = GetParam();
  Probe* a = Make("a");
  Probe* b = Make("b", r.nested ? &a->gameObject() : nullptr);
  Ref<SceneObject> ao(&a->gameObject()), bo(&b->gameObject());
  Frame();
  Object* target = r.arrange(*a, *b);
  DestroyImmediate(target);
  Frame();
  Frame();
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    EXPECT_LE(counts[name].disable, 1);
    EXPECT_LE(counts[name].destroy, 1);
    EXPECT_EQ(counts[name].disable, counts[name].destroy) << "a live component that dies gets both, once";
  }
  EXPECT_EQ(counts["a"].destroy, 1);
  ExpectRegistryHoldsNoDeadComponent();
}

INSTANTIATE_TEST_SUITE_P(Callbacks, ReentrantDestroyTest, ::testing::ValuesIn(kReentries),
                         testnames::ByName());

// ---- look-ups skip what is waiting to be destroyed ----

// Object-local look-ups follow the same rule as Find and the subtree look-ups: from Destroy()
// on, the object's components (and those below it) are not found, before the frame ends as in
// the teardown's own callbacks.
TEST_F(LifetimeTest, EveryLookUpSkipsAnObjectWaitingToBeDestroyed) {
  Probe* parent = Make("parent");
  Probe* child = Make("child", &parent->gameObject());
  SceneObject& p = parent->gameObject();
  SceneObject& c = child->gameObject();
  std::vector<std::string> seenInTeardown;
  child->onDestroy = [&](Probe& self) {
    if (self.GetComponent<Probe>()) seenInTeardown.push_back("GetComponent");
    if (self.gameObject().GetComponentInParent<Probe>()) seenInTeardown.push_back("GetComponentInParent");
  };
  Frame();
  Destroy(&p);
  EXPECT_EQ(p.GetComponent<Probe>(), nullptr);
  EXPECT_TRUE(p.GetComponents<Probe>().empty());
  EXPECT_EQ(c.GetComponent<Probe>(), nullptr);
  EXPECT_EQ(c.GetComponentInParent<Probe>(), nullptr);
  EXPECT_EQ(p.GetComponentInChildren<Probe>(true), nullptr);
  EXPECT_TRUE(p.GetComponentsInChildren<Probe>(true).empty());
  EXPECT_TRUE(p.GetComponentsInSubtree<Probe>(true).empty());
  EXPECT_EQ(p.FindChild("child"), nullptr);
  EXPECT_EQ(SceneObject::Find("parent"), nullptr);
  EXPECT_EQ(SceneObject::Find("child"), nullptr);
  EXPECT_EQ(SceneObject::FindComponent<Probe>(), nullptr);
  Frame();
  EXPECT_TRUE(seenInTeardown.empty()) << seenInTeardown.front();

  // A component destroyed on its own: its object's other components are still found.
  Probe* a = Make("a");
  SceneObject& o = a->gameObject();
  Probe* b = o.AddComponent<Probe>("b");
  Destroy(a);
  EXPECT_EQ(o.GetComponent<Probe>(), b);
  EXPECT_EQ(o.GetComponentInChildren<Probe>(), b);
  EXPECT_EQ(SceneObject::FindComponent<Probe>(), b);
}

TEST_F(LifetimeTest, FindComponentSkipsObjectsWaitingToBeDestroyed) {
  Probe* p = Make("target");
  Frame();
  Destroy(&p->gameObject());
  EXPECT_EQ(SceneObject::Find("target"), nullptr);
  EXPECT_EQ(SceneObject::FindComponent<Probe>(), nullptr);
  EXPECT_TRUE(SceneObject::FindComponents<Probe>().empty());
  Probe* q = Make("other");
  Destroy(q);
  EXPECT_EQ(SceneObject::FindComponent<Probe>(), nullptr) << "a component waiting alone is skipped too";
}

// ---- components that become live inside a frame ----

TEST_F(LifetimeTest, ComponentAddedOrEnabledInAFixedStepStartsInTheNextFrame) {
  Probe* host = Make("host");
  Probe* sleeper = Make("sleeper");
  sleeper->SetEnabled(false);
  Frame();
  bool once = false;
  host->onFixed = [&](Probe& self) {
    if (once) return;
    once = true;
    self.gameObject().AddComponent<Probe>("added");
    sleeper->SetEnabled(true);
  };
  rt.Step(Runtime::kFixedStep);  // exactly one fixed step in this frame
  ASSERT_TRUE(once);
  for (const char* name : {"added", "sleeper"}) {
    SCOPED_TRACE(name);
    EXPECT_GE(counts[name].enable, 1);
    EXPECT_EQ(counts[name].start, 0) << "no Start in the frame it became live";
    EXPECT_EQ(counts[name].update, 0);
  }
  Frame();
  for (const char* name : {"added", "sleeper"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(counts[name].start, 1);
    EXPECT_EQ(counts[name].update, 1);
  }
}

namespace {
// Adds a probe to its object when something enters its trigger.
struct AddOnEnter : Component {
  bool added = false;
  void OnTriggerEnter(Collider&) override {
    if (added) return;
    added = true;
    gameObject().AddComponent<Probe>("fromPhysics");
  }
};
}  // namespace

TEST_F(LifetimeTest, ComponentAddedInAPhysicsCallbackStartsInTheNextFrame) {
  SceneObject* zone = SceneObject::Create("zone");
  zone->AddComponent<BoxCollider>(Vec3(2, 2, 2))->isTrigger = true;
  auto* adder = zone->AddComponent<AddOnEnter>();
  SceneObject* ball = SceneObject::Create("ball");
  ball->transform().SetLocalPosition({0, 5, 0});
  ball->AddComponent<PhysicsBody>()->isKinematic = true;
  ball->AddComponent<SphereCollider>(0.2f);
  Frame();
  ball->transform().SetLocalPosition({0, 0, 0});
  rt.Step(Runtime::kFixedStep);
  ASSERT_TRUE(adder->added);
  EXPECT_EQ(counts["fromPhysics"].start, 0);
  EXPECT_EQ(counts["fromPhysics"].update, 0);
  Frame();
  EXPECT_EQ(counts["fromPhysics"].start, 1);
  EXPECT_EQ(counts["fromPhysics"].update, 1);
}

// ---- background loads always end ----

TEST_F(LifetimeTest, TwoBackgroundLoadsAtOnceBothEnd) {
  SceneLoader::Register("One", [] { SceneObject::Create("OneRoot"); });
  SceneLoader::Register("Two", [] { SceneObject::Create("TwoRoot"); });
  // Both reach their activation in the same frame and ask for the one pending slot.
  auto first = SceneLoader::LoadAsync("One");
  auto second = SceneLoader::LoadAsync("Two");
  for (int i = 0; i < 30 && !(first->isDone() && second->isDone()); ++i) Frame();
  EXPECT_TRUE(first->isDone());
  EXPECT_TRUE(second->isDone());
  EXPECT_FLOAT_EQ(first->progress(), 1.0f);
}

TEST_F(LifetimeTest, ALoadThatReplacesAnotherAnswersItsOperation) {
  SceneLoader::Register("One", [] { SceneObject::Create("OneRoot"); });
  SceneLoader::Register("Two", [] { SceneObject::Create("TwoRoot"); });
  auto op = SceneLoader::LoadAsync("One");
  // Run until the operation has queued its scene for this frame's end, then replace it.
  for (int i = 0; i < 30 && op->progress() < 0.9f; ++i) Frame();
  SceneLoader::Load("Two");
  Frame();
  EXPECT_TRUE(op->isDone());
  EXPECT_NE(SceneObject::Find("TwoRoot"), nullptr) << "the later request wins";
}

// ---- the clock ----

namespace {
struct ClockCase {
  const char* name;
  float scale;
  double frame;
};
// A failing case prints as its name.
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }
class ClockTest : public LifetimeTest, public ::testing::WithParamInterface<ClockCase> {};
const ClockCase kClocks[] = {
    {"InfiniteScale", std::numeric_limits<float>::infinity(), 1.0 / 60},
    {"HugeScale", 1e30f, 1.0 / 60},
    {"NaNScale", std::numeric_limits<float>::quiet_NaN(), 1.0 / 60},
    {"NaNFrame", 1.0f, std::numeric_limits<double>::quiet_NaN()},
    {"InfiniteFrame", 1.0f, std::numeric_limits<double>::infinity()},
    {"NegativeFrame", 1.0f, -5.0},
};
}  // namespace

TEST_P(ClockTest, FramesStayBoundedAndClocksFinite) {
  const ClockCase& c = GetParam();
  Probe* p = Make("p");
  Frame();
  rt.timeScale = c.scale;
  for (int i = 0; i < 3; ++i) rt.Step(c.frame);
  EXPECT_LE(counts["p"].fixed, 3 * Runtime::kMaxFixedStepsPerFrame) << "fixed steps are bounded per frame";
  EXPECT_TRUE(std::isfinite(rt.time()));
  EXPECT_TRUE(std::isfinite(rt.unscaledTime()));
  EXPECT_TRUE(std::isfinite(Time::delta()));
  EXPECT_TRUE(std::isfinite(Time::scale()));
  // The clock still runs normally afterwards.
  Time::SetScale(1.0f);
  const double before = rt.time();
  Frame();
  EXPECT_NEAR(rt.time() - before, 1.0 / 60, 1e-6);
  (void)p;
}

INSTANTIATE_TEST_SUITE_P(Nonsense, ClockTest, ::testing::ValuesIn(kClocks),
                         testnames::ByName());

namespace {
// The scaled time the last fixed step and the last update saw.
class ClockReader : public Component {
 public:
  double fixedAt = 0, updateAt = 0, movedInUpdates = 0;
  void FixedUpdate() override { fixedAt = Time::time(); }
  void Update() override {
    updateAt = Time::time();
    movedInUpdates += Time::delta();
  }
};
}  // namespace

TEST_F(LifetimeTest, AfterAStretchAtAHugeScaleTheFixedAndFrameClocksStillAgree) {
  auto* reader = SceneObject::Create("reader")->AddComponent<ClockReader>();
  Frame();
  rt.timeScale = 100;
  for (int i = 0; i < 30; ++i) rt.Step(Runtime::kMaxFrameSeconds);  // far more than 64 steps a frame
  // The frame's delta is what the game really advanced, as the physics did.
  EXPECT_NEAR(reader->movedInUpdates, reader->updateAt, 1e-6);
  rt.timeScale = 1;
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_NEAR(reader->updateAt - reader->fixedAt, 0, Runtime::kFixedStep + 1e-9)
      << "the fixed clock lags the frame clock by at most one step";
}

TEST_F(LifetimeTest, SetScaleIgnoresNotANumberAndCapsInfinity) {
  Time::SetScale(0.5f);
  Time::SetScale(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(Time::scale(), 0.5f);
  Time::SetScale(std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(Time::scale(), Runtime::kMaxTimeScale);
  Time::SetScale(-3);
  EXPECT_FLOAT_EQ(Time::scale(), 0.0f);
}
