// The defender's dive zones.
#include "football/dive.hpp"

#include "engine/physics.hpp"
#include "engine/scene_object.hpp"
#include "football/ai.hpp"

// Turns the ball's entry into one of the defender's two dives. The Ai is looked up on waking and
// again on entry; without one, the entry does nothing.
void Dive::Awake() {
  if (!ai) ai = gameObject().GetComponentInParent<Ai>();
}

void Dive::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject().tag() != "Ball") return;
  if (!ai) ai = gameObject().GetComponentInParent<Ai>();
  if (!ai) return;
  if (ai->anim) {
    ai->anim->SetBool("WalkLeft", false);
    ai->anim->SetBool("WalkRight", false);
  }
  if (isRightSide) ai->DiveRight();
  else ai->DiveLeft();
}
