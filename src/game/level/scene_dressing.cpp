/*
 * Builds the shared pieces of the game's screens and keeps their layout in step with the game's
 * orientation. Screen canvases register their reference resolution as a layout step, and builders
 * add further steps for their rectangles. A step runs once on being added, then again from Refresh
 * when the orientation no longer matches the one last applied. The backdrop, button and dialog
 * helpers hold no state.
 */
#include "game/level/scene_dressing.hpp"

#include "core/enums.hpp"
#include "core/shared_utils.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui_builder.hpp"

namespace game {

engine::Camera* MakeMainCamera(engine::Color background) {
  engine::SceneObject* o = engine::SceneObject::Create("Main Camera");
  o->SetTag("MainCamera");
  auto* camera = o->AddComponent<engine::Camera>();
  camera->clearColor = background;
  return camera;
}

engine::Vec2 CanvasReference() {
  using VelmarInteractive::Shared::Orientation;
  using VelmarInteractive::Shared::SharedUtils;
  return SharedUtils::GameOrientation() == Orientation::Portrait ? engine::Canvas::kPortraitReference
                                                                 : engine::Canvas::kLandscapeReference;
}

bool IsLandscape() {
  using VelmarInteractive::Shared::Orientation;
  return VelmarInteractive::Shared::SharedUtils::GameOrientation() != Orientation::Portrait;
}

OrientationLayout& OrientationLayout::On(engine::SceneObject& canvasObject) {
  if (auto* l = canvasObject.GetComponent<OrientationLayout>()) return *l;
  return *canvasObject.AddComponent<OrientationLayout>();
}

void OrientationLayout::Add(Step step) {
  if (!step) return;
  // Uses the orientation last applied, even if the game's has changed since, so all steps agree
  // until Refresh moves them together.
  step(applied_.value_or(IsLandscape()));
  steps_.push_back(std::move(step));
  if (!applied_) applied_ = IsLandscape();
}

void OrientationLayout::Place(engine::UIRect* rect, const engine::ui::Place& portrait,
                              const engine::ui::Place& landscape) {
  if (!rect) return;
  engine::Ref<engine::UIRect> r(rect);
  // The step outlives this call, so it copies both places and holds a Ref that is tested before
  // use.
  Add([r, portrait, landscape](bool wide) {
    if (r) engine::ui::Apply(*r, wide ? landscape : portrait);
  });
}

void OrientationLayout::Refresh() {
  const bool now = IsLandscape();
  if (applied_ == now) return;
  // Set before the steps run, so that a step added by one of them is laid out for the new
  // orientation.
  applied_ = now;
  // A step may add steps (a builder run again); those run from the copy's end on next change.
  const std::vector<Step> steps = steps_;
  for (const Step& step : steps) step(now);
}

engine::Canvas* MakeScreenCanvas(const std::string& name, int sortOrder, engine::SceneObject* parent) {
  engine::Canvas* canvas = engine::ui::MakeCanvas(name, CanvasReference(), sortOrder, parent);
  engine::Ref<engine::Canvas> c(canvas);
  // Registered first, so on a change the canvas has its new resolution before later steps place
  // rectangles.
  OrientationLayout::On(canvas->gameObject()).Add([c](bool landscape) {
    if (c) c->referenceResolution = landscape ? engine::Canvas::kLandscapeReference : engine::Canvas::kPortraitReference;
  });
  return canvas;
}

void MakePitchBackground(engine::SceneObject* parent) {
  namespace ui = engine::ui;
  ui::MakePanel(parent, "Pitch", {0, 0}, {1, 1}, engine::Color::FromHex(0x2D8A4E));
  constexpr int kStripes = 8;
  // Every second eighth gets the lighter green: i = 2 covers heights 0.25 to 0.375 and is named
  // Stripe1.
  for (int i = 0; i < kStripes; i += 2) {
    const float y0 = float(i) / kStripes, y1 = float(i + 1) / kStripes;
    ui::MakePanel(parent, "Stripe" + std::to_string(i / 2), {0, y0}, {1, y1}, engine::Color::FromHex(0x35995A));
  }
  ui::MakePanel(parent, "HalfwayLine", {0, 0.497f}, {1, 0.503f}, engine::Color{1, 1, 1, 0.8f});
  engine::Image* ring = ui::MakeImage(parent, "CentreCircle", ui::Place::Center({420, 420}), engine::Color{1, 1, 1, 0.8f});
  ring->cornerRadius = 210;
  // A disc 24 units narrower, in the pitch's base green, leaves a rim 12 units wide.
  engine::Image* inner = ui::MakeImage(&ring->gameObject(), "Inner", ui::Place::Center({396, 396}),
                                       engine::Color::FromHex(0x2D8A4E));
  inner->cornerRadius = 198;
}

engine::ui::ButtonStyle RoundedButton(uint32_t background, float fontSize, float cornerRadius, uint32_t text) {
  engine::ui::ButtonStyle s;
  s.background = engine::Color::FromHex(background);
  s.textColor = engine::Color::FromHex(text);
  s.fontSize = fontSize;
  s.cornerRadius = cornerRadius;
  return s;
}

engine::SceneObject* MakeDialogWindow(engine::SceneObject* parent, engine::Vec2 size) {
  namespace ui = engine::ui;
  // Backdrop and window are siblings, so closing a dialog means hiding or destroying their parent,
  // not the window alone.
  ui::MakeImage(parent, "Backdrop", ui::Place::Fill(), engine::Color{0, 0, 0, 0.6f});
  engine::Image* window = ui::MakeImage(parent, "Window", ui::Place::Center(size), engine::Color::FromHex(0x1B4332));
  window->cornerRadius = 48;
  return &window->gameObject();
}

}  // namespace game
