// The door to the devices: input events, drawing, the audio device, screenshots and the
// frame clock. HeadlessBackend lives in the engine; the window backend lives elsewhere.
#pragma once

#include <string>

#include "engine/math.hpp"

namespace engine {

class Runtime;
class Input;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool headless() const = 0;
  // Called once each time a scene has loaded, before the scene's first frame: a backend that
  // draws builds what its first frames would otherwise stop for (shaders, texture uploads).
  virtual void SceneLoaded(Runtime& runtime) { (void)runtime; }
  // Called once before the first frame.
  virtual bool Open(Runtime& runtime) {
    (void)runtime;
    return true;
  }
  virtual void Close() {}
  // Real seconds since the previous frame (a fixed step when headless).
  virtual double NextFrameSeconds() = 0;
  // Delivers this frame's device events into input.
  virtual void PollInput(Input& input) = 0;
  // Draws the frame and feeds the audio device.
  virtual void Present(Runtime& runtime) = 0;
  // Window or offscreen size in pixels.
  virtual Vec2 screenSize() const = 0;
  // Writes a PNG of the last presented frame; false when there is nothing to capture.
  virtual bool Screenshot(const std::string& path) {
    (void)path;
    return false;
  }
  // The user asked to close the window.
  virtual bool quitRequested() const { return false; }
  // Rumble request from the haptics layer: strength 0..1 for `seconds`.
  virtual void Rumble(float strength, float seconds) {
    (void)strength;
    (void)seconds;
  }
};

}  // namespace engine
