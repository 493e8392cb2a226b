// The pass chain's controller: aim, kick, speed tiers, the hand-over to the next team-mate and
// the win.
#include "football/player_controller.hpp"

#include <string>

#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "engine/animation_controller.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "football/ball_rotater.hpp"
#include "football/kick_effects.hpp"
#include "football/parabola_controller.hpp"
#include "football/scene_lookup.hpp"
#include "level/tsy_gameplay.hpp"
#include "platform/haptics.hpp"
#include "roster/tsy_player_selection.hpp"

using engine::SceneObject;
using engine::Vec3;

namespace {

// Counted from kickCounter, the kicks already made: 1 or 2 gives this speed, 3 or more the fire
// speed. The first kick keeps the speed the flight component already has.
constexpr float kTrailSpeed = 24;  // second and third kick
constexpr float kFireSpeed = 28;   // from the fourth kick on
constexpr float kPointHeight = 0.05f;
constexpr float kMidHeight = 3;

engine::AnimationController* AnimatorOf(SceneObject& o) {
  if (auto* a = o.GetComponent<engine::AnimationController>()) return a;
  return o.GetComponentInChildren<engine::AnimationController>(true);
}

// Null when the object is missing or carries no sound source, so the users of kickSource and Win
// test before playing.
engine::SoundSource* SourceOn(const char* objectName) {
  SceneObject* o = SceneObject::Find(objectName);
  return o ? o->GetComponent<engine::SoundSource>() : nullptr;
}

}  // namespace

// Searches by tag while the reference is empty, then keeps the result, so switching the stick off
// and on again needs no new search. Null when nothing has the tag.
SceneObject* PlayerController::Joystick() {
  if (!JoyStick) JoyStick = SceneObject::FindWithTag("joyStick");
  return JoyStick.get();
}

// Runs again each time the controller is re-enabled. References already filled are kept, the aim
// line stays hidden until EnableAim, and the HUD look-up follows 0.1 s later.
void PlayerController::OnEnable() {
  if (!kickSource) kickSource = SourceOn("KickSound");
  if (!Win) Win = SourceOn("WinSound");
  if (line)
    if (auto* lr = line->GetComponent<engine::LineRenderer>()) lr->SetEnabled(false);
  Invoke([this] { FindSlider(); }, 0.1f);
  SetSkins();
}

void PlayerController::FixedUpdate() {
  if (!isControlsActive || !AimObj) return;
  if (multipler == 0) {
    if (!warnedMultiplier_)
      engine::Log::Warning("PlayerController: multipler is 0, so the aim marker cannot follow the joystick");
    warnedMultiplier_ = true;
    return;
  }
  const float axis = engine::Input::Get().GetAxis("Horizontal");
  Vec3 p = AimObj->transform().position();
  // Sets the place outright instead of adding to it, so a centred stick brings the marker back to
  // x = 0. A larger multipler narrows the reach: an axis of 0.5 gives x = 2 with 0.25, but x = 1
  // with 0.5.
  p.x = axis / multipler;
  AimObj->transform().SetPosition(p);
}

void PlayerController::EnableAim() {
  if (line) {
    line->SetActive(true);
    if (auto* lr = line->GetComponent<engine::LineRenderer>()) lr->SetEnabled(true);
  }
  if (kickCounter == 0 || !ballRig) return;
  SceneObject& ball = ballRig->gameObject();
  auto* flight = ball.GetComponent<ParabolaController>();
  auto* trail = ball.GetComponent<engine::TrailRenderer>();
  if (kickCounter <= 2) {
    if (flight) flight->Speed = kTrailSpeed;
    if (trail) trail->SetEnabled(true);
  } else if (FireParticles && !FireParticles->activeInHierarchy()) {
    // The inactive fire object marks that this tier has not begun; once it is active in the scene,
    // later calls leave speed, fire and trail alone. Fire replaces the trail.
    if (flight) flight->Speed = kFireSpeed;
    FireParticles->SetActive(true);
    if (trail) trail->SetEnabled(false);
  }
}

void PlayerController::DisableAim() {
  if (line)
    if (auto* lr = line->GetComponent<engine::LineRenderer>()) lr->SetEnabled(false);
  DeActiveControls();
}

void PlayerController::ActiveControls() {
  if (SceneObject* j = Joystick()) j->SetActive(true);
}

void PlayerController::DeActiveControls() {
  if (SceneObject* j = Joystick()) j->SetActive(false);
}

// Neither index nor turn moves here; swtichToNextPlayer advances them once the ball has landed.
// With 5 entries the pass to the last one leaves from index 3, and the size is cast to signed
// before the subtraction so that a short list cannot wrap round. Slow motion set here lasts until
// GameWonSteps.
void PlayerController::Kick() {
  platform::Haptics::Get().LightImpact();
  // The pass to the last entry runs in slow motion once the player has come far enough.
  if (currentPlayerIndex == int32_t(players.size()) - 2 && football::Progress().Level >= 3) engine::Time::SetScale(0.5f);
  if (kickSource) kickSource->Play();
  football::OnKick(currentPlayerIndex == int32_t(players.size()) - 2);
  if (currentPlayerIndex >= 0 && size_t(currentPlayerIndex) < players.size() && players[size_t(currentPlayerIndex)])
    if (auto* anim = AnimatorOf(*players[size_t(currentPlayerIndex)])) anim->SetTrigger("Shot");
  kickCounter += 1;
}

