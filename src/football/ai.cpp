// The defender's movement, animation state, dives and catch.
#include "football/ai.hpp"

#include "core/game_manager.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"

namespace {
constexpr float kTurnDistance = 2.0f;     // reverses this close to an end point
constexpr float kArriveDistance = 1.5f;   // the forward walk has arrived
constexpr float kForwardSpeed = 0.1f;     // units per second of the forward walk
}  // namespace

void Ai::OnEnable() {
  if (!anim) anim = GetComponent<engine::AnimationController>();
  if (!agent) agent = GetComponent<engine::NavAgent>();
  // Takes precedence: with both walks enabled, no sideways direction is picked here.
  if (canMoveFarword) {
    MoveTowardPlayer();
    return;
  }
  if (canMoveLeftRight) {
    const bool right = engine::Random::Range(0, 2) == 1;
    // Must come before the first step, because that step may already be within turning distance
    // and reverse the direction itself.
    SetWalk(right);
    if (right) MoveRight();
    else MoveLeft();
  }
}

void Ai::Update() {
  CheckDistance();
  if (!canMoveLeftRight) return;
  if (isMovingRight) MoveRight();
  else MoveLeft();
}

// The direction is stored even without an animator, so the walk still turns. The two flags are
// kept opposite, so only one sideways animation is requested.
void Ai::SetWalk(bool right) {
  isMovingRight = right;
  if (!anim) return;
  anim->SetBool("WalkRight", right);
  anim->SetBool("WalkLeft", !right);
}

// Covers a fraction of the remaining way each frame: MoveSpeed 0.5 with a delta of 0.02 gives
// 0.01. Steps therefore shrink near the goal, which is why the turn happens at a distance and not
// on reaching the point.
void Ai::MoveRight() {
  if (!canMoveLeftRight || !RightMovePoint) return;
  const engine::Vec3 goal = RightMovePoint->transform().position();
  const engine::Vec3 p = engine::SlerpVectors(transform().position(), goal, engine::Time::delta() * MoveSpeed);
  transform().SetPosition(p);
  if (engine::Distance(p, goal) <= kTurnDistance) SetWalk(false);
}

void Ai::MoveLeft() {
  if (!canMoveLeftRight || !LeftMovePoint) return;
  const engine::Vec3 goal = LeftMovePoint->transform().position();
  const engine::Vec3 p = engine::SlerpVectors(transform().position(), goal, engine::Time::delta() * MoveSpeed);
  transform().SetPosition(p);
  if (engine::Distance(p, goal) <= kTurnDistance) SetWalk(true);
}

// An agent and a target are required, but a missing animator only means walking without the
// animation.
void Ai::MoveTowardPlayer() {
  if (!agent || !FarwordPoint) {
    engine::Log::Warning("Ai: \"" + gameObject().name() + "\" walks forward but has no " +
                         (agent ? "FarwordPoint" : "navigation agent"));
    return;
  }
  agent->speed = kForwardSpeed;
  if (anim) anim->SetBool("WalkFarword", true);
  agent->isStopped = false;
  agent->SetDestination(FarwordPoint->transform().position());
}

void Ai::CheckDistance() {
  // An agent without a path reports 0 left; only a walk that was started can arrive.
  if (!canMoveFarword || !agent || !agent->hasPath()) return;
  if (agent->remainingDistance() > kArriveDistance) return;
  agent->isStopped = true;
  if (anim) anim->SetBool("WalkFarword", false);
  // Later frames pass through here again, so only the first arrival is recorded.
  if (!arrivedAt) arrivedAt = engine::Time::unscaledTime();
  GameManager::Instance().GameLoose();
}

void Ai::DiveLeft() {
  if (canDive && anim) anim->SetTrigger("DiveLeft");
}

void Ai::DiveRight() {
  if (canDive && anim) anim->SetTrigger("DiveRight");
}

// Only the position is written; the ball keeps its rotation. Without a ball or CatchedPos nothing
// happens.
void Ai::SetBallOnHands(engine::SceneObject* ball) {
  if (!ball || !CatchedPos) return;
  ball->transform().SetPosition(CatchedPos->transform().position());
}
