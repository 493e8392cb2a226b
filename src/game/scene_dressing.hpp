// Small authoring helpers shared by the game's scene builders: the main camera, the canvas
// reference resolution for the game's orientation, the pitch backdrop and action buttons.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"

namespace engine {
class SceneObject;
class Camera;
}  // namespace engine

namespace game {

// A root "Main Camera" tagged "MainCamera" that clears to `background`.
engine::Camera* MakeMainCamera(engine::Color background);
// The canvas reference resolution for the game's orientation (portrait or landscape).
engine::Vec2 CanvasReference();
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
