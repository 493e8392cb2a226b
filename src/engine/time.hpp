// The game clock of the current runtime. Scaled time is real frame time times the time scale.
#pragma once

#include <cstdint>

namespace engine {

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
};

}  // namespace engine
