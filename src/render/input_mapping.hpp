// Device events to engine input: mouse and the first touch drive the pointer (screen pixels,
// origin at the bottom left) and pointer button 0; the keyboard and game controllers write the
// "Horizontal" axis and keys; controllers are opened and closed as they are plugged in.
//
// Keys: arrows and A/D steer "Horizontal" (-1..1); Space, Enter, Esc, P and every other key
// pass through as engine keys. A controller's left stick and d-pad steer "Horizontal", its A
// button acts as Space and Start as Esc. The axis is written only while a device steers it
// (and once more when it returns to rest), so values set by code are not overwritten.
#pragma once

#include <SDL.h>

#include <map>
#include <optional>

#include "engine/input.hpp"

namespace render {

// How window coordinates map to drawable pixels (they differ on high-density screens).
struct PointerSpace {
  int windowWidth = 1, windowHeight = 1;  // window coordinates (mouse events)
  int pixelWidth = 1, pixelHeight = 1;    // drawable pixels (engine screen space)
};

class InputMapping {
 public:
  static constexpr float kStickDeadZone = 0.2f;  // stick travel ignored around the centre
  static constexpr float kMouseAxisScale = 0.1f;  // "Mouse X/Y" per pixel of motion

  InputMapping() = default;
  ~InputMapping();
  InputMapping(const InputMapping&) = delete;
  InputMapping& operator=(const InputMapping&) = delete;

  // Applies one event; events that are not input are ignored.
  void Handle(const SDL_Event& event, engine::Input& input, const PointerSpace& space);
  // Writes the steering axis from the keys and sticks held now; call after the frame's events.
  void Finish(engine::Input& input);
  // Rumbles the controller used last, strength 0..1 for `seconds`; nothing without one.
  void Rumble(float strength, float seconds);
  // Engine key for an SDL key, if it has one.
  static std::optional<engine::Key> MapKey(SDL_Keycode key);
  size_t controllerCount() const { return controllers_.size(); }

 private:
  void SetPointer(engine::Input& input, float windowX, float windowY, const PointerSpace& space);

  std::map<SDL_JoystickID, SDL_GameController*> controllers_;
  SDL_JoystickID lastController_ = -1;
  bool padLeft_ = false, padRight_ = false;
  float stick_ = 0;
  float lastAxis_ = 0;
  std::optional<SDL_FingerID> finger_;
};

}  // namespace render
