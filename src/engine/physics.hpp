// Physics volumes (placeholder until the physics module lands).
#pragma once
#include "engine/component.hpp"
namespace engine {
class Collider : public Component {};
class PhysicsWorld {
 public:
  void Step(float dt) { (void)dt; }
};
}  // namespace engine
