/*
 * Draws alerts inside the game and reports which button ended each one. ShowAlert() builds a modal
 * panel, puts an AlertPanel on its root and wires each button to AlertPanel::Pressed(), which
 * destroys the panel and then runs the completion. InGameAlerts keeps references to its panels to
 * choose the sort order of the next one and to list those still open.
 */
#include "platform/in_game_alerts.hpp"

#include <algorithm>
#include <utility>

#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "engine/service_slots.hpp"
#include "engine/ui_builder.hpp"
#include "platform/modal_panel.hpp"

namespace platform {

// Goes through the button's own Click(), so it takes the same path as a real press; an index past
// the end or a button that is gone does nothing.
void AlertPanel::Press(size_t index) {
  if (index < buttons.size() && buttons[index]) buttons[index]->Click();
}

// With duplicate labels the leftmost button is returned.
engine::Button* AlertPanel::ButtonWithText(const std::string& text) const {
  for (const auto& b : buttons)
    if (b)
      if (auto* label = engine::ui::LabelOf(*b); label && label->text == text) return b.get();
  return nullptr;
}

void AlertPanel::Pressed(const std::string& text) {
  // The panel can still receive presses after Destroy() has been asked for, so this flag is what
  // keeps the completion to a single run.
  if (answered_) return;
  answered_ = true;
  // Close first, so the completion may open another alert on a clean screen.
  engine::Destroy(&gameObject());
  // Moved into a local first, so the callback no longer depends on the panel while it runs; an
  // empty completion is skipped.
  if (auto done = std::move(done_)) done(text);
}

void InGameAlerts::ShowAlert(const std::string& title, const std::string& message,
                             const std::vector<std::string>& buttons, Completion done) {
  using namespace engine::ui;
  std::vector<std::string> labels = buttons;
  if (labels.empty()) {
    engine::Log::Warning("Alerts: an alert without buttons was asked for; showing it with \"OK\"");
    labels.push_back("OK");
  }

  // Dead references go first because the list's size sets the sort order: with two left, the new
  // canvas gets 6002.
  panels_.erase(std::remove_if(panels_.begin(), panels_.end(), [](const auto& p) { return !p; }), panels_.end());
  ModalPanelDesc desc;
  desc.name = "Alert";
  desc.sortOrder = kSortOrder + static_cast<int>(panels_.size());
  desc.title = title;
  desc.titleFontSize = 56;
  desc.titleHeight = 140;
  desc.titleStretches = true;
  const ModalPanel modal = MakeModalPanel(desc);
  auto* panel = modal.root->AddComponent<AlertPanel>();
  panel->title = title;
  panel->message = message;
  panel->done_ = std::move(done);
  MakeText(modal.cardObject, "Message", message, Place::Stretch(40, 180, 40, 190), 42, kModalInk);

  const float width = modal.cardWidth;
  const float gap = 24;
  const float count = static_cast<float>(labels.size());
  // The row keeps 40 units free at each side and 24 between buttons. On a 900 wide card two
  // buttons are (900 - 80 - 24) / 2 = 398 wide, centred at x = -211 and 211.
  const float buttonWidth = (width - 80 - gap * (count - 1)) / count;
  ButtonStyle style;
  style.fontSize = 44;
  for (size_t i = 0; i < labels.size(); ++i) {
    const float x = -width / 2 + 40 + buttonWidth / 2 + static_cast<float>(i) * (buttonWidth + gap);
    const std::string text = labels[i];
    // The handler holds a Ref rather than the raw pointer, so a press that comes after the panel
    // is gone is ignored.
    engine::Ref<AlertPanel> owner(panel);
    engine::Button* button = modal.AddButton({"Button" + std::to_string(i), text, [owner, text] {
                                                if (owner) owner->Pressed(text);
                                              }},
                                             Place::At({0.5f, 0}, {buttonWidth, 120}, {x, 40}), style);
    panel->buttons.emplace_back(button);
    if (i + 1 == labels.size()) engine::ui::Cancels(button);  // the last answer is the one that backs out
  }
  panels_.emplace_back(panel);
}

std::vector<AlertPanel*> InGameAlerts::openPanels() const {
  std::vector<AlertPanel*> out;
  // A closed panel may still be referenced while its destruction is pending, so it is filtered out
  // here.
  for (const auto& p : panels_)
    if (p && !p->gameObject().destroying()) out.push_back(p.get());
  return out;
}

namespace {
std::unique_ptr<NativeAlerts>& Slot() { return engine::ServiceSlots::Of<NativeAlerts>(); }
}  // namespace

NativeAlerts& NativeAlerts::Get() {
  if (!Slot()) Slot() = std::make_unique<InGameAlerts>();
  return *Slot();
}

void NativeAlerts::Install(std::unique_ptr<NativeAlerts> alerts) { Slot() = std::move(alerts); }

}  // namespace platform
