// The order and timing of every callback in a busy scene, frame by frame, against a recording of
// the same scene kept in frame_order_golden.txt. The scene mixes components that have only some
// of the callbacks (and inherit others), components added in Update, in FixedUpdate and in a
// trigger callback, objects switched off and on, components disabled and enabled, destroys of
// both kinds, a self-destroying Awake, re-parenting, time-scale changes, nested transforms moved
// through their local fields and the class-wide look-ups by type. Any change in what runs when,
// where a look-up lands or where a nested object sits shows as the first differing line.
//
// After a deliberate change of the scene itself, rewrite the recording with
// PASSCHAIN_WRITE_FRAME_ORDER=1 and read the difference before committing it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/physics.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"

using namespace engine;

namespace {

std::vector<std::string>* g_log = nullptr;
std::string Stamp() { return "f" + std::to_string(Time::frame()) + " "; }

struct Labelled : Component {
  explicit Labelled(std::string l) : label(std::move(l)) {}
  std::string label;
  void Note(const std::string& what) const {
    if (g_log) g_log->push_back(Stamp() + label + "." + what);
  }
};

// Every callback there is.
struct Every : Labelled {
  using Labelled::Labelled;
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnTriggerEnter(Collider& other) override { Note("OnTriggerEnter(" + other.gameObject().name() + ")"); }
  void OnCollisionEnter(Collider& other) override { Note("OnCollisionEnter(" + other.gameObject().name() + ")"); }
};

struct OnlyUpdate : Labelled {
  using Labelled::Labelled;
  void Update() override { Note("Update"); }
};
struct OnlyLate : Labelled {
  using Labelled::Labelled;
  void LateUpdate() override { Note("LateUpdate"); }
};
struct OnlyFixed : Labelled {
  using Labelled::Labelled;
  void FixedUpdate() override { Note("FixedUpdate"); }
};
struct OnlyStart : Labelled {
  using Labelled::Labelled;
  void Start() override { Note("Start"); }
};
struct Silent : Labelled {
  using Labelled::Labelled;
};
// Inherits Update and adds LateUpdate; inherits LateUpdate and adds nothing.
struct UpdateAndLate : OnlyUpdate {
  using OnlyUpdate::OnlyUpdate;
  void LateUpdate() override { Note("LateUpdate"); }
};
struct LateFromBase : OnlyLate {
  using OnlyLate::OnlyLate;
};

// The singleton rule: a second one destroys its own object in Awake.
struct SelfDestroyer : Every {
  using Every::Every;
  void Awake() override {
    Every::Awake();
    Destroy(&gameObject());
  }
};

// Adds a component to its object in the callback where it hears a trigger, and switches a
// neighbour's component.
struct Reactor : Labelled {
  using Labelled::Labelled;
  int made = 0;
  Ref<Component> toggle;
  void OnTriggerEnter(Collider& other) override {
    Note("OnTriggerEnter(" + other.gameObject().name() + ")");
    gameObject().AddComponent<Every>(label + "+" + std::to_string(made++));
    if (Component* t = toggle.get()) t->SetEnabled(!t->enabled());
  }
};

// Drives a kinematic body to and fro across the trigger walls.
struct Runner : Labelled {
  using Labelled::Labelled;
  float phase = 0;
  void FixedUpdate() override {
    phase += Time::fixedDelta() * 2.5f;
    transform().SetPosition(Vec3(std::sin(phase) * 7.0f, 0.5f, 0));
    Note("FixedUpdate");
  }
};

// Makes objects in its fixed and frame updates.
struct Spawner : Labelled {
  using Labelled::Labelled;
  int fixedSteps = 0, made = 0;
  void FixedUpdate() override {
    if (++fixedSteps % 5 != 0) return;
    SceneObject* o = SceneObject::Create("fx" + std::to_string(made));
    o->AddComponent<Every>("fx" + std::to_string(made));
    o->AddComponent<OnlyUpdate>("fxu" + std::to_string(made++));
  }
  void Update() override {
    const uint64_t f = Time::frame();
    if (f % 7 == 0) {
      SceneObject* o = SceneObject::Create("u" + std::to_string(f));
      o->AddComponent<Every>("u" + std::to_string(f));
      SceneObject* child = SceneObject::Create("uc" + std::to_string(f), o);
      child->SetActive(false);
      child->AddComponent<OnlyLate>("ucl" + std::to_string(f));
      child->AddComponent<Every>("uce" + std::to_string(f));
    }
    if (f % 11 == 3) gameObject().AddComponent<OnlyFixed>("sf" + std::to_string(f));
  }
};

std::string Fmt(const Vec3& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.4f %.4f %.4f)", double(v.x), double(v.y), double(v.z));
  return buf;
}

