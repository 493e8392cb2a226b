// The autoplay bot: the menu, the passes and the outcome dialogues, played through the inputs.
#include "game/bot/autoplay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "crosspromo/velmar_ads_views.hpp"
#include "engine/animation_controller.hpp"
#include "engine/app.hpp"
#include "engine/geometry.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/nav_agent.hpp"
#include "engine/physics.hpp"
#include "engine/random.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "football/ai.hpp"
#include "football/coins.hpp"
#include "football/dive.hpp"
#include "football/parabola_controller.hpp"
#include "football/player_controller.hpp"
#include "football/scene_lookup.hpp"
#include "game/level/level_builder.hpp"
#include "game/bot/pass_planner.hpp"
#include "level/tsy_gameplay.hpp"
#include "platform/in_game_alerts.hpp"
#include "platform/review_prompt.hpp"
#include "platform/touch_controls.hpp"
#include "roster/tsy_player_selection.hpp"
#include "screens/interface_controller.hpp"

namespace game {
namespace {

using engine::Vec3;
using planner::CatchVolume;
using planner::DefenderModel;
using planner::kPlanHorizon;
using planner::kSafeClearance;
using planner::PlanStep;
using planner::World;

// ---- timing of a person ----

constexpr double kMenuReaction[2] = {0.5, 1.1};     // seconds from a screen appearing to the tap
constexpr double kPassReaction[2] = {0.35, 0.9};    // from the joystick appearing to holding it
constexpr double kHold[2] = {0.3, 0.65};            // holding and steering before letting go
constexpr double kDialogReaction[2] = {0.8, 1.6};   // reading an outcome dialogue
constexpr double kPatience = 2.5;                   // longest wait for a safe aim while holding
constexpr double kReplan = 0.15;                    // how often the aim is looked at again meanwhile
constexpr float kWindUp = 0.5f;                     // the kick's wind-up before the flight, scaled s
constexpr float kSlowMotion = 0.5f;                 // time scale of the last pass from saved level 3 on
constexpr int32_t kSlowMotionLevel = 3;

double Between(const double (&range)[2]) { return range[0] + (range[1] - range[0]) * double(engine::Random::Value()); }

// A normally distributed draw from the game's generator (Box-Muller).
float Gaussian() {
  const float u1 = std::max(1e-6f, engine::Random::Value());
  const float u2 = engine::Random::Value();
  return std::sqrt(-2.0f * std::log(u1)) * std::cos(2.0f * std::numbers::pi_v<float> * u2);
}

// Expresses a world volume in a frame given by its world origin and rotation.
engine::Volume ToFrame(const engine::Volume& v, const Vec3& origin, const engine::Quat& rotation) {
  const engine::Quat inv = glm::inverse(rotation);
  engine::Volume out = v;
  out.p0 = inv * (v.p0 - origin);
  out.p1 = inv * (v.p1 - origin);
  out.box.center = inv * (v.box.center - origin);
  for (Vec3& axis : out.box.axis) axis = inv * axis;
  return out;
}

DefenderModel Picture(const Ai& ai) {
  DefenderModel m;
  const Vec3 at = ai.transform().position();
  m.position = at;
  m.sideways = ai.canMoveLeftRight && ai.LeftMovePoint && ai.RightMovePoint;
  m.movingRight = ai.isMovingRight;
  if (ai.LeftMovePoint) m.left = ai.LeftMovePoint->transform().position();
  if (ai.RightMovePoint) m.right = ai.RightMovePoint->transform().position();
  m.moveSpeed = ai.MoveSpeed;
  if (ai.canMoveFarword && ai.agent && ai.agent->hasPath() && !ai.agent->isStopped) {
    m.forward = true;
    m.destination = ai.agent->destination();
    m.forwardSpeed = ai.agent->speed;
  }
  m.canDive = ai.canDive && ai.anim;
  // The dive clips move the descendant named "Body" of the animated object.
  engine::SceneObject* body = nullptr;
  if (ai.anim) {
    std::vector<engine::SceneObject*> open{&ai.anim->gameObject()};
    while (!open.empty() && !body) {
      engine::SceneObject* o = open.back();
      open.pop_back();
      for (size_t i = 0; i < o->childCount(); ++i) {
        if (o->child(i)->name() == "Body") body = o->child(i);
        open.push_back(o->child(i));
      }
    }
  }
  for (engine::Collider* c : ai.gameObject().GetComponentsInChildren<engine::Collider>()) {
    if (c->gameObject().tag() != "GameOver") continue;
    CatchVolume v;
    v.rest = c->worldVolume().Translated(-at);
    bool onBody = false;
    for (engine::SceneObject* o = &c->gameObject(); o && !onBody; o = o->parent()) onBody = o == body;
    if (onBody && body->parent()) {
      const engine::Transform& frame = body->parent()->transform();
      v.dives = true;
      v.frame = frame.rotation();
      v.frameOffset = frame.position() - at;
      v.bodyRest = body->transform().localPosition();
      // In the parent frame, relative to the body's rest position (the tilt turns about it).
      v.local = ToFrame(c->worldVolume(), frame.position(), frame.rotation());
      v.local.p0 -= v.bodyRest;
      v.local.p1 -= v.bodyRest;
      v.local.box.center -= v.bodyRest;
    }
    m.catchVolumes.push_back(v);
  }
  if (m.canDive) {
    for (Dive* d : ai.gameObject().GetComponentsInChildren<Dive>()) {
      auto* zone = d->GetComponent<engine::Collider>();
      if (!zone || !zone->isLive()) continue;
      m.zones.push_back({zone->worldVolume().Translated(-at), d->isRightSide ? 1.0f : -1.0f});
    }
  }
  return m;
}

engine::Button* FindButton(engine::SceneObject* root, const std::string& name) {
  if (!root) return nullptr;
  for (engine::Button* b : root->GetComponentsInChildren<engine::Button>())
    if (b->gameObject().name() == name) return b;
  return nullptr;
}

// A person can tap a button only where it shows and nothing covers it.
bool Tappable(engine::Button* b) {
  if (!b || !b->IsInteractable()) return false;
  auto* rect = b->GetComponent<engine::UIRect>();
  if (!rect) return false;
  return engine::Runtime::Current().ui().SelectableAt(rect->screenRect().center()) == b;
}

TSY_GamePlay* GamePlay() {
  if (GameManager::Instance().GC) return GameManager::Instance().GC.get();
  return engine::SceneObject::FindComponent<TSY_GamePlay>();
}

bool Active(const engine::Ref<engine::SceneObject>& o) { return o && o->activeInHierarchy(); }

// The scene's roster, shown or not.
TSY_PlayerSelection* Roster() { return football::FindSceneComponent<TSY_PlayerSelection>(); }

// The first skin for sale that the player does not own and can pay for now.
std::optional<int32_t> NextSkinToBuy() {
  const TSY_PlayerSelection* roster = Roster();
  if (!roster || !SaveData::Instance) return std::nullopt;
  for (size_t i = 0; i < roster->Players.size(); ++i) {
    const auto& entry = roster->Players[i];
    if (entry.PurchaseType == VelmarInteractive::Tessary::ItemPurchaseTypes::VirtualItem &&
        !roster->IsPlayerUnlocked(int32_t(i)) && entry.VirtualItemPrice <= SaveData::Instance->Coins)
      return int32_t(i);
  }
  return std::nullopt;
}

}  // namespace

std::string AutoplaySummary::ToJson() const {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "{\"levels\":%d,\"wins\":%d,\"losses\":%d,\"coins\":%d,\"savedLevel\":%d,\"skinsUnlocked\":%d,"
                "\"selectedSkin\":%d,\"gameSeconds\":%.3f,\"wallSeconds\":%.3f}",
                levels, wins, losses, coins, savedLevel, skinsUnlocked, selectedSkin, gameSeconds, wallSeconds);
  return buf;
}

