// A dive zone beside the defender: the ball entering it makes the defender dive to that side.
#pragma once

#include "engine/component.hpp"
#include "engine/object.hpp"

class Ai;

class Dive : public engine::Component {
 public:
  bool isRightSide = false;  // this zone is on the defender's right
  engine::Ref<Ai> ai;        // unassigned: the Ai on this object or its nearest parent with one

  void Awake() override;
  // A collider tagged "Ball": both walk animations off, then the dive to this zone's side.
  void OnTriggerEnter(engine::Collider& other) override;
};