// The script of the scene, one step a frame, and what the look-ups answer.
struct Director : Component {
  Ref<SceneObject> group, arm, hand, finger, spare, doomed, shelf;
  Ref<Component> sleeper, victim;

  void Update() override {
    const uint64_t f = Time::frame();
    auto say = [](const std::string& s) { g_log->push_back(Stamp() + "director " + s); };
    switch (f) {
      case 3: group->SetActive(false); break;
      case 6: group->SetActive(true); break;
      case 4: sleeper->SetEnabled(false); break;
      case 8: sleeper->SetEnabled(true); break;
      case 9: Destroy(doomed.get()); break;
      case 10: DestroyImmediate(victim.get()); break;
      case 12: finger->SetParent(spare.get(), true); break;
      case 13: hand->SetParent(nullptr, false); break;
      case 14: SceneObject::Create("selfish")->AddComponent<SelfDestroyer>("selfish"); break;
      case 15: shelf->SetActive(true); break;
      case 17: Time::SetScale(0.5f); break;
      case 25: Time::SetScale(2.0f); break;
      case 31: Time::SetScale(1.0f); break;
      case 33: hand->SetParent(arm.get(), true); break;
      default: break;
    }
    // The arm turns through its local field; its children follow.
    arm->transform().SetLocalRotation(Euler(Vec3(0, float(f) * 9.0f, 0)));
    { engine::Vec3 at = arm->transform().localPosition(); at.x = 0.25f * float(f % 5); arm->transform().SetLocalPosition(at); }
    if (f % 4 == 0) hand->transform().SetLocalScale(Vec3(1.0f + 0.1f * float(f % 3)));
    say("hand " + Fmt(hand->transform().position()) + " finger " + Fmt(finger->transform().position()) +
        " fingerRight " + Fmt(finger->transform().right()) + " scale " + Fmt(finger->transform().lossyScale()));
    if (f % 3 == 0) {
      auto label = [](const Labelled* l) { return l ? l->label : std::string("-"); };
      std::string all;
      for (const Labelled* l : SceneObject::FindComponents<Labelled>()) all += l->label + ",";
      say("find OnlyUpdate=" + label(SceneObject::FindComponent<OnlyUpdate>()) +
          " OnlyLate=" + label(SceneObject::FindComponent<OnlyLate>()) +
          " Every=" + label(SceneObject::FindComponent<Every>()) +
          " colliders=" + std::to_string(SceneObject::FindComponents<Collider>().size()) +
          " labelled=" + all);
    }
  }
};