AimPlan AutoplayBot::PlanPass(const PlayerController& chain, float secondsToKick, float flightScale, float safeClearance) {
  AimPlan best;
  best.clearance = -1e9f;
  if (!chain.EndPoint || !chain.StartPoint || !chain.MidPoint || !chain.ballRig || chain.multipler == 0) return best;
  engine::SceneObject& ball = chain.ballRig->gameObject();
  const auto* flight = ball.GetComponent<ParabolaController>();
  const float speed = flight && flight->Speed > 0 ? flight->Speed : 1.0f;

  World world;
  if (auto* c = ball.GetComponent<engine::Collider>()) world.ballRadius = c->worldVolume().radius;
  for (Ai* ai : engine::SceneObject::FindComponents<Ai>()) world.defenders.push_back(Picture(*ai));
  for (engine::Collider* c : engine::SceneObject::FindComponents<engine::Collider>())
    if (c->gameObject().tag() == "GameOver" && !c->gameObject().GetComponentInParent<Ai>())
      world.obstacles.push_back(c->worldVolume());
  for (Coins* coin : engine::SceneObject::FindComponents<Coins>())
    if (!coin->enter)
      if (auto* c = coin->GetComponent<engine::Collider>()) world.coins.push_back(c->worldVolume());

  // The defenders keep walking until the flight starts.
  const float frame = engine::Time::unscaledDelta() > 0 ? engine::Time::unscaledDelta() : 1.0f / 60;
  const float before = frame * engine::Time::scale(), after = frame * flightScale;
  const float toKick = std::clamp(secondsToKick, 0.0f, kPlanHorizon);
  for (DefenderModel& m : world.defenders) {
    if (before > 0) {
      const float dt = PlanStep(toKick, before);
      for (int step = 0; float(step) * dt < toKick; ++step) m.Step(dt);
    }
    if (after > 0) {
      const float dt = PlanStep(kWindUp, after);
      for (int step = 0; float(step) * dt < kWindUp; ++step) m.Step(dt);
    }
  }

  planner::PassDesc pass;
  pass.from = chain.EndPoint->transform().position();
  pass.to = chain.StartPoint->transform().position();
  pass.mid = chain.MidPoint->transform().position();
  pass.multipler = chain.multipler;
  pass.speed = speed;
  pass.frameDt = after;
  pass.safeClearance = safeClearance;
  return planner::PlanAims(world, pass);
}

