// The camera rig's shake.
#include "football/screen_shake.hpp"

#include "engine/random.hpp"
#include "engine/scene_object.hpp"
#include "football/top_down_camera.hpp"

// Jolts the rig around a remembered position with a shrinking radius; without a camera the radius
// is 0.
void ScreenShake::Shake() {
  originPosition = transform().position();
  shakeIntensity = cam ? cam->intensity : 0.0f;
}

void ScreenShake::Update() {
  if (screenShake) {
    Shake();
    screenShake = false;
  }
  // From 0.35 with decay 0.1, four frames jolt.
  if (shakeIntensity > 0) {
    transform().SetPosition(originPosition + engine::Random::InsideUnitSphere() * shakeIntensity);
    shakeIntensity -= shakeDecay;
  }
}
