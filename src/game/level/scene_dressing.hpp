// Small authoring helpers shared by the game's scene builders: the main camera, the canvas
// reference resolution for the game's orientation, the pitch backdrop and action buttons.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"

namespace engine {
class SceneObject;
class Camera;
class Canvas;
}  // namespace engine

namespace game {

// How the game is played with a keyboard and a game controller, in three short lines.
inline constexpr const char* kControlsText =
    "Drag the stick, or hold Space and steer with \xE2\x86\x90/\xE2\x86\x92 (A/D); let go to kick.\n"
    "Controller: left stick aims, A kicks, Start pauses.\n"
    "Esc pauses or closes, F11 full screen, F12 screenshot, F9 bug report.";

// A root "Main Camera" tagged "MainCamera" that clears to `background`.
engine::Camera* MakeMainCamera(engine::Color background);
// The canvas reference resolution for the game's orientation (portrait or landscape).
engine::Vec2 CanvasReference();
// The game's orientation is landscape (a desktop window follows its shape unless the command
// line fixed the orientation).
bool IsLandscape();

// Lays a screen out again when the game's orientation changes, as when a desktop window is made
// tall or wide: every registered step runs once with the orientation when it is added, and all
// of them run again, in order, whenever the orientation differs from the one last applied. Put
// one on a screen's canvas; it lays out that screen's rectangles whether they are shown or not.
class OrientationLayout final : public engine::Component {
 public:
  using Step = std::function<void(bool landscape)>;
  // The screen's layout on the canvas object, made on first use.
  static OrientationLayout& On(engine::SceneObject& canvasObject);

  void Add(Step step);  // runs it now, and at every change
  // The rectangle takes `portrait` or `landscape` by the orientation.
  void Place(engine::UIRect* rect, const engine::ui::Place& portrait, const engine::ui::Place& landscape);
  std::optional<bool> applied() const { return applied_; }

  void OnEnable() override { Refresh(); }
  void Update() override { Refresh(); }
  void Refresh();  // applies the steps when the orientation differs from the one applied

 private:
  std::vector<Step> steps_;
  std::optional<bool> applied_;
};

// A root canvas for one of the game's screens: its reference resolution follows the game's
// orientation (portrait 1080 x 1920, landscape 1920 x 1080) and it scales by the tighter axis.
engine::Canvas* MakeScreenCanvas(const std::string& name, int sortOrder = 0, engine::SceneObject* parent = nullptr);
// A full-screen striped pitch with its centre circle under parent (a canvas or rectangle).
void MakePitchBackground(engine::SceneObject* parent);
// A rounded button look: background colour, label size, corner radius (canvas units), label colour.
engine::ui::ButtonStyle RoundedButton(uint32_t background, float fontSize, float cornerRadius,
                                      uint32_t text = 0xFFFFFF);
// A modal window of the game's dialogs: a full-screen dimmed backdrop under parent and a dark
// green rounded window of `size` canvas units at the centre. Returns the window (its children
// go there).
engine::SceneObject* MakeDialogWindow(engine::SceneObject* parent, engine::Vec2 size);

// A button whose press calls the owner's actions in order, while the owner still exists.
template <typename Owner>
engine::Button* ActionButton(engine::SceneObject* parent, const char* name, const char* label,
                             const engine::ui::Place& place, const engine::ui::ButtonStyle& style,
                             engine::Ref<Owner> owner, std::initializer_list<void (Owner::*)()> actions) {
  engine::Button* b = engine::ui::MakeButton(parent, name, label, place, style);
  for (auto action : actions)
    b->onClick.AddListener([owner, action] {
      if (owner) (owner.get()->*action)();
    });
  return b;
}

}  // namespace game
