// The ball's spin while it flies.
#pragma once

#include "engine/component.hpp"

class BallRotater : public engine::Component {
 public:
  float rotationSpeed = 0;   // degrees per second of scaled time
  bool allowRotate = false;  // on while the ball flies

  // Every frame while allowed: a roll about the ball's own −right axis by Δt·rotationSpeed
  // degrees, then a turn about its own up axis by Δt·rotationSpeed − 5 degrees.
  void Update() override;
};