void AutoplayBot::Awake() {
  Instance = this;
  startUnscaled_ = nowUnscaled_ = lastProgress_ = engine::Time::unscaledTime();
  wallStart_ = std::chrono::steady_clock::now();
}

void AutoplayBot::OnDestroy() {
  if (Instance == this) Instance.Reset();
}

AutoplaySummary AutoplayBot::summary() const {
  AutoplaySummary s;
  s.levels = played_;
  s.wins = wins_;
  s.losses = losses_;
  FillSavedFigures(s);
  if (state_ == State::Done) {
    s.gameSeconds = gameAtDone_;
    s.wallSeconds = wallAtDone_;
  } else {
    s.gameSeconds = engine::Time::unscaledTime() - startUnscaled_;
    s.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
  }
  return s;
}

void FillSavedFigures(AutoplaySummary& s) {
  // What a next start would find, not what is in memory: a save that failed shows here.
  if (const std::optional<SaveData> saved = TSY_SaveSystem::ReadSavedFile()) {
    s.coins = saved->Coins;
    s.savedLevel = saved->Level;
    s.selectedSkin = saved->LastSelectedSkin;
  } else {
    s.coins = -1;
    s.savedLevel = -1;
    s.selectedSkin = -1;
  }
  if (SaveData::Instance) {
    if (const TSY_PlayerSelection* roster = Roster()) {
      for (size_t i = 0; i < roster->Players.size(); ++i) s.skinsUnlocked += roster->IsSkinOwned(int32_t(i)) ? 1 : 0;
    } else {
      for (const PlayerData& p : SaveData::Instance->PlayersData) s.skinsUnlocked += p.isUnlocked ? 1 : 0;
    }
  }
}