void PlayerController::swtichToNextPlayer() {
  if (Slider) Slider->SetValue(float(kickCounter));
  if (ballRig) ballRig->useGravity = true;
  if (rotater) rotater->allowRotate = false;

  // Tested before the counters move, so the last arrival ends in the win and no further kicker is
  // set up.
  if (turnCounter == int32_t(players.size())) {
    GameWonSteps();
    return;
  }

  currentPlayerIndex += 1;
  turnCounter += 1;
  const size_t cur = size_t(currentPlayerIndex);
  // A kicker needs both itself and a receiver. Returning here leaves the ball and path points
  // where they were and the joystick unchanged.
  if (cur + 1 >= players.size() || !players[cur] || !players[cur + 1]) {
    engine::Log::Error("PlayerController: the chain has no entry " + std::to_string(cur + 1) +
                       " to pass to; check the players list");
    return;
  }
  SceneObject& current = *players[cur];
  // Turned before BallHitPos is read, since a child's world position swings round with its parent.
  current.transform().SetRotation(engine::Euler(0, 200, 0));

  Vec3 hit = current.transform().position();
  if (SceneObject* hitPos = current.FindChild("BallHitPos")) {
    hit = hitPos->transform().position();
  } else {
    engine::Log::Error("PlayerController: team-mate \"" + current.name() +
                       "\" has no child \"BallHitPos\"; the ball rests at its feet");
  }
  const Vec3 next = players[cur + 1]->transform().position();
  // The names run against the pass: end is at the kicker, where the ball is put down, and start at
  // the receiver. For a hit point at x 0, z 0 and a receiver at x 4, z 10, the middle becomes (2,
  // 3, 5), its height replaced by kMidHeight.
  const Vec3 end(hit.x, kPointHeight, hit.z);
  const Vec3 start(next.x, kPointHeight, next.z);
  Vec3 mid = (end + start) * 0.5f;
  mid.y = kMidHeight;
  if (EndPoint) EndPoint->transform().SetPosition(end);
  if (StartPoint) StartPoint->transform().SetPosition(start);
  if (MidPoint) MidPoint->transform().SetPosition(mid);

  if (ballRig) {
    SceneObject& ball = ballRig->gameObject();
    ball.transform().SetPosition(end);
    // The ball is put down, not carried: no trail streak to its new place.
    if (auto* trail = ball.GetComponent<engine::TrailRenderer>()) trail->Clear();
  }
  // Comes last, so the player gets the stick back only when ball and path points are in place.
  ActiveControls();
}

void PlayerController::GameWonSteps() {
  football::OnBallInNet();
  for (auto& p : particales)
    if (p) p->SetActive(true);
  if (Win) Win->Play();
  // Undoes the half speed Kick may have set for the final pass.
  engine::Time::SetScale(1);
  GameManager::Instance().GameWin();
  platform::Haptics::Get().Success();
  // Raised before the save below, so that the stored progress includes this win.
  football::AddSaturating(football::Progress().Level, 1);
  TSY_SaveSystem::SaveProgress();
}

void PlayerController::FindSlider() {
  if (!Slider)
    if (SceneObject* o = SceneObject::Find("Slider")) Slider = o->GetComponent<engine::Slider>();
  if (Slider) {
    // A chain of n entries takes n - 1 passes: with 5 entries the maximum is 4, and the slider,
    // fed with kickCounter, is full after the fourth kick.
    Slider->maxValue = float(players.size()) - 1;
  } else if (!warnedHud_) {
    engine::Log::Warning("PlayerController: no progress slider (an object named \"Slider\") in the scene");
  }
  if (!levelNumber)
    if (SceneObject* o = SceneObject::Find("LevelNoText")) levelNumber = o->GetComponent<engine::Text>();
  if (levelNumber) {
    // Level counts from 0 and the text from 1, so a stored 0 reads as "1".
    levelNumber->text = std::to_string(football::Progress().Level + 1);
  } else if (!warnedHud_) {
    engine::Log::Warning("PlayerController: no level text (an object named \"LevelNoText\") in the scene");
  }
  // Said once per controller: the look-up repeats after every flight.
  warnedHud_ = warnedHud_ || !Slider || !levelNumber;
}

void PlayerController::SetSkins() {
  TSY_GamePlay* gp = football::FindGamePlay();
  if (!gp || gp->Skins.empty()) {
    if (!warnedSkin_)
      engine::Log::Warning(gp ? "PlayerController: the level controller has no skins; team-mates keep their look"
                              : "PlayerController: no level controller in the scene; team-mates keep their look");
    // Shared with the warning about the worn skin below: whichever comes first silences the other.
    warnedSkin_ = true;
    return;
  }
  // An edited or old save may name a skin outside the list or one the player does not own.
  const TSY_PlayerSelection::SkinChoice worn = TSY_PlayerSelection::WornSkin(gp->Skins.size());
  if (!worn.problem.empty() && !warnedSkin_) {
    engine::Log::Warning("PlayerController: " + worn.problem);
    warnedSkin_ = true;
  }
  // A reported problem does not stop the dressing; the index returned with it is still used.
  const int32_t index = worn.index;
  mat = gp->Skins[size_t(index)];
  for (auto& entry : players) {
    // The goal stands in the same list as the team-mates but wears no skin.
    if (!entry || entry->name() == "Goal") continue;
    // The body renderer is the first child of the entry's second child.
    if (entry->childCount() < 2 || entry->child(1)->childCount() < 1) continue;
    if (auto* mr = entry->child(1)->child(0)->GetComponent<engine::MeshRenderer>()) mr->material = mat;
  }
}
