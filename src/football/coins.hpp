// A spinning coin pick-up worth 5: the first collider to enter it adds 5 to the saved coins
// (saved at once) and to the level's picked-up coins, leaves a burst effect and hides the coin.
#pragma once

#include <cstdint>

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace engine {
class SceneObject;
}

class TSY_GamePlay;

class Coins : public engine::Component {
 public:
  static constexpr int32_t kValue = 5;  // coins per pick-up
  static constexpr float kSpin = 50;    // degrees per second of scaled time about the coin's up axis

  engine::Ref<engine::SceneObject> particale;  // the pick-up effect to copy (its ParticleEffect is copied)
  engine::Ref<engine::Text> CoinText;          // shows the saved coin total
  engine::Ref<TSY_GamePlay> tsy;               // the level controller; unassigned: the scene's
  bool enter = false;                          // already collected

  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;
};