void AutoplayBot::Update() {
  if (state_ == State::Done) return;
  nowUnscaled_ = engine::Time::unscaledTime();
  Step();
  if (state_ != State::Done && nowUnscaled_ - lastProgress_ > options.stallSeconds) {
    engine::Log::Error("Autoplay: nothing happened for " + std::to_string(int(options.stallSeconds)) +
                       " s; stopping after " + std::to_string(played_) + " levels");
    stalled_ = true;
    Finish();
  }
}

void AutoplayBot::Go(State next) {
  state_ = next;
  seen_ = false;
}

bool AutoplayBot::Reacted(bool visible, const double (&reaction)[2]) {
  if (!visible) {
    seen_ = false;
    return false;
  }
  if (!seen_) {
    seen_ = true;
    waitUntil_ = nowUnscaled_ + Reaction(reaction);
  }
  return nowUnscaled_ >= waitUntil_;
}

double AutoplayBot::Reaction(const double (&range)[2]) const {
  return std::max(0.0, Between(range) + options.profile.reactionDelay);
}

bool AutoplayBot::ClickButtonNamed(engine::SceneObject* root, const std::string& name) {
  engine::Button* b = FindButton(root, name);
  if (!Tappable(b)) return false;
  b->Click();
  Progressed();
  return true;
}

bool AutoplayBot::StartLevelWith(engine::SceneObject* root, const std::string& name) {
  if (!Tappable(FindButton(root, name))) return false;
  if (options.beforeLevel) options.beforeLevel();
  return ClickButtonNamed(root, name);
}

bool AutoplayBot::DismissPopup() {
  // The store's review prompt: not now. An alert: its dismissing answer, else its last button.
  engine::Button* answer = nullptr;
  if (auto* review = engine::SceneObject::FindComponent<platform::ReviewPanel>()) {
    answer = FindButton(&review->gameObject(), "NotNowButton");
  } else if (auto* alert = engine::SceneObject::FindComponent<platform::AlertPanel>()) {
    for (const char* text : {"Ok", "OK", "Close", "Cancel", "No"})
      if ((answer = alert->ButtonWithText(text))) break;
    if (!answer && !alert->buttons.empty()) answer = alert->buttons.back().get();
  } else if (auto* house = engine::SceneObject::FindComponent<VelmarAdsInterstitial>()) {
    // A house interstitial: its close button works once its wait is over.
    answer = house->Components.CloseBtn.get();
  } else if (auto* ad = engine::SceneObject::Find("AdNetwork Interstitial")) {
    // In a window the ad waits for its close button (offscreen it closes by itself).
    answer = FindButton(ad, "Close");
  } else {
    popupSeen_ = false;
    return false;
  }
  if (!popupSeen_) {
    popupSeen_ = true;
    popupAnswerAt_ = nowUnscaled_ + Reaction(kDialogReaction);
  }
  if (nowUnscaled_ >= popupAnswerAt_ && Tappable(answer)) {
    answer->Click();
    popupSeen_ = false;
    Progressed();
  }
  return true;
}

