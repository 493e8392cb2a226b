// The ball's spin.
#include "football/ball_rotater.hpp"

#include "engine/scene_object.hpp"
#include "engine/time.hpp"

// Spins the ball in place. At 300 degrees per second, a 0.02 s frame rolls 6 degrees and turns 1.
void BallRotater::Update() {
  if (!allowRotate) return;
  const float step = engine::Time::delta() * rotationSpeed;
  transform().Rotate(-engine::kRight, step, engine::Transform::Space::Self);
  transform().Rotate(engine::kUp, step - 5, engine::Transform::Space::Self);
}
