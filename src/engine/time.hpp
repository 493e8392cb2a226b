// The game clock of the current runtime. Scaled time is real frame time times the time scale.
#pragma once

#include <cstdint>

namespace engine {

class SceneObject;

class Time {
 public:
  static float scale();
  static void SetScale(float scale);  // 0 pauses scaled time; negative is treated as 0
  static float delta();               // scaled seconds of this frame (fixed step inside FixedUpdate)
  static float unscaledDelta();       // real seconds of this frame, capped at 1/3
  static float fixedDelta();          // 0.02 scaled seconds
  static double time();               // scaled seconds since start
  static double unscaledTime();       // real seconds since start
  static uint64_t frame();            // frames since start

  // A full-screen ad covers the game, as on a phone: from the next frame on and for as long as
  // `cover` lives, the game under it stands still. Scaled time, the physics steps and the waits
  // of routines (scaled and real) do not advance, and delta() and unscaledDelta() answer 0;
  // scale() is left as it is. The components of `cover` and of its children see the frame's
  // times as usual, and unscaledTime() (the device's clock) runs on for everyone. The game goes
  // on from where it stood in the frame after `cover` is destroyed.
  static void SuspendUnder(SceneObject& cover);
  static bool suspended();  // a cover lives (as of this frame's start)
};

}  // namespace engine
