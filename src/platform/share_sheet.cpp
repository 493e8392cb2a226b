/*
 * Shows the desktop share sheet as a modal panel and answers the caller through a completion.
 * Share() builds the panel and stores the request and completion in its SharePanel; the buttons
 * and the backdrop lead to Copy() or Close(), and both end in Finish(), which takes the panel down
 * and reports the result. Copied text lives in a process-wide service slot and also goes to the
 * system clipboard when SDL video is running.
 */
#include "platform/share_sheet.hpp"

#include <SDL.h>

#include <utility>

#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "engine/service_slots.hpp"
#include "engine/ui_builder.hpp"
#include "platform/modal_panel.hpp"

namespace platform {
namespace {

std::string& ClipboardSlot() {
  auto& slot = engine::ServiceSlots::Of<InGameShareSheet::CopiedText>();
  if (!slot) slot = std::make_unique<InGameShareSheet::CopiedText>();
  return slot->text;
}

std::unique_ptr<ShareSheet>& Slot() { return engine::ServiceSlots::Of<ShareSheet>(); }

}  // namespace

void SharePanel::Copy() {
  // Without this check a second press would overwrite the clipboard after the result was given.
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
  // The completion is moved into a local, so the call does not depend on the panel being
  // destroyed; an empty one is skipped.
  if (auto done = std::move(done_)) done(result);
}

std::string InGameShareSheet::ClipboardText(const ShareRequest& request) {
  // No trailing line break without a link: "Hi" stays "Hi".
  if (request.link.empty()) return request.text;
  return request.text + "\n" + request.link;
}

const std::string& InGameShareSheet::clipboard() { return ClipboardSlot(); }

void InGameShareSheet::SetClipboard(const std::string& text) {
  ClipboardSlot() = text;
  // SDL is asked only once video is up. A failure is just logged: the slot already holds the text
  // and Copy() still reports kShared.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_SetClipboardText(text.c_str()) != 0)
    engine::Log::Warning(std::string("Share: could not set the clipboard: ") + SDL_GetError());
}

void InGameShareSheet::Share(const ShareRequest& request, Completion done) {
  using namespace engine::ui;
  // The earlier caller's completion runs here with kClosed, before the new panel exists.
  if (panel_) panel_->Close();

  ModalPanelDesc desc;
  desc.name = "ShareSheet";
  desc.sortOrder = kSortOrder;
  desc.backdropIsButton = true;
  desc.cardName = "Sheet";
  desc.cardMaxWidth = 960;
  desc.cardMargin = 60;
  desc.cardHeight = 720;
  desc.cardAnchor = {0.5f, 0};
  desc.cardOffset = {0, 30};
  desc.cardCornerRadius = 40;
  desc.title = "Share";
  desc.titleTop = 30;
  desc.titleHeight = 100;
  const ModalPanel modal = MakeModalPanel(desc);
  auto* panel = modal.root->AddComponent<SharePanel>();
  panel->request = request;
  panel->done_ = std::move(done);
  panel_ = panel;
  // The handlers hold a Ref, which tests false once the panel is dead, so a late press does
  // nothing.
  engine::Ref<SharePanel> owner(panel);

  // Pressing the backdrop closes the sheet, as tapping beside a device's sheet does.
  modal.backdrop->onClick.AddListener([owner] {
    if (owner) owner->Close();
  });

  const float width = modal.cardWidth;
  engine::Image* preview =
      MakeImage(modal.cardObject, "Preview", Place::Stretch(40, 230, 40, 150), engine::Color::FromHex(0xF1F2F6));
  preview->cornerRadius = 24;
  // The inset of 110 keeps the text above the link, which reaches 10 + 96 = 106. The link's width
  // takes off the side insets, 2 * 40 + 2 * 24 = 128.
  MakeText(&preview->gameObject(), "Text", request.text, Place::Stretch(24, 110, 24, 16), 38, kModalInk,
           engine::TextAlign::UpperLeft);
  // Room for a link of two lines; a longer one breaks between its characters, inside the panel.
  MakeText(&preview->gameObject(), "Link", request.link, Place::At({0.5f, 0}, {width - 128, 96}, {0, 10}), 34,
           engine::Color::FromHex(0x0984E3), engine::TextAlign::MiddleLeft);
  modal.AddButtonPair({"CopyButton", "Copy", [owner] {
                         if (owner) owner->Copy();
                       }},
                      {"CloseButton", "Close", [owner] {
                         if (owner) owner->Close();
                       }});
}

ShareSheet& ShareSheet::Get() {
  if (!Slot()) Slot() = std::make_unique<InGameShareSheet>();
  return *Slot();
}

// Destroys the previous sheet, so references from Get() end here. After a null one, the next Get()
// makes the in-game sheet again.
void ShareSheet::Install(std::unique_ptr<ShareSheet> sheet) { Slot() = std::move(sheet); }

}  // namespace platform