void AutoplayBot::Step() {
  engine::Input& input = engine::Input::Get();
  // A pop-up covers everything: only a hold in progress goes on (the pointer cannot reach the
  // screen, but a finger already on the stick stays there).
  if (state_ != State::Holding && state_ != State::Flying && DismissPopup()) return;
  TSY_GamePlay* gp = GamePlay();
  const bool playing = gp && gp->isLive();

  switch (state_) {
    case State::WaitMenu: {
      TSY_InterfaceController* screens = TSY_InterfaceController::Instance.get();
      if (!Reacted(screens && Active(screens->MainMenu), kMenuReaction)) return;
      if (WantsRoster() && ClickButtonNamed(screens->MainMenu.get(), "PlayersButton")) {
        Go(State::Roster);
        return;
      }
      if (StartLevelWith(screens->MainMenu.get(), "PlayButton")) {
        Go(State::WaitPass);
        chain_.Reset();
      }
      return;
    }

    case State::Roster:
      RosterStep();
      return;

    case State::WaitPass: {
      if (playing && gp->GameEnded) {
        Go(State::WaitOutcome);
        return;
      }
      PlayerController* chain = engine::SceneObject::FindComponent<PlayerController>();
      platform::Joystick* stick = engine::SceneObject::FindComponent<platform::Joystick>();
      const auto* flight = chain && chain->ballRig ? chain->ballRig->gameObject().GetComponent<ParabolaController>() : nullptr;
      // Ready: the chain aims, the joystick shows and the ball rests; the count-down has ended.
      const bool counting = playing && Active(gp->StartCounterObject) && gp->StartCounterText &&
                            gp->StartCounterText->text != "GO";
      const bool ready = playing && chain && stick && !stick->isHeld() && flight && !flight->Animation &&
                         !chain->isGameOver && !counting;
      if (!Reacted(ready, kPassReaction)) return;
      chain_ = chain;
      input.PressKey(engine::Key::Space);
      pressedAt_ = replanAt_ = nowUnscaled_;
      Go(State::Holding);
      planned_ = false;
      releaseAt_ = nowUnscaled_ + Between(kHold);
      // No draw where the profile never takes a risky line, so such a bot's play stays as it was.
      risky_ = options.profile.riskyLine > 0 && engine::Random::Value() < options.profile.riskyLine;
      Progressed();
      return;
    }

    case State::Holding: {
      PlayerController* chain = chain_.get();
      platform::Joystick* stick = engine::SceneObject::FindComponent<platform::Joystick>();
      // The joystick takes the key in its own update of the frame the key went down.
      const bool takes = stick && (stick->isHeld() || nowUnscaled_ < pressedAt_ + 0.1);
      if (!chain || !takes || (playing && gp->GameEnded)) {
        // The hold did not take (or the level ended meanwhile): let go and look again.
        input.ReleaseKey(engine::Key::Space);
        input.SetAxis("Horizontal", 0);
        Go(State::WaitPass);
        return;
      }
      if (!stick->isHeld()) return;
      // Plan when the stick is taken; while no aim is safe, keep holding and look again, the
      // way a player waits for the defender to leave the lane (but not for ever).
      if (!planned_ && nowUnscaled_ >= replanAt_) {
        const bool lastPass = chain->currentPlayerIndex == int32_t(chain->players.size()) - 2;
        const bool slow = lastPass && SaveData::Instance && SaveData::Instance->Level >= kSlowMotionLevel;
        const float toKick = float(std::max(0.0, releaseAt_ - nowUnscaled_)) * engine::Time::scale();
        const AimPlan plan = PlanPass(*chain, toKick, slow ? kSlowMotion : engine::Time::scale(),
                                      risky_ ? planner::kRiskyClearance : kSafeClearance);
        // The hand's error lands on the same side of the pitch whichever way the stick maps onto it.
        const float side = chain->multipler < 0 ? -1.0f : 1.0f;
        plannedAxis_ = std::clamp(plan.axis + side * Gaussian() * options.profile.aimError, -1.0f, 1.0f);
        if (!risky_ && plan.clearance < kSafeClearance && nowUnscaled_ - pressedAt_ < kPatience) {
          replanAt_ = nowUnscaled_ + kReplan;
          releaseAt_ = std::max(releaseAt_, replanAt_ + kReplan);
        } else {
          planned_ = true;
          // The hand lets go a little early or late of the moment the aim was planned for.
          releaseAt_ = std::max(nowUnscaled_, releaseAt_ + double(Gaussian() * options.profile.timingError));
          char line[176];
          std::snprintf(line, sizeof line, "Autoplay: pass %d aims %.2f (best %.2f, clearance %.2f, %d coins, %d of %d aims lose%s)",
                        chain->currentPlayerIndex + 1, plannedAxis_, plan.axis, plan.clearance, plan.coins,
                        plan.losingAims, plan.aims, risky_ ? "; a risky line" : "");
          engine::Log::Info(line);
        }
      }
      input.SetAxis("Horizontal", plannedAxis_);
      if (!planned_ || nowUnscaled_ < releaseAt_) return;
      // Let go once the aim marker shows where the stick points (it moves on physics steps).
      const bool aimed = !chain->AimObj || chain->multipler == 0 ||
                         std::abs(chain->AimObj->transform().position().x - plannedAxis_ / chain->multipler) < 0.01f;
      if (!aimed && nowUnscaled_ < releaseAt_ + 0.5) return;
      passIndex_ = chain->currentPlayerIndex;
      input.ReleaseKey(engine::Key::Space);
      Go(State::Flying);
      Progressed();
      return;
    }

    case State::Flying: {
      input.SetAxis("Horizontal", 0);
      if (playing && gp->GameEnded) {
        Go(State::WaitOutcome);
        return;
      }
      PlayerController* chain = chain_.get();
      if (!chain || chain->currentPlayerIndex > passIndex_) {
        Go(State::WaitPass);
        Progressed();
      }
      return;
    }

    case State::WaitOutcome: {
      if (!gp) {
        Go(State::WaitMenu);
        return;
      }
      const bool won = Active(gp->GameWinDialogue), lost = Active(gp->GameLooseDialogue);
      // A person reacts to a dialogue once it can be seen, not while an ad still covers it.
      engine::SceneObject* shown = won ? gp->GameWinDialogue.get() : lost ? gp->GameLooseDialogue.get() : nullptr;
      const bool seeable = shown && (Tappable(FindButton(shown, "MenuButton")) || Tappable(FindButton(shown, "RetryButton")) ||
                                     (won && Active(gp->GameWinNextButton) &&
                                      Tappable(FindButton(gp->GameWinNextButton.get(), gp->GameWinNextButton->name()))));
      if (!Reacted(seeable, kDialogReaction)) return;
      if (passIndex_ != -2) {  // count each outcome once, however long its dialogue stays up
        ++played_;
        (won ? wins_ : losses_) += 1;
        passIndex_ = -2;
        Progressed();
        if (options.afterLevel) options.afterLevel(won);
        const LevelLayoutRoot* layout = engine::SceneObject::FindComponent<LevelLayoutRoot>();
        // "not saved" when the save system says the last save did not reach the disk; a run that
        // has not saved yet has the file it read.
        const std::string level = std::to_string(SaveData::Instance ? SaveData::Instance->Level : 0);
        engine::Log::Info("Autoplay: level " + std::to_string(played_) + " (" +
                          (layout ? layout->gameObject().name() : std::string("?")) + ")" + (won ? " won" : " lost") +
                          (!TSY_SaveSystem::LastSaveFailed() ? ", saved level " + level
                                                             : ", level " + level + " not saved (the last save failed)"));
        if (played_ >= options.levels) {
          Finish();
          return;
        }
      }
      engine::SceneObject* dialog = won ? gp->GameWinDialogue.get() : gp->GameLooseDialogue.get();
      // Next after a win (Menu where there is no Next, or when a new skin is affordable), Retry
      // after a loss.
      if (won && NextSkinToBuy() && ClickButtonNamed(dialog, "MenuButton")) {
        Go(State::WaitMenu);
      } else if (won && Active(gp->GameWinNextButton) && StartLevelWith(gp->GameWinNextButton.get(), gp->GameWinNextButton->name())) {
        Go(State::WaitSetUp);
      } else if (!won && StartLevelWith(dialog, "RetryButton")) {
        Go(State::WaitSetUp);
      } else if (ClickButtonNamed(dialog, "MenuButton")) {
        Go(State::WaitMenu);
      } else {
        return;  // nothing tappable yet (a revive offer may cover it)
      }
      chain_.Reset();
      passIndex_ = -1;
      return;
    }

    case State::WaitSetUp:
      // The replay hides and shows the gameplay root (behind a fade); the ended level and its
      // dialogue stay up until the new level is set up.
      if (playing && !gp->GameEnded) {
        Go(State::WaitPass);
        Progressed();
      }
      return;

    case State::Done:
      return;
  }
}

