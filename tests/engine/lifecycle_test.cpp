// Component lifecycle order, activation, destruction and the per-frame phases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "engine/runtime.hpp"

using namespace engine;

namespace {

// Steps a runtime frame by frame and compares the callbacks its components receive with exact
// lists. Recorder components write through this pointer into the fixture's list, which is
// connected before each test body and cut off after it. A typical test builds objects, clears the
// list to drop the start-up lines, acts, steps and compares the whole list, so an extra, missing
// or swapped callback fails. Other tests count calls instead, and the last ones check transforms
// and Euler angles against values worked out separately with glm.
std::vector<std::string>* g_log = nullptr;

// Records every callback as "<name>.<callback>".
class Recorder : public Component {
 public:
  explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }

 protected:
  // Silent without a list: callbacks that arrive after TearDown, such as those from the runtime's
  // own teardown, are dropped.
  void Note(const char* what) {
    if (g_log) g_log->push_back(tag_ + "." + what);
  }
  std::string tag_;
};

// The singleton rule: a later duplicate destroys its own object in Awake.
class Singleton : public Recorder {
 public:
  using Recorder::Recorder;
  // Static, so it outlives each test; SetUp resets it so that no test starts with the instance of
  // an earlier one.
  static inline Ref<Singleton> Instance;
  void Awake() override {
    // Called first so that a duplicate's Awake is still logged before it asks for its own end.
    Recorder::Awake();
    if (Instance) {
      // Only a request: the object lives until the end of the frame. Returning at once keeps
      // Instance on the first one.
      Destroy(&gameObject());
      return;
    }
    Instance = this;
  }
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log;
    Singleton::Instance.Reset();
  }
  void TearDown() override { g_log = nullptr; }
  void Frame() { rt.Step(1.0 / 60); }

  // Declared before log and therefore destroyed after it. Callbacks from the runtime's destructor
  // would find the list gone, which is why TearDown clears g_log first.
  Runtime rt;
  std::vector<std::string> log;
};

using Lines = std::vector<std::string>;

