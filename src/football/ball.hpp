// The ball's lose path: the first touch of a collider tagged "GameOver" shakes the camera,
// hands the ball to the defender it touched (or drops it), stops the flight and loses the level.
#pragma once

#include "engine/audio.hpp"
#include "engine/component.hpp"
#include "engine/object.hpp"

class PlayerController;

class Ball : public engine::Component {
 public:
  engine::Ref<PlayerController> player;  // unassigned: the scene's pass-chain controller
  engine::Ref<engine::SoundSource> Losse;  // unassigned: the source on "LosseSound"
  bool isGameOver = false;                 // the level was lost by this ball; later touches are ignored
  engine::Ref<engine::SceneObject> lostTo;  // what the ball touched when it lost the level
  double lostAt = 0;                        // unscaled game time of that touch

  void Start() override;
  void OnCollisionEnter(engine::Collider& other) override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  void Touched(engine::Collider& other);
};