bool AutoplayBot::WantsRoster() const { return !rosterSeen_ || NextSkinToBuy().has_value(); }

void AutoplayBot::RosterStep() {
  TSY_InterfaceController* screens = TSY_InterfaceController::Instance.get();
  TSY_PlayerSelection* roster = Roster();
  if (!screens || !roster) {
    Go(State::WaitMenu);
    return;
  }
  engine::SceneObject* screen = screens->PlayerSelection.get();
  // The fade of the way in may still hide the screen; the menu staying up means the tap was lost.
  if (!roster->isLive() && Active(screens->MainMenu) && nowUnscaled_ - lastProgress_ > 5) {
    Go(State::WaitMenu);
    return;
  }
  if (!Reacted(roster->isLive(), kMenuReaction)) return;
  rosterSeen_ = true;
  const std::optional<int32_t> target = NextSkinToBuy();
  auto Clicked = [&](const std::string& name) {
    if (!ClickButtonNamed(screen, name)) return false;
    Go(State::Roster);  // the next tap after another reaction time
    return true;
  };
  auto Bought = [&](int32_t skin, const char* where) {
    ++purchases_;
    engine::Log::Info("Autoplay: bought and wears skin " + std::to_string(skin) + " (" +
                      roster->Players[size_t(skin)].PlayerName + ") " + where + ", " +
                      std::to_string(SaveData::Instance ? SaveData::Instance->Coins : 0) + " coins left, " +
                      std::to_string(int(nowUnscaled_ - startUnscaled_)) + " s into the run");
  };
  // A skin bought on the screen is worn with Choose.
  if (Active(roster->ChoosePlayer) && roster->IsPlayerUnlocked(roster->currentPlayer) &&
      SaveData::Instance && SaveData::Instance->LastSelectedSkin != roster->currentPlayer &&
      roster->Players[size_t(roster->currentPlayer)].PurchaseType == VelmarInteractive::Tessary::ItemPurchaseTypes::VirtualItem) {
    const int32_t skin = roster->currentPlayer;
    if (Clicked("ChooseButton")) Bought(skin, "on the screen");
    return;
  }
  if (!target) {
    if (Clicked("BackButton")) Go(State::WaitMenu);
    return;
  }
  if (purchases_ % 2 == 0) {
    if (Clicked("Tile" + std::to_string(*target)) && roster->IsPlayerUnlocked(*target)) Bought(*target, "on the grid");
    return;
  }
  if (roster->currentPlayer < *target) Clicked("NextButton");
  else if (roster->currentPlayer > *target) Clicked("PreviousButton");
  else Clicked("PurchaseButton");
}

