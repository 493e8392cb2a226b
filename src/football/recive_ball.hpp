// The catch animation: a team-mate fires its "Recive" trigger when the ball enters its volume.
#pragma once

#include "engine/component.hpp"

class ReciveBall : public engine::Component {
 public:
  // A collider tagged "Ball" entering this object's trigger volume fires "Recive" on this
  // object's animation controller.
  void OnTriggerEnter(engine::Collider& other) override;
};
