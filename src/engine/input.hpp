// Pointer, keys and named axes for the current frame. Devices (the backend) and code (the
// on-screen joystick, the autoplay bot, tests) write into it the same way; a recorder notes the
// writes that change something while the backend polls or the bot acts.
//
// "Pressed this frame" and "released this frame" hold for exactly one frame: the runtime
// clears them at the end of the frame, so input written before a frame is seen by that frame.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>

#include "engine/math.hpp"

namespace engine {

// Key codes: printable keys are their lower-case character; the rest below.
enum class Key : int {
  Space = ' ', Enter = '\r', Escape = 27, A = 'a', D = 'd', P = 'p',
  Left = 1000, Right, Up, Down, F11, F12, F9,
};

class Input {
 public:
  // Class-wide access to the current runtime's input.
  static Input& Get();

  // Pointer (mouse or first touch), in screen pixels with the origin at the bottom left.
  Vec2 pointerPosition() const { return pointer_; }
  bool GetPointerDown(int button) const;  // pressed this frame (button 0 = primary)
  bool GetPointer(int button) const;      // held
  bool GetPointerUp(int button) const;    // released this frame
  float GetAxis(const std::string& name) const;
  bool GetKeyDown(Key key) const { return keysDown_.count(int(key)) > 0; }
  bool GetKey(Key key) const { return keysHeld_.count(int(key)) > 0; }
  bool GetKeyUp(Key key) const { return keysUp_.count(int(key)) > 0; }
  bool cursorVisible = true;

  // Writers (backend, bot, tests).
  void SetPointerPosition(Vec2 p);
  void PressPointer(int button);
  void ReleasePointer(int button);
  void SetAxis(const std::string& name, float value);
  void PressKey(Key key);
  void ReleaseKey(Key key);

  // Frame boundary: forgets the one-frame flags; per-frame pointer axes go back to 0.
  void EndFrame();

 private:
  static constexpr int kButtons = 3;
  Vec2 pointer_{0, 0};
  std::array<bool, kButtons> held_{}, down_{}, up_{};
  std::map<std::string, float> axes_;
  std::set<int> keysDown_, keysHeld_, keysUp_;
};

}  // namespace engine
