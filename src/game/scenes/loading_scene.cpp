// The loading scene: a titled pitch with a progress bar and a spinning ring, and the loading
// controller that shows one of them while the next scene loads behind.
#include "engine/component.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "game/level/scene_dressing.hpp"
#include "game/scenes/startup_content.hpp"
#include "screens/loading_screen.hpp"

namespace game {
namespace {

// Turns its object about the screen's axis on real time, so it spins even at a paused time scale.
class LoadingSpinner : public engine::Component {
 public:
  float degreesPerSecond = -240;  // negative: clockwise
  void Update() override {
    transform().Rotate(engine::Vec3{0, 0, degreesPerSecond * engine::Time::unscaledDelta()});
  }
};

}  // namespace

void BuildLoadingScene() {
  namespace ui = engine::ui;
  MakeMainCamera(engine::Color::FromHex(0x0B3D20));
  engine::Canvas* canvas = MakeScreenCanvas("LoadingCanvas");
  engine::SceneObject* root = &canvas->gameObject();
  MakePitchBackground(root);
  ui::MakeText(root, "Title", "Loading...", ui::Place::Span({0.05f, 0.6f}, {0.95f, 0.7f}), 90)->bold = true;

  engine::Image* bar = ui::MakeImage(root, "LoadingBar", ui::Place::At({0.5f, 0.3f}, {800, 56}),
                                     engine::Color::FromHex(0x1B4332));
  bar->cornerRadius = 28;
  engine::Image* fill = ui::MakeImage(&bar->gameObject(), "Fill", ui::Place::Fill(6), engine::Color::FromHex(0xF9D648));
  fill->fillMethod = engine::Image::FillMethod::Horizontal;
  fill->fillAmount = 0;
  fill->cornerRadius = 22;

  engine::Image* icon = ui::MakeImage(root, "LoadingIcon", ui::Place::At({0.5f, 0.3f}, {160, 160}), engine::Color{1, 1, 1, 1});
  icon->fillMethod = engine::Image::FillMethod::Radial360;
  icon->fillAmount = 0.75f;  // an open ring reads as a spinner
  icon->cornerRadius = 80;
  icon->gameObject().AddComponent<LoadingSpinner>();

  auto* loading = engine::SceneObject::Create("LoadingScreen")->AddComponent<TSY_LoadingScreen>();
  loading->LoadingType = LoadingTypes::Bar;
  loading->LoadingBar = &bar->gameObject();
  loading->LoadingBarFill = fill;
  loading->LoadingIcon = &icon->gameObject();
}

}  // namespace game
