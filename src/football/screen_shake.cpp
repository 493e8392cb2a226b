// The camera rig's shake.
#include "football/screen_shake.hpp"

#include "engine/random.hpp"
#include "engine/scene_object.hpp"
#include "football/camera_parent.hpp"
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
  if (shakeIntensity > 0) {
    // Drawn also when the rig keeps still, so the game's random sequence does not depend on it.
    const engine::Vec3 jolt = engine::Random::InsideUnitSphere() * shakeIntensity;
    if (!CameraParent::MotionReduced()) transform().SetPosition(originPosition + jolt);
    shakeIntensity -= shakeDecay;
  }
}