TEST_F(LifecycleTest, AwakeEnableNowStartAndUpdateNextFrame) {
  auto* o = SceneObject::Create("o");
  o->AddComponent<Recorder>("a");
  o->AddComponent<Recorder>("b");
  // No frame has run yet: on an active object, AddComponent itself calls Awake and OnEnable,
  // finishing a before b is added.
  EXPECT_EQ(log, (Lines{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
  log.clear();
  Frame();
  // Each phase runs over all components before the next begins: both get Start before either gets
  // Update.
  EXPECT_EQ(log, (Lines{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectAwakesOnFirstActivationParentsFirst) {
  auto* parent = SceneObject::Create("parent");
  parent->SetActive(false);
  // The child's own flag stays on; it is inactive only because its parent is.
  auto* child = SceneObject::Create("child", parent);
  parent->AddComponent<Recorder>("p");
  child->AddComponent<Recorder>("c");
  EXPECT_TRUE(log.empty());
  Frame();
  EXPECT_TRUE(log.empty()) << "inactive objects receive nothing";
  parent->SetActive(true);
  EXPECT_EQ(log, (Lines{"p.Awake", "p.OnEnable", "c.Awake", "c.OnEnable"}));
}

TEST_F(LifecycleTest, DeactivateAndReactivate) {
  auto* parent = SceneObject::Create("parent");
  auto* child = SceneObject::Create("child", parent);
  parent->AddComponent<Recorder>("p");
  child->AddComponent<Recorder>("c");
  Frame();
  log.clear();
  parent->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  // Only the effective state follows the parent. The child's own flag is untouched, which is why
  // it comes back without being switched on itself.
  EXPECT_TRUE(child->activeSelf());
  Frame();
  parent->SetActive(true);
  Frame();
  // No second Awake or Start.
  EXPECT_EQ(log, (Lines{"p.OnDisable", "c.OnDisable", "p.OnEnable", "c.OnEnable", "p.Update", "c.Update",
                        "p.LateUpdate", "c.LateUpdate"}));
}

TEST_F(LifecycleTest, DisabledComponentAwakesButIsNotLive) {
  auto* o = SceneObject::Create("o");
  // Switched off before the component is added; on an active object AddComponent would call
  // OnEnable before SetEnabled(false) could run.
  o->SetActive(false);
  auto* r = o->AddComponent<Recorder>("r");
  r->SetEnabled(false);
  o->SetActive(true);
  Frame();
  // Awake needs only an active object, while OnEnable, Start and the updates also wait for the
  // component to be enabled.
  EXPECT_EQ(log, (Lines{"r.Awake"}));
  r->SetEnabled(true);
  Frame();
  EXPECT_EQ(log, (Lines{"r.Awake", "r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
}

TEST_F(LifecycleTest, DuplicateThatDestroysItselfInAwakeGetsNothingMore) {
  auto* first = SceneObject::Create("first");
  first->AddComponent<Singleton>("s1");
  auto* second = SceneObject::Create("second");
  second->AddComponent<Singleton>("s2");
  // Added to an object already waiting to be destroyed, so it never wakes and has no line in the
  // expected list.
  second->AddComponent<Recorder>("s2other");
  Frame();
  Frame();
  EXPECT_EQ(Singleton::Instance.get(), first->GetComponent<Singleton>());
  // s2 gets OnDestroy after the first frame's LateUpdate, when waiting destroys are carried out.
  // It has no OnDisable because it was never enabled.
  EXPECT_EQ(log, (Lines{"s1.Awake", "s1.OnEnable", "s2.Awake", "s1.Start", "s1.Update", "s1.LateUpdate",
                        "s2.OnDestroy", "s1.Update", "s1.LateUpdate"}));
  EXPECT_EQ(SceneObject::Find("second"), nullptr);
}

TEST_F(LifecycleTest, DestroyTearsDownChildrenFirstAtEndOfFrame) {
  auto* parent = SceneObject::Create("parent");
  auto* child = SceneObject::Create("child", parent);
  parent->AddComponent<Recorder>("p");
  child->AddComponent<Recorder>("c");
  Ref<SceneObject> childRef(child);
  Frame();
  log.clear();
  Destroy(parent);
  EXPECT_TRUE(childRef) << "destroy waits for the end of the frame";
  Frame();
  // No Update appears although a whole frame ran: from Destroy() on, the object and its children
  // are skipped. The child is finished completely before its parent begins.
  EXPECT_EQ(log, (Lines{"c.OnDisable", "c.OnDestroy", "p.OnDisable", "p.OnDestroy"}));
  EXPECT_FALSE(childRef);
}

// Destroys a victim from its own Update; the victim comes later in the update order.
class Killer : public Component {
 public:
  Ref<SceneObject> victim;
  bool immediate = false;
  void Update() override {
    // Empty before the test sets a victim, and empty again once the victim is gone, so later
    // frames do nothing.
    if (!victim) return;
    if (immediate)
      DestroyImmediate(victim.get());
    else
      Destroy(victim.get());
  }
};

class DestroyDuringUpdate : public LifecycleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DestroyDuringUpdate, VictimReceivesNothingMore) {
  // Created before the victim so that its Update comes first; the victim's own Update in that same
  // frame must then be skipped.
  auto* k = SceneObject::Create("killer")->AddComponent<Killer>();
  auto* v = SceneObject::Create("victim");
  v->AddComponent<Recorder>("v");
  Frame();
  log.clear();
  k->victim = v;
  k->immediate = GetParam();
  Frame();
  // A second frame would show a callback that arrives late or a teardown that runs twice.
  Frame();
  // The same two lines are expected for both kinds of destroy; only the moment they arrive
  // differs.
  EXPECT_EQ(log, (Lines{"v.OnDisable", "v.OnDestroy"}));
}

INSTANTIATE_TEST_SUITE_P(DeferredAndImmediate, DestroyDuringUpdate, ::testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "Immediate" : "Deferred"); });

// Adds a component to its object from Update.
class Spawner : public Component {
 public:
  bool done = false;
  void Update() override {
    // Without this guard every frame would add another Recorder.
    if (done) return;
    done = true;
    gameObject().AddComponent<Recorder>("late");
  }
};

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
  SceneObject::Create("o")->AddComponent<Spawner>();
  Frame();
  // Awake and OnEnable come at once, inside the running Update, but the new component gets neither
  // Start nor LateUpdate in that frame.
  EXPECT_EQ(log, (Lines{"late.Awake", "late.OnEnable"}));
  log.clear();
  Frame();
  EXPECT_EQ(log, (Lines{"late.Start", "late.Update", "late.LateUpdate"}));
}

// Overrides that call the method they override, which is Component's own empty one: directly,
// through a base that has none of its own, or from a private override.
struct Counts {
  int starts = 0, fixed = 0, updates = 0, lates = 0;
};
struct CallsComponent : Component, Counts {
  void Start() override { Component::Start(); ++starts; }
  void FixedUpdate() override { Component::FixedUpdate(); ++fixed; }
  void Update() override { Component::Update(); ++updates; }
  void LateUpdate() override { Component::LateUpdate(); ++lates; }
};
// Declares no callbacks, so PlainBase::Start() in the class below resolves to Component's.
struct PlainBase : Component, Counts {};
struct CallsPlainBase : PlainBase {
  void Start() override { PlainBase::Start(); ++starts; }
  void FixedUpdate() override { PlainBase::FixedUpdate(); ++fixed; }
  void Update() override { PlainBase::Update(); ++updates; }
  void LateUpdate() override { PlainBase::LateUpdate(); ++lates; }
};
// Private overrides are still reached by virtual calls made through Component, because access is
// checked against the type the call is made through.
class CallsPrivately : public Component, public Counts {
  void Update() override { Component::Update(); ++updates; }
  void LateUpdate() override { Component::LateUpdate(); ++lates; }
};

TEST_F(LifecycleTest, AnOverrideThatCallsTheBaseCallbackKeepsBeingCalled) {
  auto* o = SceneObject::Create("o");
  std::vector<Counts*> all{o->AddComponent<CallsComponent>(), o->AddComponent<CallsPlainBase>(),
                           o->AddComponent<CallsPrivately>()};
  for (int i = 0; i < 5; ++i) rt.Step(0.02);  // one fixed step a frame
  all.push_back(o->AddComponent<CallsComponent>());  // a later one of a type already seen
  for (int i = 0; i < 5; ++i) rt.Step(0.02);
  // In the order of the list: the first three live through all ten frames, the last one, added
  // halfway, through five.
  const int frames[] = {10, 10, 10, 5};
  for (size_t k = 0; k < all.size(); ++k) {
    SCOPED_TRACE(k);
    const bool start = k != 2, fixed = k != 2;  // CallsPrivately has neither
    EXPECT_EQ(all[k]->starts, start ? 1 : 0);
    // With one fixed step a frame this gives 9 for the first two and 4 for the late one.
    EXPECT_EQ(all[k]->fixed, fixed ? frames[k] - 1 : 0);  // the first frame's step comes before Start
    EXPECT_EQ(all[k]->updates, frames[k]);
    EXPECT_EQ(all[k]->lates, frames[k]);
  }
  // Which callbacks a type leaves to Component's own, as AddComponent works it out.
  EXPECT_EQ(Component::PlainCallbacksOf<PlainBase>(),
            Component::kPlainStart | Component::kPlainFixedUpdate | Component::kPlainUpdate | Component::kPlainLateUpdate);
  // Calling the base does not make a callback plain: all four are overridden here, so no bit is
  // set.
  EXPECT_EQ(Component::PlainCallbacksOf<CallsPlainBase>(), 0);
  // The private Update and LateUpdate must be recognised as overrides, or they would be skipped;
  // only the two callbacks the class lacks are marked.
  EXPECT_EQ(Component::PlainCallbacksOf<CallsPrivately>(), Component::kPlainStart | Component::kPlainFixedUpdate);
}

TEST_F(LifecycleTest, RefsGoStaleAndFindSkipsInactive) {
  auto* o = SceneObject::Create("target");
  o->SetTag("Player");
  auto* r = o->AddComponent<Recorder>("r");
  Ref<Recorder> ref(r);
  EXPECT_EQ(SceneObject::Find("target"), o);
  EXPECT_EQ(SceneObject::FindWithTag("Player"), o);
  EXPECT_EQ(SceneObject::FindComponent<Recorder>(), r);
  o->SetActive(false);
  EXPECT_EQ(SceneObject::Find("target"), nullptr);
  EXPECT_EQ(SceneObject::FindComponent<Recorder>(), nullptr);
  // A Ref follows the life of its target, not its activity, so it still holds here although the
  // look-ups no longer find the object.
  EXPECT_TRUE(ref);
  DestroyImmediate(o);
  EXPECT_FALSE(ref);
  EXPECT_EQ(ref.get(), nullptr);
}

TEST_F(LifecycleTest, TransformFollowsParent) {
  auto* parent = SceneObject::Create("parent");
  auto* child = SceneObject::Create("child", parent);
  parent->transform().SetLocalPosition({10, 0, 0});
  parent->transform().SetLocalRotation(Euler(0, 90, 0));  // a lone y is a yaw
  child->transform().SetLocalPosition({0, 0, 1});
  // The yaw of 90 turns the child's (0, 0, 1) into (1, 0, 0), and the parent's 10 makes x 11.
  const Vec3 p = child->transform().position();
  EXPECT_NEAR(p.x, 11, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
  child->SetParent(nullptr);  // keeps the world pose
  // With no parent left, the local position equals the world position, so 11 has moved into the
  // local value.
  EXPECT_NEAR(child->transform().localPosition().x, 11, 1e-5);
  EXPECT_NEAR(EulerAngles(child->transform().rotation()).y, 90, 1e-3);
}

// The world pose a transform remembers, read after changes anywhere above it (some of its
// ancestors read in between, some not), is the one worked out from scratch; its stamp changes
// exactly when the pose did.
TEST_F(LifecycleTest, RememberedWorldPoseFollowsEveryChangeAbove) {
  auto* root = SceneObject::Create("root");
  auto* a = SceneObject::Create("a", root);
  auto* b = SceneObject::Create("b", a);
  auto* c = SceneObject::Create("c", b);
  auto* other = SceneObject::Create("other");
  other->transform().SetLocalPosition({0, 3, 0});
  // Set off from its parent along z, so that a turn above c moves it and does not only rotate it.
  c->transform().SetLocalPosition({0, 0, 1});
  // From the root down, multiplied in the order the transforms use.
  std::function<Mat4(const SceneObject*)> scratch = [&](const SceneObject* o) {
    const Transform& t = o->transform();
    // Translation, rotation, scale, then parent times local. The results are compared exactly, and
    // float products depend on how they are grouped, so this order must match the engine's.
    const Mat4 local =
        glm::translate(Mat4(1), t.localPosition()) * glm::mat4_cast(t.localRotation()) * glm::scale(Mat4(1), t.localScale());
    return o->parent() ? scratch(o->parent()) * local : local;
  };
  struct Change {
    const char* what;
    std::function<void()> apply;
    bool moves;  // c's world pose changes
  };
  // Applied in this order, each on top of the last. Moving a leaves c alone only because b was put
  // under other two steps earlier, and the repeated scale counts as no change only because the
  // step before set it.
  const std::vector<Change> changes = {
      {"root moves", [&] { root->transform().SetLocalPosition({5, 0, 0}); }, true},
      {"a turns, read", [&] { a->transform().SetLocalRotation(Euler(0, 90, 0)); (void)a->transform().position(); }, true},
      {"root moves again, a read", [&] { root->transform().SetLocalPosition({6, 0, 0}); (void)a->transform().position(); }, true},
      {"b grows", [&] { b->transform().SetLocalScale({2, 2, 2}); }, true},
      {"the same value again", [&] { b->transform().SetLocalScale({2, 2, 2}); }, false},
      {"b moves under other", [&] { b->SetParent(other, false); }, true},
      {"other moves", [&] { other->transform().SetLocalPosition({0, 4, 0}); }, true},
      {"a moves (no longer above)", [&] { a->transform().SetLocalPosition({1, 1, 1}); }, false},
      {"c itself turns", [&] { c->transform().SetLocalRotation(Euler(30, 0, 0)); }, true},
  };
  uint64_t stamp = c->transform().worldStamp();
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.apply();
    const Mat4 want = scratch(c);
    EXPECT_EQ(c->transform().localToWorld(), want);
    EXPECT_EQ(c->transform().position(), Vec3(scratch(b) * Vec4(c->transform().localPosition(), 1)));
    const uint64_t now = c->transform().worldStamp();
    // Checked in both directions: a stamp that stays after a move would hide the change, and one
    // that moves without a change would cause needless work.
    EXPECT_EQ(now != stamp, change.moves);
    stamp = now;
  }
}

TEST_F(LifecycleTest, EulerOrderIsZThenXThenY) {
  // z 90 turns x to y; then x 90 turns y to z; then y 90 turns z to x.
  const Vec3 v = Euler(90, 90, 90) * Vec3(1, 0, 0);
  EXPECT_NEAR(v.x, 1, 1e-5);
  EXPECT_NEAR(v.y, 0, 1e-5);
  EXPECT_NEAR(v.z, 0, 1e-5);
  // Three different angles, so that any two swapped on the way back would show.
  const Vec3 angles = EulerAngles(Euler(30, 40, 50));
  EXPECT_NEAR(angles.x, 30, 1e-3);
  EXPECT_NEAR(angles.y, 40, 1e-3);
  EXPECT_NEAR(angles.z, 50, 1e-3);
}

// Euler angles give glm's rotation bit for bit, zero angles (signed) included, which it works out
// without trigonometry.
TEST_F(LifecycleTest, EulerIsGlmsAngleAxisProductBitForBit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Mixes signed zeros with a double turn, a tiny angle that is not zero, a NaN and a huge angle,
  // so both the short cut for zero and the full calculation are compared.
  const Vec3 cases[] = {{0, 0, 0},       {-0.0f, 0, -0.0f}, {0, 90, 0},   {0, -0.0f, 33.3f}, {12.5f, 0, 0},
                        {720, -0.0f, 1}, {1e-30f, 0, 0},    {30, 40, 50}, {nan, 0, 0},       {0, 1e20f, -0.0f}};
  for (const Vec3& e : cases) {
    SCOPED_TRACE(testing::Message() << e.x << " " << e.y << " " << e.z);
    // The rightmost factor acts first: z, then x, then y.
    const Quat want = glm::angleAxis(glm::radians(e.y), Vec3(0, 1, 0)) * glm::angleAxis(glm::radians(e.x), Vec3(1, 0, 0)) *
                      glm::angleAxis(glm::radians(e.z), Vec3(0, 0, 1));
    const Quat got = Euler(e);
    for (int i = 0; i < 4; ++i) {
      // Two NaNs count as equal whatever their bits, since NaN has many bit patterns.
      if (std::isnan(want[i]) && std::isnan(got[i])) continue;
      // Compares bytes because == treats -0 and 0 as equal and would miss a lost sign.
      EXPECT_EQ(std::memcmp(&want[i], &got[i], sizeof(float)), 0) << i << ": " << want[i] << " " << got[i];
    }
  }
}

}  // namespace
