/*
 * Asks the player for a review with a card drawn in the game. RequestReview() counts the request
 * and, unless a card is already up, builds one whose two buttons lead to ReviewPanel::Rate() and
 * ReviewPanel::NotNow(). Both close the card, and Rate() also opens the store page it was given.
 */
#include "platform/review_prompt.hpp"

#include <utility>

#include "engine/app.hpp"
#include "engine/scene_object.hpp"
#include "engine/service_slots.hpp"
#include "engine/ui_builder.hpp"
#include "platform/modal_panel.hpp"

namespace platform {
namespace {

std::unique_ptr<ReviewPrompt>& Slot() { return engine::ServiceSlots::Of<ReviewPrompt>(); }

}  // namespace

void ReviewPanel::Rate() {
  // A second press while destruction is pending would otherwise open the page twice.
  if (gameObject().destroying()) return;
  // Copied so that the address does not depend on the panel after Destroy(); an empty one just
  // closes the card.
  const std::string page = storePage;
  engine::Destroy(&gameObject());
  if (!page.empty()) engine::App::OpenURL(page);
}

void ReviewPanel::NotNow() {
  if (!gameObject().destroying()) engine::Destroy(&gameObject());
}

void InGameReviewPrompt::RequestReview(const std::string& storePage) {
  using namespace engine::ui;
  // Counted even when no new card appears.
  ++requests_;
  // An open card keeps its first store page; one already being destroyed does not block a new
  // card.
  if (panel_ && !panel_->gameObject().destroying()) return;

  ModalPanelDesc desc;
  desc.name = "ReviewPrompt";
  desc.sortOrder = kSortOrder;
  desc.cardHeight = 640;
  desc.cardCornerRadius = 40;
  desc.title = "Enjoying " + engine::App::productName() + "?";
  const ModalPanel modal = MakeModalPanel(desc);
  auto* panel = modal.root->AddComponent<ReviewPanel>();
  panel->storePage = storePage;
  panel_ = panel;
  engine::Ref<ReviewPanel> owner(panel);

  const float width = modal.cardWidth;
  MakeText(modal.cardObject, "Stars", "\xE2\x98\x85 \xE2\x98\x85 \xE2\x98\x85 \xE2\x98\x85 \xE2\x98\x85",
           Place::At({0.5f, 1}, {width - 80, 110}, {0, -160}), 84, engine::Color::FromHex(0xFDCB6E));
  MakeText(modal.cardObject, "Message", "Tap Rate to leave a review in the store.",
           Place::At({0.5f, 1}, {width - 80, 110}, {0, -280}), 42, kModalInk);
  modal.AddButtonPair({"RateButton", "Rate", [owner] {
                         if (owner) owner->Rate();
                       }},
                      {"NotNowButton", "Not Now", [owner] {
                         if (owner) owner->NotNow();
                       }});
}

ReviewPrompt& ReviewPrompt::Get() {
  if (!Slot()) Slot() = std::make_unique<InGameReviewPrompt>();
  return *Slot();
}

void ReviewPrompt::Install(std::unique_ptr<ReviewPrompt> prompt) { Slot() = std::move(prompt); }

}  // namespace platform
