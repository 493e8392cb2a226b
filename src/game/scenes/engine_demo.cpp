// The engine's demo scene: a ball rolled along a line of markers by a routine.
#include "game/scenes/engine_demo.hpp"

#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_loader.hpp"
#include "engine/time.hpp"

namespace game {
namespace {

// Moves its object to each marker in turn, one second per hop, and says where it is.
class MarkerWalker : public engine::Component {
 public:
  std::vector<engine::Ref<engine::SceneObject>> markers;
  void Start() override { StartRoutine(Walk()); }

 private:
  engine::Routine Walk() {
    for (size_t i = 0;; i = (i + 1) % markers.size()) {
      if (!markers[i]) co_return;
      const engine::Vec3 from = transform().position(), to = markers[i]->transform().position();
      for (float t = 0; t < 1.0f; t += engine::Time::delta()) {
        transform().SetPosition(engine::Lerp(from, to, t));
        co_await engine::NextFrame();
      }
      transform().SetPosition(to);
      engine::Log::Info("demo: ball reached " + markers[i]->name());
    }
  }
};

}  // namespace

void RegisterEngineDemo() {
  engine::SceneLoader::Register(kEngineDemoScene, [] {
    auto* root = engine::SceneObject::Create("Markers");
    std::vector<engine::Ref<engine::SceneObject>> markers;
    for (int i = 0; i < 3; ++i) {
      auto* m = engine::SceneObject::Create("Marker" + std::to_string(i + 1), root);
      m->transform().SetLocalPosition({float(i % 2) * 2.0f, 0, float(i) * 4.0f});
      markers.emplace_back(m);
    }
    auto* ball = engine::SceneObject::Create("Ball");
    ball->AddComponent<MarkerWalker>()->markers = markers;
  });
}

}  // namespace game
