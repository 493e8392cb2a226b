// The catch animation trigger.
#include "football/recive_ball.hpp"

#include "engine/animation_controller.hpp"
#include "engine/physics.hpp"
#include "engine/scene_object.hpp"

// Starts the catch animation when the ball arrives; other tags are ignored, as is a missing
// animation controller.
void ReciveBall::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject().tag() != "Ball") return;
  if (auto* anim = GetComponent<engine::AnimationController>()) anim->SetTrigger("Recive");
}
