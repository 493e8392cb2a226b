// The first scene: the persistent audio controller, the splash controller that runs the start-up
// and fades to the gameplay scene, and a title card drawn as a football pitch.
#include "core/splash_screen.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "game/level/scene_dressing.hpp"
#include "game/scenes/startup_content.hpp"
#include "sync/tsy_initializer.hpp"

namespace game {

void BuildSplashScene() {
  namespace ui = engine::ui;
  MakeMainCamera(engine::Color::FromHex(0x0B3D20));
  BuildAudioController();
  engine::SceneObject::Create("SplashScreen")->AddComponent<TSY_SplashScreen>();
  // The start-up sync keeps its own object alive until its replies are handled.
  engine::SceneObject::Create("TSY_Initializer")->AddComponent<TSY_Initializer>();

  engine::Canvas* canvas = MakeScreenCanvas("SplashCanvas");
  engine::SceneObject* root = &canvas->gameObject();
  MakePitchBackground(root);
  engine::Image* ball = ui::MakeImage(root, "Ball", ui::Place::Center({130, 130}), engine::Color{1, 1, 1, 1});
  ball->cornerRadius = 65;
  ui::MakeText(root, "Title", "Pass Chain", ui::Place::Span({0.05f, 0.64f}, {0.95f, 0.78f}), 150)->bold = true;
  ui::MakeText(root, "Studio", "Velmar Interactive", ui::Place::Span({0.05f, 0.2f}, {0.95f, 0.28f}), 56,
               engine::Color{1, 1, 1, 0.85f});
}

}  // namespace game
