// Cost of one headless frame: 1,000 objects whose component moves its transform every frame,
// 100 of them with sphere colliders on kinematic bodies passing through 10 trigger boxes.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/physics.hpp"
#include "engine/runtime.hpp"
#include "engine/time.hpp"

namespace {

class Mover : public engine::Component {
 public:
  float phase = 0;
  void Update() override {
    phase += engine::Time::delta();
    auto& t = transform();
    t.localPosition.x = std::sin(phase) * 5.0f;
    t.Rotate({0, 90.0f * engine::Time::delta(), 0});
  }
};

class TriggerCounter : public engine::Component {
 public:
  int enters = 0;
  void OnTriggerEnter(engine::Collider&) override { ++enters; }
};

void BM_Frame(benchmark::State& state) {
  engine::Runtime rt;
  const int objects = int(state.range(0));
  const int colliders = int(state.range(1));
  for (int i = 0; i < objects; ++i) {
    auto* o = engine::SceneObject::Create("Obj" + std::to_string(i));
    o->transform().localPosition = {0, 0.5f, float(i) * 0.5f};
    o->AddComponent<Mover>()->phase = float(i) * 0.1f;
    if (i < colliders) {
      auto* c = o->AddComponent<engine::SphereCollider>();
      c->radius = 0.3f;
      o->AddComponent<engine::PhysicsBody>()->isKinematic = true;
    }
  }
  for (int i = 0; i < 10; ++i) {
    auto* wall = engine::SceneObject::Create("Wall" + std::to_string(i));
    wall->transform().localPosition = {0, 0.5f, float(i) * 5.0f};
    auto* box = wall->AddComponent<engine::BoxCollider>();
    box->size = {0.1f, 2, 3};
    box->isTrigger = true;
    wall->AddComponent<TriggerCounter>();
  }
  rt.Step(1.0 / 60);  // Start everything before measuring.
  for (auto _ : state) {
    rt.Step(1.0 / 60);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_Frame)->Args({1000, 100})->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
