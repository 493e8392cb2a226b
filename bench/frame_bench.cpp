// Cost of one headless frame and of its physics step, at a table of object and collider counts:
// `objects` objects whose component moves them every frame, the first `colliders` of them with
// sphere colliders on kinematic bodies, passing through 10 trigger walls, and `still` colliders
// more on objects that never move. BM_Frame times the whole frame (counter "frame_median_us");
// BM_PhysicsStep moves the same objects itself and times one physics step alone
// ("step_median_us"): the physics share of a frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "engine/physics.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The motion of a mover: a sway across and a turn.
void Move(engine::Transform& t, float& phase, float dt) {
  phase += dt;
  { engine::Vec3 at = t.localPosition(); at.x = std::sin(phase) * 5.0f; t.SetLocalPosition(at); }
  t.Rotate({0, 90.0f * dt, 0});
}

class Mover : public engine::Component {
 public:
  float phase = 0;
  void Update() override { Move(transform(), phase, engine::Time::delta()); }
};

class TriggerCounter : public engine::Component {
 public:
  int enters = 0;
  void OnTriggerEnter(engine::Collider&) override { ++enters; }
};

struct Scene {
  std::vector<Mover*> movers;
};

Scene Build(int objects, int colliders, int still) {
  Scene s;
  for (int i = 0; i < objects; ++i) {
    auto* o = engine::SceneObject::Create("Obj" + std::to_string(i));
    o->transform().SetLocalPosition({0, 0.5f, float(i) * 0.5f});
    auto* m = o->AddComponent<Mover>();
    m->phase = float(i) * 0.1f;
    s.movers.push_back(m);
    if (i < colliders) {
      o->AddComponent<engine::SphereCollider>()->radius = 0.3f;
      o->AddComponent<engine::PhysicsBody>()->isKinematic = true;
    }
  }
  for (int i = 0; i < still; ++i) {
    auto* o = engine::SceneObject::Create("Still" + std::to_string(i));
    o->transform().SetLocalPosition({8.0f + float(i % 10), 0.5f, float(i / 10) * 1.5f});
    o->AddComponent<engine::BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
  }
  for (int i = 0; i < 10; ++i) {
    auto* wall = engine::SceneObject::Create("Wall" + std::to_string(i));
    wall->transform().SetLocalPosition({0, 0.5f, float(i) * 5.0f});
    auto* box = wall->AddComponent<engine::BoxCollider>();
    box->size = {0.1f, 2, 3};
    box->isTrigger = true;
    wall->AddComponent<TriggerCounter>();
  }
  return s;
}

std::string Row(const char* what, const benchmark::State& state) {
  return std::string(what) + " " + std::to_string(state.range(0)) + " objects, " + std::to_string(state.range(1)) +
         " moving colliders, " + std::to_string(state.range(2)) + " still";
}

void BM_Frame(benchmark::State& state) {
  engine::Runtime rt;
  Build(int(state.range(0)), int(state.range(1)), int(state.range(2)));
  rt.Step(1.0 / 60);  // Start everything before measuring.
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    rt.Step(1.0 / 60);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  bench::ReportMedian(state, Row("frame,", state), "frame_median_us", us, "us");
}

void BM_PhysicsStep(benchmark::State& state) {
  engine::Runtime rt;
  Scene scene = Build(int(state.range(0)), int(state.range(1)), int(state.range(2)));
  rt.Step(1.0 / 60);
  const float dt = engine::Time::fixedDelta();
  engine::PhysicsWorld& physics = rt.physics();
  std::vector<double> us;
  for (auto _ : state) {
    for (Mover* m : scene.movers) Move(m->transform(), m->phase, dt);
    const auto t0 = Clock::now();
    physics.Step(dt);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  bench::ReportMedian(state, Row("physics step,", state), "step_median_us", us, "us");
}

// objects, moving colliders (on the first objects), still colliders.
void Counts(benchmark::internal::Benchmark* b) {
  b->ArgNames({"objects", "colliders", "still"});
  b->Args({1000, 100, 0});
  b->Args({3000, 300, 0});
  b->Args({3000, 1000, 0});
  b->Args({3000, 3000, 0});
  b->Args({1000, 100, 1000});
  b->Unit(benchmark::kMicrosecond);
  b->MinTime(0.5);
}
BENCHMARK(BM_Frame)->Apply(Counts);
BENCHMARK(BM_PhysicsStep)->Apply(Counts);

}  // namespace
