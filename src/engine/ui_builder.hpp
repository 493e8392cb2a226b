// Helpers for building UI in code: a canvas, rectangles placed by anchors, and the usual widgets
// (panel, image, text, button, slider, toggle) with a sensible look. Each returns the main
// component of the object it made; reach the object through gameObject().
//
// Child names are fixed so code can find parts later: a button's label is "Label"; a slider has
// "Background", "Fill" and "Handle"; a toggle has "Background", "Background/Checkmark" and "Label".
#pragma once

#include <memory>
#include <string>

#include "engine/ui.hpp"

namespace engine {
class SceneObject;
}

namespace engine::ui {

// Where a rectangle sits in its parent (see UIRect for the meaning of each field).
struct Place {
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 position{0, 0};  // anchoredPosition
  Vec2 size{100, 100};  // sizeDelta

  // Stretched over the parent, `inset` canvas units in from every side.
  static Place Fill(float inset = 0);
  // Stretched over the parent with an inset per side.
  static Place Stretch(float left, float bottom, float right, float top);
  // Stretched between two anchors (fractions of the parent), no insets.
  static Place Span(Vec2 anchorMin, Vec2 anchorMax);
  // A fixed size at the parent's centre, moved by offset.
  static Place Center(Vec2 size, Vec2 offset = {0, 0});
  // A fixed size pinned to an anchor point with the pivot on the same point, so an anchor at a
  // corner or edge keeps the rectangle inside the parent whatever its size.
  static Place At(Vec2 anchor, Vec2 size, Vec2 offset = {0, 0});

  Place WithPivot(Vec2 p) const;
};

// Applies a placement to a rectangle.
void Apply(UIRect& rect, const Place& place);

struct ButtonStyle {
  Color background = Color::FromHex(0x2E86DE);
  Color textColor{1, 1, 1, 1};
  float fontSize = 56;
  float cornerRadius = 24;
  bool bold = true;
};

struct SliderStyle {
  Color background = Color::FromHex(0x2D3436, 0.85f);
  Color fill = Color::FromHex(0x00B894);
  Color handle{1, 1, 1, 1};
  float handleWidth = 48;  // 0: no handle (a progress bar)
  float cornerRadius = 12;
};

struct ToggleStyle {
  Color box{1, 1, 1, 1};
  Color check = Color::FromHex(0x00B894);
  Color textColor{1, 1, 1, 1};
  float fontSize = 44;
};

// A root canvas object (Canvas + UIRect) with the given reference resolution and sort order,
// scaled by the screen's tighter axis (Canvas::ScaleMode::Expand).
Canvas* MakeCanvas(const std::string& name, Vec2 referenceResolution = Canvas::kPortraitReference,
                   int sortOrder = 0, SceneObject* parent = nullptr);
// An empty rectangle (a container).
UIRect* MakeRect(SceneObject* parent, const std::string& name, const Place& place);
// A flat-coloured panel stretched between two anchors.
Image* MakePanel(SceneObject* parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Color color);
Image* MakeImage(SceneObject* parent, const std::string& name, const Place& place, Color color = {1, 1, 1, 1},
                 std::shared_ptr<Texture> texture = nullptr);
RawImage* MakeRawImage(SceneObject* parent, const std::string& name, const Place& place,
                       std::shared_ptr<Texture> texture = nullptr);
Text* MakeText(SceneObject* parent, const std::string& name, const std::string& text, const Place& place,
               float fontSize = 48, Color color = {1, 1, 1, 1}, TextAlign align = TextAlign::MiddleCenter);
// A rounded button with a centred label (shrunk to fit when it is a little too long); the button
// tints its background by state.
Button* MakeButton(SceneObject* parent, const std::string& name, const std::string& label, const Place& place,
                   const ButtonStyle& style = {});
// A horizontal slider; interactive false makes a display-only bar (not tinted as disabled).
Slider* MakeSlider(SceneObject* parent, const std::string& name, const Place& place, float minValue = 0,
                   float maxValue = 1, float value = 0, bool interactive = true, const SliderStyle& style = {});
// A check box with a label to its right.
Toggle* MakeToggle(SceneObject* parent, const std::string& name, const std::string& label, const Place& place,
                   bool isOn = false, const ToggleStyle& style = {});

// Makes the button the one the cancel key presses while it is on top (see CancelButton); returns it.
Button* Cancels(Button* button);

// The label of a button made by MakeButton (or any child Text named "Label"), or nullptr.
Text* LabelOf(const Component& control);

}  // namespace engine::ui
