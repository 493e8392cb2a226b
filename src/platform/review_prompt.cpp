#include "platform/review_prompt.hpp"

#include <algorithm>
#include <utility>

#include "engine/app.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui_builder.hpp"

namespace platform {
namespace {

engine::Vec2 ReferenceResolution() {
  const auto o = engine::Screen::orientation();
  const bool portrait = o == engine::ScreenOrientation::Portrait || o == engine::ScreenOrientation::PortraitUpsideDown;
  return portrait ? engine::Canvas::kPortraitReference : engine::Canvas::kLandscapeReference;
}

std::unique_ptr<ReviewPrompt>& Slot() {
  static std::unique_ptr<ReviewPrompt> slot;
  return slot;
}

}  // namespace

void ReviewPanel::Rate() {
  if (gameObject().destroying()) return;
  const std::string page = storePage;
  engine::Destroy(&gameObject());
  if (!page.empty()) engine::App::OpenURL(page);
}

void ReviewPanel::NotNow() {
  if (!gameObject().destroying()) engine::Destroy(&gameObject());
}

void InGameReviewPrompt::RequestReview(const std::string& storePage) {
  using namespace engine::ui;
  ++requests_;
  if (panel_ && !panel_->gameObject().destroying()) return;

  engine::Canvas* canvas = MakeCanvas("ReviewPrompt", ReferenceResolution(), kSortOrder);
  engine::SceneObject* root = &canvas->gameObject();
  root->KeepAcrossScenes();
  auto* panel = root->AddComponent<ReviewPanel>();
  panel->storePage = storePage;
  panel_ = panel;
  engine::Ref<ReviewPanel> owner(panel);

  // The backdrop catches presses, so nothing underneath is used while the prompt is up.
  MakeImage(root, "Backdrop", Place::Fill(), engine::Color{0, 0, 0, 0.6f});
  const float width = std::min(900.0f, canvas->size().x - 80.0f);
  engine::Image* box = MakeImage(root, "Box", Place::Center({width, 640}), engine::Color::FromHex(0xFFFFFF));
  box->cornerRadius = 40;
  engine::SceneObject* b = &box->gameObject();
  const engine::Color ink = engine::Color::FromHex(0x2D3436);
  MakeText(b, "Title", "Enjoying " + engine::App::productName() + "?", Place::At({0.5f, 1}, {width - 80, 110}, {0, -40}),
           60, ink)->bold = true;
  MakeText(b, "Stars", "\xE2\x98\x85 \xE2\x98\x85 \xE2\x98\x85 \xE2\x98\x85 \xE2\x98\x85",
           Place::At({0.5f, 1}, {width - 80, 110}, {0, -160}), 84, engine::Color::FromHex(0xFDCB6E));
  MakeText(b, "Message", "Tap Rate to leave a review in the store.", Place::At({0.5f, 1}, {width - 80, 110}, {0, -280}),
           42, ink);

  const float buttonWidth = (width - 120) / 2;
  ButtonStyle rateStyle;
  rateStyle.background = engine::Color::FromHex(0x00B894);
  engine::Button* rate =
      MakeButton(b, "RateButton", "Rate", Place::At({0.5f, 0}, {buttonWidth, 130}, {-buttonWidth / 2 - 10, 50}), rateStyle);
  rate->onClick.AddListener([owner] {
    if (owner) owner->Rate();
  });
  ButtonStyle laterStyle;
  laterStyle.background = engine::Color::FromHex(0x636E72);
  engine::Button* later = MakeButton(b, "NotNowButton", "Not Now",
                                     Place::At({0.5f, 0}, {buttonWidth, 130}, {buttonWidth / 2 + 10, 50}), laterStyle);
  later->onClick.AddListener([owner] {
    if (owner) owner->NotNow();
  });
}

ReviewPrompt& ReviewPrompt::Get() {
  if (!Slot()) Slot() = std::make_unique<InGameReviewPrompt>();
  return *Slot();
}

void ReviewPrompt::Install(std::unique_ptr<ReviewPrompt> prompt) { Slot() = std::move(prompt); }

void ReviewPrompt::ResetForTests() { Slot().reset(); }

}  // namespace platform
