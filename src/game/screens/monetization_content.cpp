/*
 * Builds the privacy consent dialogue in code and registers the factories and hooks through which
 * monetization objects are created. RegisterMonetizationContent is the entry point: it ties
 * factories to resource paths and fills two hooks in GameManager. The consent factories lead to
 * BuildConsentDialogue, which lays out the panel for one orientation, hands its widgets to the
 * ConsentDialogue component, binds their events to it and returns the root inactive. Registration
 * has to come before the first load from those paths.
 */
#include "game/screens/monetization_content.hpp"

#include <string>

#include "core/game_manager.hpp"
#include "engine/resources.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "monetization/pallora.hpp"
#include "monetization/pl_privacy_consent.hpp"
#include "platform/analytics_sdk.hpp"

namespace game {
namespace {

using engine::Color;
using engine::Vec2;
namespace ui = engine::ui;

const Color kInk = Color::FromHex(0x2D3436);
const Color kPaper = Color::FromHex(0xFFFFFF);
const Color kAccent = Color::FromHex(0x000080);

// A check box with a wrapped label beside it; the box keeps its size whatever the label's length.
engine::Toggle* MakeCheckRow(engine::SceneObject* parent, const std::string& name, const ui::Place& place) {
  ui::ToggleStyle style;
  style.box = Color::FromHex(0xDFE6E9);
  style.textColor = kInk;
  style.fontSize = 38;
  engine::Toggle* toggle = ui::MakeToggle(parent, name, "", place, false, style);
  // The box is looked up by its child name; if the toggle has no such child, it keeps its default
  // layout.
  if (auto* box = toggle->gameObject().FindChild("Background")) {
    auto* rect = box->GetComponent<engine::UIRect>();
    // Both anchors share the middle of the left edge, so sizeDelta is the actual size and a taller
    // row does not stretch the box.
    rect->anchorMin = rect->anchorMax = {0, 0.5f};
    rect->pivot = {0, 0.5f};
    rect->sizeDelta = {72, 72};
  }
  // The 96 unit inset clears the 72 unit box and leaves a gap of 24 before the text.
  if (auto* label = ui::LabelOf(*toggle)) label->rectTransform()->SetStretch(96, 0, 0, 0);
  return toggle;
}

}  // namespace

engine::SceneObject* BuildConsentDialogue(engine::SceneObject* parent, bool portrait) {
  const Vec2 reference = portrait ? engine::Canvas::kPortraitReference : engine::Canvas::kLandscapeReference;
  const char* name = portrait ? "Consent-Dialogue (Portrait)" : "Consent-Dialogue (Landscape)";
  engine::Canvas* canvas = ui::MakeCanvas(name, reference, kConsentSortOrder, parent);
  engine::SceneObject* root = &canvas->gameObject();
  auto* dialogue = root->AddComponent<ConsentDialogue>();

  // The backdrop takes every press outside the panel: nothing underneath can be used.
  ui::MakeImage(root, "Backdrop", ui::Place::Fill(), Color{0, 0, 0, 0.7f});
  // On the 1080 x 1920 portrait reference this leaves 60 units at each side; on the 1920 x 1080
  // landscape one, 210 at each side and 90 above and below.
  const Vec2 panelSize = portrait ? Vec2{960, 1240} : Vec2{1500, 900};
  engine::Image* panel = ui::MakeImage(root, "Panel", ui::Place::Center(panelSize), kPaper);
  panel->cornerRadius = 36;
  engine::SceneObject* p = &panel->gameObject();

  // Rows stacked from the panel's top edge, in canvas units.
  auto row = [&](float top, float height, float left = 60) {
    // The bottom inset is what remains under the row: in portrait the title row (top 50, height
    // 120) gets 1240 - 50 - 120 = 1070.
    return ui::Place::Stretch(left, panelSize.y - top - height, 60, top);
  };
  // With these heights the last row ends at 970 of 1240 in portrait and at 700 of 900 in
  // landscape. The rest is for the Accept button, which is placed from the bottom edge and does
  // not move with y, so taller rows can run into it.
  const float bodyHeight = portrait ? 240 : 150;
  const float rowHeight = portrait ? 200 : 110;
  float y = 50;
  engine::Text* title = ui::MakeText(p, "Title", "Your Privacy", row(y, 120), 64, kInk, engine::TextAlign::MiddleLeft);
  title->bold = true;
  y += 140;
  ui::MakeText(p, "Body",
               "We and our partners use data from your device to keep the game free: to measure how it is "
               "played and to show ads. Tell us what you agree to.",
               row(y, bodyHeight), 36, kInk, engine::TextAlign::UpperLeft);
  y += bodyHeight + 30;
  engine::Toggle* privacy = MakeCheckRow(p, "PrivacyToggle", row(y, rowHeight));
  privacy->SetIsOnWithoutNotify(true);  // accepting the policy is the usual answer; the player can untick it
  y += rowHeight + 10;
  ui::ButtonStyle link;
  // Zero alpha hides the button face, so only the accent-coloured text shows, like a link.
  link.background = Color{1, 1, 1, 0};
  link.textColor = kAccent;
  link.fontSize = 36;
  link.bold = false;
  // The left inset of 156 is the row's usual 60 plus the label's 96, which lines the link up with
  // the text of the check box above.
  engine::Button* policy = ui::MakeButton(p, "PrivacyButton", "Read the Privacy Policy", row(y, 80, 156), link);
  y += 100;
  engine::Toggle* consent = MakeCheckRow(p, "ConsentToggle", row(y, rowHeight));

  ui::ButtonStyle accept;
  accept.fontSize = 52;
  const Vec2 acceptSize = portrait ? Vec2{720, 140} : Vec2{600, 120};
  engine::Button* acceptButton =
      ui::MakeButton(p, "AcceptButton", "Accept", ui::Place::At({0.5f, 0}, acceptSize, {0, portrait ? 60.0f : 40.0f}), accept);
  ui::ButtonStyle close;
  close.background = Color::FromHex(0xB2BEC3);
  close.fontSize = 52;
  engine::Button* closeButton = ui::MakeButton(p, "CloseButton", "X", ui::Place::At({1, 1}, {110, 110}, {-30, -30}), close);

  dialogue->PrivacyToggle = privacy;
  dialogue->PrivacyText = ui::LabelOf(*privacy);
  dialogue->PrivacyButton = policy;
  dialogue->ConsentToggle = consent;
  dialogue->ConsentText = ui::LabelOf(*consent);
  dialogue->AcceptButton = acceptButton;
  dialogue->CloseButton = closeButton;

  // Bindings, as the editor would make them.
  engine::Ref<ConsentDialogue> d(dialogue);
  // Each listener holds a Ref and tests it before the call, so an event that arrives after the
  // component is gone does nothing.
  privacy->onValueChanged.Add([d](bool) {
    if (d) d->CheckConsentStatus();
  });
  acceptButton->onClick.AddListener([d] {
    if (d) d->AcceptConsentStatus();
  });
  closeButton->onClick.AddListener([d] {
    if (d) d->CloseConsentDialogue();
  });
  policy->onClick.AddListener([d] {
    if (d) d->OpenPrivacyURL();
  });

  root->SetActive(false);  // the consent component shows it when the player must answer
  return root;
}

void RegisterConsentTemplates() {
  // The two registrations differ in path and in the flag they pass, so a change to the builder
  // reaches both orientations.
  engine::Resources::RegisterTemplate<ConsentDialogue>(
      PL_PrivacyConsent::kLandscapeDialoguePath,
      [](engine::SceneObject* parent) { return BuildConsentDialogue(parent, false); });
  engine::Resources::RegisterTemplate<ConsentDialogue>(
      PL_PrivacyConsent::kPortraitDialoguePath,
      [](engine::SceneObject* parent) { return BuildConsentDialogue(parent, true); });
}

void RegisterAnalyticsSettingsTemplate() {
  engine::Resources::RegisterTemplate<platform::AnalyticsSettings>(
      platform::AnalyticsSettings::kTemplatePath, [](engine::SceneObject* parent) {
        engine::SceneObject* object = engine::SceneObject::Create("AnalyticsSettings", parent);
        // Loading happens inside the factory, before the object is handed back to the caller.
        object->AddComponent<platform::AnalyticsSettings>()->LoadFromResources();
        return object;
      });
}

void RegisterMonetizationContent() {
  RegisterConsentTemplates();
  RegisterHouseAdTemplates();
  RegisterAnalyticsSettingsTemplate();
  // Each call creates another object without looking for an existing one; that check belongs to
  // PalloraExists.
  GameManager::CreatePallora = [] { engine::SceneObject::Create("Pallora")->AddComponent<Pallora>(); };
  GameManager::PalloraExists = [] {
    // The scene search covers a component that is present while Instance is not set.
    return static_cast<bool>(Pallora::Instance) || engine::SceneObject::FindComponent<Pallora>() != nullptr;
  };
}

}  // namespace game
