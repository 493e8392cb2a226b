// The modal panel the desktop stand-ins for native dialogs are drawn on: a canvas above the
// screens, a full-screen backdrop that catches the pointer so nothing underneath can be used, and
// a rounded white card with a bold title. The canvas survives scene loads; closing the dialog is
// destroying the canvas object.
#pragma once

#include <functional>
#include <string>

#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"

namespace platform {

inline const engine::Color kModalInk = engine::Color::FromHex(0x2D3436);  // dark text on the card

struct ModalPanelDesc {
  std::string name;   // the canvas object's name
  int sortOrder = 0;  // of the canvas; above every screen
  // The backdrop is a button (pressing beside the card, as beside a device's sheet); otherwise it
  // is an image that only blocks the pointer.
  bool backdropIsButton = false;

  std::string cardName = "Box";
  float cardMaxWidth = 900;             // canvas units
  float cardMargin = 80;                // canvas units kept free beside the card on narrow screens
  float cardHeight = 620;               // canvas units
  engine::Vec2 cardAnchor{0.5f, 0.5f};  // point of the canvas the card is pinned to (its pivot too)
  engine::Vec2 cardOffset{0, 0};        // canvas units from that point
  float cardCornerRadius = 32;          // canvas units

  std::string title;
  float titleFontSize = 60;  // canvas units
  float titleTop = 40;       // canvas units from the card's top edge; 40 in from each side
  float titleHeight = 110;   // canvas units
  // The title stretches with the card (its bottom inset fixed) instead of keeping its size.
  bool titleStretches = false;
};

// A button of the card: its object name, its label and what a press does.
struct ModalButton {
  std::string name;
  std::string label;
  std::function<void()> onClick;
};

// The parts of a panel made by MakeModalPanel.
struct ModalPanel {
  engine::Canvas* canvas = nullptr;
  engine::SceneObject* root = nullptr;        // the canvas object: the dialog's own component goes here
  engine::Button* backdrop = nullptr;         // the backdrop button; nullptr unless backdropIsButton
  engine::Image* card = nullptr;
  engine::SceneObject* cardObject = nullptr;  // parent of the dialog's texts and buttons
  float cardWidth = 0;                        // canvas units

  // Adds a button to the card; onClick runs on each press.
  engine::Button* AddButton(const ModalButton& button, const engine::ui::Place& place,
                            const engine::ui::ButtonStyle& style = {}) const;
  // Adds two buttons side by side along the card's bottom: a green one that goes ahead on the
  // left, a grey one that dismisses on the right (and answers the cancel key).
  void AddButtonPair(const ModalButton& accept, const ModalButton& dismiss) const;
};

// Builds the canvas, backdrop, card and title described; the reference resolution follows the
// screen's orientation.
ModalPanel MakeModalPanel(const ModalPanelDesc& desc);

}  // namespace platform
