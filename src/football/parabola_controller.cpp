// The ball's flight component: one flight per kick along the path through the control points.
#include "football/parabola_controller.hpp"

#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "football/ball_rotater.hpp"
#include "football/player_controller.hpp"
#include "football/scene_lookup.hpp"

namespace {
// Runs a pass from kick to hand-over. Kicked disables the player controller and schedules
// FollowParabola, which rebuilds the path, puts the ball on its first point and sets Animation.
// Update then moves the ball until the duration is used up and calls swtichToNextPlayer.
constexpr float kWindUp = 0.5f;        // seconds from the kick to the flight
constexpr float kReenableAfter = 2.0f;  // seconds from the flight's start to aiming again
}  // namespace

ParabolaController::ParabolaController() = default;
ParabolaController::~ParabolaController() = default;

void ParabolaController::Start() {
  if (!player) player = football::FindSceneComponent<PlayerController>();
  parabolaFly = std::make_unique<ParabolaFly>(ParabolaRoot.get());
  // Dropping an unusable path lets the other methods test just the pointer.
  if (!parabolaFly->valid()) parabolaFly.reset();
  if (Autostart && parabolaFly) FollowParabola();
}

void ParabolaController::Kicked() {
  if (player) {
    player->Kick();
    player->SetEnabled(false);
  }
  Invoke([this] { FollowParabola(); }, kWindUp);
}

void ParabolaController::FollowParabola() {
  if (!parabolaFly) {
    engine::Log::Warning("ParabolaController: \"" + gameObject().name() + "\" has no flight path to follow");
    return;
  }
  if (auto* spin = GetComponent<BallRotater>()) spin->allowRotate = true;
  // The path holds copies of the control points' positions, so it must be rebuilt after they move
  // and before the flight starts.
  RefreshTransforms(Speed);
  animationTime = 0;
  if (!parabolaFly->Points.empty() && parabolaFly->Points[0])
    transform().SetPosition(parabolaFly->Points[0]->transform().position());
  Animation = true;
  // Counted from take-off, not from landing, so control returns after this delay whatever the
  // flight's length.
  Invoke([this] { ActivePlayer(); }, kReenableAfter);
}

void ParabolaController::ActivePlayer() {
  if (player) player->SetEnabled(true);
}

// No duration exceeds FLT_MAX, so the next Update takes its end branch, which still hands over to
// the next player.
void ParabolaController::StopFollow() { animationTime = FLT_MAX; }

void ParabolaController::RefreshTransforms(float speed) {
  if (parabolaFly) parabolaFly->RefreshTransforms(speed);
}

void ParabolaController::Update() {
  if (!Animation) return;
  if (parabolaFly && animationTime < parabolaFly->GetDuration()) {
    animationTime += engine::Time::delta();
    transform().SetPosition(parabolaFly->GetPositionAtTime(animationTime));
    return;
  }
  animationTime = FLT_MAX;
  Animation = false;
  // Animation starts true with the time at FLT_MAX, so without Autostart the first Update arrives
  // here before any kick; the flag keeps that from advancing the chain.
  if (!isNoFristTimeCall && player && !player->isGameOver) {
    player->swtichToNextPlayer();
  } else {
    isNoFristTimeCall = false;
  }
}
