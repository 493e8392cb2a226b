// The overlap search's broad phase against the search of every pair: a busy scene (falling and
// driven bodies of every shape, nested volumes, triggers, still volumes, a bullet through thin
// walls, teleports, volumes switched off and on, objects destroyed by callbacks and new ones
// made) must hear the same enter callbacks, in the same order, in the same steps, either way.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/physics.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"

using namespace engine;

namespace {

std::vector<std::string>* g_log = nullptr;

// A small deterministic generator, so both runs build and drive the very same scene.
struct Lcg {
  uint32_t state;
  uint32_t Next() { return state = state * 1664525u + 1013904223u; }
  float Unit() { return float(Next() >> 8) / float(1u << 24); }  // 0..1
  float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
};

// Writes every enter callback of its object to the log; a "Fragile" other is destroyed.
struct Listener : Component {
  void OnTriggerEnter(Collider& other) override { Note("trigger", other); }
  void OnCollisionEnter(Collider& other) override { Note("collision", other); }

 private:
  void Note(const char* kind, Collider& other) {
    SceneObject& o = other.gameObject();
    g_log->push_back(std::to_string(Time::frame()) + " " + kind + " " + gameObject().name() + " <- " + o.name());
    if (o.name().rfind("Fragile", 0) == 0 && !o.destroying()) Destroy(&o);
  }
};

// Drives a kinematic body along a figure of eight; now and then it jumps elsewhere.
struct Driver : Component {
  Vec3 centre{0, 0, 0};
  float speed = 1, size = 3, phase = 0;
  int jumpEvery = 0;  // frames; 0 never
  void FixedUpdate() override {
    phase += speed * Time::fixedDelta();
    transform().SetPosition(centre + Vec3(std::sin(phase) * size, 0.6f + 0.4f * std::sin(phase * 3),
                                          std::sin(phase * 2) * size * 0.5f));
  }
  void Update() override {
    if (jumpEvery > 0 && Time::frame() % uint64_t(jumpEvery) == 0) {
      transform().SetPosition(centre + Vec3(size, 0.5f, -size));
      if (auto* c = GetComponent<Collider>()) c->ResetSweep();
    }
  }
};

// Switches a volume off and on, and its object out and back, on a beat.
struct Blinker : Component {
  int colliderEvery = 0, objectEvery = 0;
  Ref<SceneObject> target;
  void Update() override {
    const uint64_t f = Time::frame();
    if (colliderEvery > 0 && f % uint64_t(colliderEvery) == 0)
      if (auto* c = GetComponent<Collider>()) c->SetEnabled(!c->enabled());
    if (objectEvery > 0 && f % uint64_t(objectEvery) == 0)
      if (SceneObject* t = target.get()) t->SetActive(!t->activeSelf());
  }
};

// Makes a new fragile ball every so often, so volumes join the world while it runs.
struct Spawner : Component {
  Lcg rng{99};
  int made = 0;
  void Update() override;
};

Collider* AddShape(SceneObject* o, int kind, Lcg& rng) {
  switch (kind % 3) {
    case 0: return o->AddComponent<SphereCollider>(rng.Range(0.2f, 0.6f));
    case 1: return o->AddComponent<BoxCollider>(Vec3(rng.Range(0.3f, 1.2f), rng.Range(0.3f, 1.2f), rng.Range(0.3f, 1.2f)));
    default: return o->AddComponent<CapsuleCollider>(rng.Range(0.2f, 0.4f), rng.Range(1.0f, 2.0f), int(rng.Next() % 3));
  }
}

SceneObject* MakeBody(const std::string& name, Vec3 pos, bool kinematic, int shape, Lcg& rng) {
  SceneObject* o = SceneObject::Create(name);
  o->transform().SetLocalPosition(pos);
  o->transform().SetEulerAngles({rng.Range(0, 90), rng.Range(0, 360), 0});
  auto* body = o->AddComponent<PhysicsBody>();
  body->isKinematic = kinematic;
  body->velocity = {rng.Range(-4, 4), rng.Range(0, 6), rng.Range(-4, 4)};
  body->drag = rng.Range(0, 0.3f);
  AddShape(o, shape, rng)->isTrigger = rng.Next() % 5 == 0;
  o->AddComponent<Listener>();
  return o;
}

void Spawner::Update() {
  if (Time::frame() % 23 != 0 || made >= 12) return;
  SceneObject* o = MakeBody("Fragile" + std::to_string(made++), {rng.Range(-8, 8), 4, rng.Range(-8, 8)}, false,
                            int(rng.Next()), rng);
  o->GetComponent<PhysicsBody>()->velocity = {rng.Range(-6, 6), 0, rng.Range(-6, 6)};
}

void BuildBusyScene() {
  Lcg rng{7};
  // Still volumes: a grid of boxes and a few trigger zones, no bodies.
  for (int i = 0; i < 30; ++i) {
    SceneObject* o = SceneObject::Create("Still" + std::to_string(i));
    o->transform().SetLocalPosition({float(i % 6) * 3 - 7.5f, 0.5f, float(i / 6) * 3 - 6});
    o->transform().SetEulerAngles({0, rng.Range(0, 90), 0});
    AddShape(o, i, rng)->isTrigger = i % 4 == 0;
    o->AddComponent<Listener>();
  }
  // Thin trigger walls across the bullet's lane.
  for (int i = 0; i < 5; ++i) {
    SceneObject* w = SceneObject::Create("Wall" + std::to_string(i));
    w->transform().SetLocalPosition({0, 1, -20.0f + float(i) * 10});
    w->AddComponent<BoxCollider>(Vec3(6, 3, 0.05f))->isTrigger = true;
    w->AddComponent<Listener>();
  }
  // Falling bodies of every shape.
  for (int i = 0; i < 30; ++i)
    MakeBody("Faller" + std::to_string(i), {rng.Range(-9, 9), rng.Range(1, 8), rng.Range(-9, 9)}, false, i, rng);
  // Driven kinematic bodies, some jumping, some blinking.
  for (int i = 0; i < 24; ++i) {
    SceneObject* o = MakeBody("Driven" + std::to_string(i), {0, 1, 0}, true, i + 1, rng);
    auto* d = o->AddComponent<Driver>();
    d->centre = {rng.Range(-6, 6), 0, rng.Range(-6, 6)};
    d->speed = rng.Range(0.5f, 4);
    d->size = rng.Range(1, 5);
    d->phase = rng.Range(0, 6.28f);
    d->jumpEvery = i % 5 == 0 ? 41 + i : 0;
    if (i % 4 == 1) o->AddComponent<Blinker>()->colliderEvery = 29 + i;
  }
  // Nested volumes: a body with a solid and a trigger child, and a carried sub-object that blinks.
  for (int i = 0; i < 6; ++i) {
    SceneObject* root = MakeBody("Carrier" + std::to_string(i), {rng.Range(-5, 5), 2, rng.Range(-5, 5)}, true, i, rng);
    auto* d = root->AddComponent<Driver>();
    d->centre = root->transform().localPosition();
    d->speed = rng.Range(1, 3);
    SceneObject* arm = SceneObject::Create("Arm" + std::to_string(i), root);
    arm->transform().SetLocalPosition({1.2f, 0, 0});
    AddShape(arm, i + 2, rng);
    arm->AddComponent<Listener>();
    SceneObject* sensor = SceneObject::Create("Sensor" + std::to_string(i), arm);
    sensor->transform().SetLocalPosition({0, 0, 1});
    sensor->AddComponent<SphereCollider>(0.7f)->isTrigger = true;
    sensor->AddComponent<Listener>();
    auto* blink = root->AddComponent<Blinker>();
    blink->objectEvery = 31 + 3 * i;
    blink->target = arm;
  }
  // A bullet along the lane of thin walls, back and forth.
  SceneObject* bullet = MakeBody("Bullet", {0, 1, -25}, false, 0, rng);
  auto* body = bullet->GetComponent<PhysicsBody>();
  body->useGravity = false;
  body->drag = 0;
  body->velocity = {0, 0, 150};
  bullet->GetComponent<Collider>()->isTrigger = false;
  SceneObject::Create("Spawner")->AddComponent<Spawner>();
  // Bodies whose bounds cannot be sorted: lost to infinity and to not-a-number.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  MakeBody("LostFar", {inf, 1, 0}, true, 0, rng);
  MakeBody("LostNan", {nan, 1, nan}, true, 1, rng);
  MakeBody("LostNanToo", {0, nan, 0}, true, 2, rng);
}

std::vector<std::string> Record(bool broadPhase, int frames) {
  std::vector<std::string> log;
  g_log = &log;
  {
    Runtime rt;
    rt.physics().useBroadPhase = broadPhase;
    BuildBusyScene();
    SceneObject* bullet = SceneObject::Find("Bullet");
    for (int i = 0; i < frames; ++i) {
      rt.Step(1.0 / 60);
      // The bullet turns at the ends of its lane.
      if (auto* b = bullet->GetComponent<PhysicsBody>(); b && std::abs(bullet->transform().position().z) > 28)
        b->velocity.z = bullet->transform().position().z > 0 ? -150.0f : 150.0f;
    }
  }
  g_log = nullptr;
  return log;
}

TEST(PhysicsBroadPhaseTest, ABusySceneHearsTheSameEntersAsWhenEveryPairIsTested) {
  const std::vector<std::string> everyPair = Record(false, 480);

  const std::vector<std::string> broad = Record(true, 480);
  ASSERT_GT(everyPair.size(), 300u) << "the scene should be busy";
  ASSERT_EQ(broad.size(), everyPair.size());
  for (size_t i = 0; i < broad.size(); ++i) ASSERT_EQ(broad[i], everyPair[i]) << "callback " << i;
}

}  // namespace
