#include "platform/share_sheet.hpp"

#include <SDL.h>

#include <algorithm>
#include <utility>

#include "engine/app.hpp"
#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui_builder.hpp"

namespace platform {
namespace {

engine::Vec2 ReferenceResolution() {
  const auto o = engine::Screen::orientation();
  const bool portrait = o == engine::ScreenOrientation::Portrait || o == engine::ScreenOrientation::PortraitUpsideDown;
  return portrait ? engine::Canvas::kPortraitReference : engine::Canvas::kLandscapeReference;
}

std::string& ClipboardSlot() {
  static std::string text;
  return text;
}

std::unique_ptr<ShareSheet>& Slot() {
  static std::unique_ptr<ShareSheet> slot;
  return slot;
}

}  // namespace

void SharePanel::Copy() {
  if (answered_) return;
  InGameShareSheet::SetClipboard(InGameShareSheet::ClipboardText(request));
  Finish(ShareSheet::kShared);
}

void SharePanel::Close() { Finish(ShareSheet::kClosed); }

void SharePanel::Finish(int result) {
  if (answered_) return;
  answered_ = true;
  // Close first, so the completion may open another dialog on a clean screen.
  engine::Destroy(&gameObject());
  if (auto done = std::move(done_)) done(result);
}

std::string InGameShareSheet::ClipboardText(const ShareRequest& request) {
  if (request.link.empty()) return request.text;
  return request.text + "\n" + request.link;
}

const std::string& InGameShareSheet::clipboard() { return ClipboardSlot(); }

void InGameShareSheet::SetClipboard(const std::string& text) {
  ClipboardSlot() = text;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_SetClipboardText(text.c_str()) != 0)
    engine::Log::Warning(std::string("Share: could not set the clipboard: ") + SDL_GetError());
}

void InGameShareSheet::Share(const ShareRequest& request, Completion done) {
  using namespace engine::ui;
  if (panel_) panel_->Close();

  engine::Canvas* canvas = MakeCanvas("ShareSheet", ReferenceResolution(), kSortOrder);
  engine::SceneObject* root = &canvas->gameObject();
  root->KeepAcrossScenes();
  auto* panel = root->AddComponent<SharePanel>();
  panel->request = request;
  panel->done_ = std::move(done);
  panel_ = panel;
  engine::Ref<SharePanel> owner(panel);

  // Pressing the backdrop closes the sheet, as tapping beside a device's sheet does.
  engine::Button* backdrop = MakeButton(root, "Backdrop", "", Place::Fill());
  backdrop->GetComponent<engine::Image>()->color = engine::Color{0, 0, 0, 0.6f};
  backdrop->GetComponent<engine::Image>()->cornerRadius = 0;
  backdrop->pressedColor = backdrop->normalColor;
  backdrop->onClick.AddListener([owner] {
    if (owner) owner->Close();
  });

  const float width = std::min(960.0f, canvas->size().x - 60.0f);
  engine::Image* sheet = MakeImage(root, "Sheet", Place::At({0.5f, 0}, {width, 720}, {0, 30}), engine::Color::FromHex(0xFFFFFF));
  sheet->cornerRadius = 40;
  engine::SceneObject* s = &sheet->gameObject();
  const engine::Color ink = engine::Color::FromHex(0x2D3436);
  MakeText(s, "Title", "Share", Place::At({0.5f, 1}, {width - 80, 100}, {0, -30}), 60, ink)->bold = true;
  engine::Image* preview =
      MakeImage(s, "Preview", Place::Stretch(40, 230, 40, 150), engine::Color::FromHex(0xF1F2F6));
  preview->cornerRadius = 24;
  MakeText(&preview->gameObject(), "Text", request.text, Place::Stretch(24, 90, 24, 16), 38, ink,
           engine::TextAlign::UpperLeft);
  MakeText(&preview->gameObject(), "Link", request.link, Place::At({0.5f, 0}, {width - 128, 70}, {0, 12}), 32,
           engine::Color::FromHex(0x0984E3), engine::TextAlign::MiddleLeft);

  ButtonStyle copyStyle;
  copyStyle.background = engine::Color::FromHex(0x00B894);
  engine::Button* copy = MakeButton(s, "CopyButton", "Copy", Place::At({0.5f, 0}, {(width - 120) / 2, 130},
                                                                   {-(width - 120) / 4 - 10, 50}), copyStyle);
  copy->onClick.AddListener([owner] {
    if (owner) owner->Copy();
  });
  ButtonStyle closeStyle;
  closeStyle.background = engine::Color::FromHex(0x636E72);
  engine::Button* close = MakeButton(s, "CloseButton", "Close", Place::At({0.5f, 0}, {(width - 120) / 2, 130},
                                                                      {(width - 120) / 4 + 10, 50}), closeStyle);
  close->onClick.AddListener([owner] {
    if (owner) owner->Close();
  });
}

ShareSheet& ShareSheet::Get() {
  if (!Slot()) Slot() = std::make_unique<InGameShareSheet>();
  return *Slot();
}

void ShareSheet::Install(std::unique_ptr<ShareSheet> sheet) { Slot() = std::move(sheet); }

void ShareSheet::ResetForTests() {
  Slot().reset();
  ClipboardSlot().clear();
}

}  // namespace platform
