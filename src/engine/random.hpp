// The one seedable random generator of the game.
#pragma once

#include <cstdint>

#include "engine/math.hpp"

namespace engine {

class Random {
 public:
  static void Seed(uint64_t seed);
  static int Range(int min, int maxExclusive);    // min when the range is empty
  static float Range(float min, float max);       // both ends inclusive
  static float Value();                           // 0..1 inclusive
  static Vec3 InsideUnitSphere();
};

}  // namespace engine
