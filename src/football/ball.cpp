// The ball's lose path.
#include "football/ball.hpp"

#include "core/game_manager.hpp"
#include "engine/physics.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "football/ai.hpp"
#include "football/ball_rotater.hpp"
#include "football/parabola_controller.hpp"
#include "football/player_controller.hpp"
#include "football/scene_lookup.hpp"
#include "football/top_down_camera.hpp"
#include "platform/haptics.hpp"

namespace {

// The game camera's rig component, enabled or not.
TopDownCamera* GameCamera() {
  if (engine::Camera* cam = engine::Camera::main())
    if (auto* tdc = cam->GetComponent<TopDownCamera>()) return tdc;
  // Reached when there is no main camera, or when it carries no TopDownCamera.
  return football::FindSceneComponent<TopDownCamera>();
}

}  // namespace

void Ball::Start() {
  if (!player) player = football::FindSceneComponent<PlayerController>();
  if (!Losse)
    if (engine::SceneObject* o = engine::SceneObject::Find("LosseSound")) Losse = o->GetComponent<engine::SoundSource>();
}

// Solid colliders and triggers share one path, so a tagged object loses the level whichever kind
// it has.
void Ball::OnCollisionEnter(engine::Collider& other) { Touched(other); }
void Ball::OnTriggerEnter(engine::Collider& other) { Touched(other); }

void Ball::Touched(engine::Collider& other) {
  // isGameOver is set further down, so a second tagged collider touched afterwards ends here and
  // the loss is reported once.
  if (isGameOver || other.gameObject().tag() != "GameOver") return;
  if (!player) player = football::FindSceneComponent<PlayerController>();
  if (!Losse)
    if (engine::SceneObject* o = engine::SceneObject::Find("LosseSound")) Losse = o->GetComponent<engine::SoundSource>();

  TopDownCamera* camera = GameCamera();
  if (camera) camera->ShakeScreen();

  // A defender's tagged body sits below the object with the Ai, hence the search upwards. An
  // obstacle has none, so its touch takes the other branch.
  if (Ai* ai = other.gameObject().GetComponentInParent<Ai>()) {
    if (camera) camera->SetEnabled(false);
    ai->SetBallOnHands(&gameObject());
    if (auto* spin = GetComponent<BallRotater>()) spin->allowRotate = false;
  } else if (auto* body = GetComponent<engine::PhysicsBody>()) {
    // MakeBall leaves gravity off, so without this the ball would not fall.
    body->useGravity = true;
  }

  if (player) player->isGameOver = true;
  if (auto* flight = GetComponent<ParabolaController>()) flight->StopFollow();

  // Written before GameLoose, so code run by that call can already read how the ball was lost.
  isGameOver = true;
  lostTo = &other.gameObject();
  lostAt = engine::Time::unscaledTime();
  if (Losse) Losse->Play();
  platform::Haptics::Get().Failure();
  GameManager::Instance().GameLoose();
}