std::vector<std::string> RunBusyScene() {
  std::vector<std::string> log;
  g_log = &log;
  {
    Runtime rt;
    auto* director = SceneObject::Create("director")->AddComponent<Director>();
    SceneObject* spawner = SceneObject::Create("spawner");
    spawner->AddComponent<Spawner>("spawner");

    SceneObject* group = SceneObject::Create("group");
    for (int i = 0; i < 4; ++i) {
      SceneObject* o = SceneObject::Create("g" + std::to_string(i), group);
      o->AddComponent<Every>("g" + std::to_string(i));
      o->AddComponent<OnlyUpdate>("gu" + std::to_string(i));
      o->AddComponent<UpdateAndLate>("gul" + std::to_string(i));
      o->AddComponent<Silent>("gs" + std::to_string(i));
    }
    SceneObject* mixed = SceneObject::Create("mixed");
    mixed->AddComponent<OnlyLate>("late");
    mixed->AddComponent<LateFromBase>("lateBase");
    mixed->AddComponent<OnlyFixed>("fixed");
    mixed->AddComponent<OnlyStart>("start");
    director->sleeper = mixed->AddComponent<Every>("sleeper");
    director->victim = mixed->AddComponent<OnlyUpdate>("victim");
    mixed->AddComponent<Silent>("quiet")->SetEnabled(false);

    SceneObject* doomed = SceneObject::Create("doomed");
    doomed->AddComponent<Every>("doomed");
    SceneObject::Create("doomedChild", doomed)->AddComponent<Every>("doomedChild");
    director->doomed = doomed;

    SceneObject* shelf = SceneObject::Create("shelf");
    shelf->SetActive(false);
    shelf->AddComponent<Every>("shelf");
    SceneObject::Create("shelfChild", shelf)->AddComponent<OnlyUpdate>("shelfChild");
    director->shelf = shelf;

    // A chain of transforms under a turning arm.
    SceneObject* arm = SceneObject::Create("arm");
    arm->transform().SetLocalPosition({1, 2, 3});
    SceneObject* hand = SceneObject::Create("hand", arm);
    hand->transform().SetLocalPosition({0, 0, 2});
    hand->transform().SetLocalRotation(Euler(Vec3(30, 0, 0)));
    SceneObject* finger = SceneObject::Create("finger", hand);
    finger->transform().SetLocalPosition({0.5f, 0, 1});
    finger->transform().SetLocalScale({2, 1, 1});
    SceneObject* spare = SceneObject::Create("spare");
    spare->transform().SetLocalPosition({-4, 0, 0});
    spare->transform().SetLocalRotation(Euler(Vec3(0, 0, 45)));
    director->group = group;
    director->arm = arm;
    director->hand = hand;
    director->finger = finger;
    director->spare = spare;

    // A runner across trigger walls and into a solid post.
    SceneObject* runner = SceneObject::Create("runner");
    runner->AddComponent<PhysicsBody>()->isKinematic = true;
    runner->AddComponent<SphereCollider>(0.4f);
    runner->AddComponent<Runner>("runner");
    runner->AddComponent<Every>("runnerEvery");
    for (int i = 0; i < 3; ++i) {
      SceneObject* w = SceneObject::Create("wall" + std::to_string(i));
      w->transform().SetLocalPosition({-4.0f + 4.0f * float(i), 0.5f, 0});
      w->AddComponent<BoxCollider>(Vec3(0.1f, 2, 2))->isTrigger = true;
      auto* r = w->AddComponent<Reactor>("wall" + std::to_string(i));
      r->toggle = w->AddComponent<OnlyUpdate>("wallu" + std::to_string(i));
    }
    SceneObject* post = SceneObject::Create("post");
    post->transform().SetLocalPosition({6.5f, 0.5f, 0});
    post->AddComponent<SphereCollider>(0.3f);
    post->AddComponent<Every>("post");

    for (int f = 0; f < 40; ++f) rt.Step(f % 6 == 5 ? 1.0 / 30 : 1.0 / 60);
    Time::SetScale(1.0f);
    g_log->push_back("teardown");
  }
  g_log = nullptr;
  return log;
}

std::string GoldenPath() { return PASSCHAIN_SOURCE_DIR "/tests/engine/frame_order_golden.txt"; }

TEST(FrameOrderTest, BusySceneRunsAsRecorded) {
  const std::vector<std::string> log = RunBusyScene();
  if (const char* w = std::getenv("PASSCHAIN_WRITE_FRAME_ORDER"); w && std::string(w) == "1") {
    std::ofstream out(GoldenPath(), std::ios::trunc);
    for (const std::string& line : log) out << line << "\n";
    GTEST_SKIP() << "recording rewritten: " << GoldenPath();
  }
  std::ifstream in(GoldenPath());
  ASSERT_TRUE(in) << "no recording at " << GoldenPath();
  std::vector<std::string> golden;
  for (std::string line; std::getline(in, line);) golden.push_back(line);
  for (size_t i = 0; i < std::min(log.size(), golden.size()); ++i)
    ASSERT_EQ(log[i], golden[i]) << "first difference at line " << i + 1;
  EXPECT_EQ(log.size(), golden.size());
}

// The scene is the same from run to run, so the recording means something.
TEST(FrameOrderTest, BusySceneIsDeterministic) { EXPECT_EQ(RunBusyScene(), RunBusyScene()); }

}  // namespace