void AutoplayBot::Finish() {
  engine::Input& input = engine::Input::Get();
  input.ReleaseKey(engine::Key::Space);
  input.SetAxis("Horizontal", 0);
  gameAtDone_ = engine::Time::unscaledTime() - startUnscaled_;
  wallAtDone_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
  Go(State::Done);
  const AutoplaySummary s = summary();
  if (std::string why; !TSY_SaveSystem::ReadSavedFile(&why))
    engine::Log::Error("Autoplay: no saved progress on disk to report (" + why + ")");
  if (options.printSummary) {
    std::printf("%s\n", s.ToJson().c_str());
    std::fflush(stdout);
  }
  if (options.quitWhenDone) engine::App::Quit();
}

AutoplayBot* StartAutoplay(int32_t levels) {
  AutoplayOptions options;
  options.levels = levels;
  return StartAutoplay(options);
}

AutoplayBot* StartAutoplay(const AutoplayOptions& options) {
  if (AutoplayBot::Instance) engine::DestroyImmediate(&AutoplayBot::Instance->gameObject());
  engine::SceneObject* o = engine::SceneObject::Create("AutoplayBot");
  o->KeepAcrossScenes();
  auto* bot = o->AddComponent<AutoplayBot>();
  bot->options = options;
  return bot;
}

bool AutoplayDone() { return AutoplayBot::Instance && AutoplayBot::Instance->done(); }

std::optional<AutoplaySummary> AutoplayResult() {
  if (!AutoplayBot::Instance) return std::nullopt;
  return AutoplayBot::Instance->summary();
}

}  // namespace game
