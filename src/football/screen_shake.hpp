// A decaying random jolt of the camera rig: asked for by setting screenShake, it starts from
// the rig's position at the next frame and loses 0.1 of jolt radius every frame.
#pragma once

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"

class TopDownCamera;

class ScreenShake : public engine::Component {
 public:
  engine::Vec3 originPosition{0, 0, 0};  // where the rig was when the shake began
  float shakeDecay = 0.1f;               // jolt radius lost per frame, whatever the frame time
  float shakeIntensity = 0;              // jolt radius now; 0 = still
  bool screenShake = false;              // a shake was asked for
  engine::Ref<TopDownCamera> cam;        // the rig's camera (its intensity starts the shake)

  // Starts a shake from the rig's current position at the camera's intensity.
  void Shake();
  void Update() override;
};
