// UI (placeholder until the UI module lands).
#pragma once
#include "engine/math.hpp"
namespace engine {
class Input;
class UISystem {
 public:
  void ProcessPointer(Input& input, Vec2 screenSize) { (void)input; (void)screenSize; }
};
}  // namespace engine
