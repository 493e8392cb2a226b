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
  // Raw draws taken from the generator since it was seeded; Skip takes n more and drops them
  // (a replay takes the draws of the input it replays this way).
  static uint64_t Draws();
  static void Skip(uint64_t n);
};

}  // namespace engine
