// Building the modal panel shared by the desktop dialogs.
#include "platform/modal_panel.hpp"

#include <algorithm>

#include "engine/app.hpp"
#include "engine/scene_object.hpp"

namespace platform {
namespace {

// Both portrait orientations share one reference; anything else falls to the landscape one.
engine::Vec2 ReferenceResolution() {
  const auto o = engine::Screen::orientation();
  const bool portrait = o == engine::ScreenOrientation::Portrait || o == engine::ScreenOrientation::PortraitUpsideDown;
  return portrait ? engine::Canvas::kPortraitReference : engine::Canvas::kLandscapeReference;
}

}  // namespace

// The pointers in the returned panel do not own what they point at: they are good until the canvas
// object is destroyed, so code that may run later should hold an engine::Ref instead.
ModalPanel MakeModalPanel(const ModalPanelDesc& desc) {
  using namespace engine::ui;
  ModalPanel panel;
  panel.canvas = MakeCanvas(desc.name, ReferenceResolution(), desc.sortOrder);
  panel.root = &panel.canvas->gameObject();
  panel.root->KeepAcrossScenes();

  const engine::Color shade{0, 0, 0, 0.6f};
  if (desc.backdropIsButton) {
    panel.backdrop = MakeButton(panel.root, "Backdrop", "", Place::Fill());
    auto* image = panel.backdrop->GetComponent<engine::Image>();
    image->color = shade;
    image->cornerRadius = 0;
    // The backdrop covers the whole screen, so a separate pressed colour would make all of it
    // change shade during a press.
    panel.backdrop->pressedColor = panel.backdrop->normalColor;
  } else {
    MakeImage(panel.root, "Backdrop", Place::Fill(), shade);
  }

  // With the default sizes, a canvas 1080 units wide gives min(900, 1000) = 900, and one 800 wide
  // gives min(900, 720) = 720.
  panel.cardWidth = std::min(desc.cardMaxWidth, panel.canvas->size().x - desc.cardMargin);
  panel.card = MakeImage(panel.root, desc.cardName,
                         Place::At(desc.cardAnchor, {panel.cardWidth, desc.cardHeight}, desc.cardOffset),
                         engine::Color::FromHex(0xFFFFFF));
  panel.card->cornerRadius = desc.cardCornerRadius;
  panel.cardObject = &panel.card->gameObject();

  // With the default sizes the stretching title gets a bottom inset of 620 - 40 - 110 = 470. The
  // fixed one is 80 narrower than the card, which keeps the same 40 free on each side.
  const Place titlePlace =
      desc.titleStretches
          ? Place::Stretch(40, desc.cardHeight - desc.titleTop - desc.titleHeight, 40, desc.titleTop)
          : Place::At({0.5f, 1}, {panel.cardWidth - 80, desc.titleHeight}, {0, -desc.titleTop});
  MakeText(panel.cardObject, "Title", desc.title, titlePlace, desc.titleFontSize, kModalInk)->bold = true;
  return panel;
}

engine::Button* ModalPanel::AddButton(const ModalButton& button, const engine::ui::Place& place,
                                      const engine::ui::ButtonStyle& style) const {
  engine::Button* b = engine::ui::MakeButton(cardObject, button.name, button.label, place, style);
  // An empty std::function throws when it is called, so a button without an action gets no
  // listener.
  if (button.onClick) b->onClick.AddListener(button.onClick);
  return b;
}

void ModalPanel::AddButtonPair(const ModalButton& accept, const ModalButton& dismiss) const {
  using engine::ui::Place;
  // The 120 is 50 free at each side plus a gap of 20. On a card 900 wide each button is 390 wide
  // and centred 205 from the middle, so the left one spans -400 to -10.
  const float width = (cardWidth - 120) / 2;
  engine::ui::ButtonStyle acceptStyle;
  acceptStyle.background = engine::Color::FromHex(0x00B894);
  AddButton(accept, Place::At({0.5f, 0}, {width, 130}, {-width / 2 - 10, 50}), acceptStyle);
  engine::ui::ButtonStyle dismissStyle;
  dismissStyle.background = engine::Color::FromHex(0x636E72);
  engine::ui::Cancels(AddButton(dismiss, Place::At({0.5f, 0}, {width, 130}, {width / 2 + 10, 50}), dismissStyle));
}

}  // namespace platform
