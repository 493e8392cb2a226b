// Level set-up, the count-down, pause and resume, replay and the return to the menu. The level
// outcome lives in tsy_gameplay_outcome.cpp.
#include "level/tsy_gameplay.hpp"

#include <algorithm>
#include <string>

#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "engine/event.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "engine/scene_loader.hpp"
#include "engine/time.hpp"
#include "monetization/ad_placement_policy.hpp"
#include "screens/interface_controller.hpp"
#include "screens/sfx_controller.hpp"

using VelmarInteractive::Shared::PlacementNames;
using VelmarInteractive::Shared::SharedUtils;
using VelmarInteractive::Tessary::SoundType;

namespace {

// Scene references may be left unassigned; this and SetText skip an empty one, so the callers
// below need no checks of their own.
void SetActive(const engine::Ref<engine::SceneObject>& obj, bool on) {
  if (obj) obj->SetActive(on);
}

void SetText(const engine::Ref<engine::Text>& text, const std::string& value) {
  if (text) text->text = value;
}

// The current save record, loading the file first if no one has yet.
SaveData& Progress() {
  // The dereference that follows relies on InitializeGame having created the record.
  if (!SaveData::Instance) GameManager::Instance().InitializeGame();
  return *SaveData::Instance;
}

}  // namespace

// The handler is added before InitializeGame so that it hears the event raised by that call.
// InitializeVariables, reached through that handler, sets currentLevel, which is why the two level
// events are sent last.
void TSY_GamePlay::OnEnable() {
  SetLevel();
  InitializeAds();
  GameManager& gm = GameManager::Instance();
  gm.OnGameInitialized += engine::Bind(this, &TSY_GamePlay::InitializeController);
  gm.InitializeGame();
  gm.InitializeGC();
  AdsManager::HideBanner();
  AdsManager::LevelStartEvent(currentLevel);
  AdsManager::SceneLoadEvent("GamePlay", currentLevel);
}

// Switches every layout and environment off, then turns on one environment at random and one
// layout chosen from the saved level. Starting from all off means a replay leaves nothing of the
// previous choice visible.
void TSY_GamePlay::SetLevel() {
  for (auto& level : levels) SetActive(level, false);
  for (auto& env : Envoirnments) SetActive(env, false);

  if (Envoirnments.empty()) {
    engine::Log::Warning("TSY_GamePlay: no environments are authored; the level runs without one");
  } else {
    // The size is passed as the upper bound and the result is used as an index, so this relies on
    // Range leaving its upper bound out.
    const int index = engine::Random::Range(0, static_cast<int>(Envoirnments.size()));
    SetActive(Envoirnments[static_cast<size_t>(index)], true);
    if (static_cast<size_t>(index) < EnvoirnmentColors.size()) {
      CameraColor = EnvoirnmentColors[static_cast<size_t>(index)];
      if (SceneCamera) SceneCamera->clearColor = CameraColor;
    } else {
      engine::Log::Warning("TSY_GamePlay: environment " + std::to_string(index) +
                           " has no colour (EnvoirnmentColors holds " + std::to_string(EnvoirnmentColors.size()) +
                           "); the camera colour is left as it was");
    }
  }

  const int32_t saved = Progress().Level;
  const int count = static_cast<int>(levels.size());
  if (count == 0) {
    engine::Log::Error("TSY_GamePlay: no level layouts are authored; saved level " + std::to_string(saved) +
                       " has nothing to play");
    // The environment is already chosen at this point; only the layout stays off.
    return;
  }
  int index = 0;
  // A pinned layout overrides the saved level, but only when it is a valid index. One out of range
  // is passed over silently and the saved level decides.
  if (PinnedLayout && *PinnedLayout >= 0 && *PinnedLayout < count) {
    index = *PinnedLayout;
  } else if (saved < 0) {
    // An edited or damaged save; the first layout is the nearest one.
    engine::Log::Warning("TSY_GamePlay: saved level " + std::to_string(saved) +
                         " is below 0; playing the first layout");
    index = 0;
  } else if (saved < kOrderedLevels) {
    // Early levels map straight to the layout of the same number. If fewer are authored, the last
    // one stands in: with 5 layouts, a saved level of 7 in this branch plays layout 4.
    index = saved;
    if (index >= count) {
      engine::Log::Warning("TSY_GamePlay: saved level " + std::to_string(saved) + " needs layout " +
                           std::to_string(saved) + " but only " + std::to_string(count) +
                           " are authored; playing the last one");
      index = count - 1;
    }
  } else if (count > kFirstRepeatLayout) {
    // Levels past the ordered ones draw from kFirstRepeatLayout up to the last layout. The strict
    // comparison above guarantees at least one layout to draw from; with count equal to
    // kFirstRepeatLayout the range would be empty.
    index = engine::Random::Range(kFirstRepeatLayout, count);
  } else {
    engine::Log::Warning("TSY_GamePlay: saved level " + std::to_string(saved) + " draws from layout " +
                         std::to_string(kFirstRepeatLayout) + " on, but only " + std::to_string(count) +
                         " are authored; playing the last one");
    index = count - 1;
  }
  SetActive(levels[static_cast<size_t>(index)], true);
}

void TSY_GamePlay::InitializeAds() {
  pausePlacement = TSYSettings::GetPlacementByName(PlacementNames::PauseScreen);
  levelWinPlacement = TSYSettings::GetPlacementByName(PlacementNames::LevelComplete);
  levelFailedPlacement = TSYSettings::GetPlacementByName(PlacementNames::LevelFailed);
}

// The order is fixed: InitializeUI shows the currentSublevel that InitializeVariables reads,
// ActivatePlayer needs its currentPlayer, and SpawnPlayer moves the object that ActivatePlayer
// selects.
void TSY_GamePlay::InitializeController() {
  // Removed on the first call, since OnEnable adds the handler again each time the root is
  // activated; leaving it would make the set-up run several times per level.
  GameManager::Instance().OnGameInitialized -= engine::Bind(this, &TSY_GamePlay::InitializeController);
  InitializeVariables();
  InitializeUI();
  ActivatePlayer();
  SpawnPlayer();
}

// Resets what the previous run left behind, including the score kept in GameManager, and takes
// fresh copies of the level, sub-level and chosen player.
void TSY_GamePlay::InitializeVariables() {
  GameManager& gm = GameManager::Instance();
  gm.Score = 0;
  startCounter = 3;
  rewardAmount = 0;
  GameEnded = false;
  reviveUsed = false;
  reviveAsked_ = false;
  currentSublevel = Progress().SubLevel;
  currentLevel = Progress().Level;
  currentPlayer = gm.CurrentPlayer;
}

void TSY_GamePlay::InitializeUI() {
  SetActive(PauseDialogue, false);
  SetActive(ExitDialogue, false);
  SetActive(GameLooseDialogue, false);
  SetActive(GameWinDialogue, false);
  if (ReviveButton) ReviveButton->gameObject().SetActive(false);
  SetActive(RewardPanel, false);
  SetActive(GameWinTitleObject, false);
  SetActive(SubLevelWinTitleObject, false);

  // With sub-levels the win dialogue offers the next one; without, a win ends on the menu.
  if (EnableSublevelSystem) UpdateSubLevelUI();
  SetActive(SubLevelPanel, EnableSublevelSystem);
  SetActive(GameWinNextButton, EnableSublevelSystem);
  SetActive(GameWinMenuButton, true);

  if (EnableStartCounter) {
    SetActive(StartCounterObject, true);
    StartRoutine(StartCounter());
  } else {
    SetActive(StartCounterObject, false);
  }
  SetActive(ScorePanel, EnableScoring);
}

void TSY_GamePlay::ActivatePlayer() {
  if (Players.empty()) {
    engine::Log::Error("No Players have been assigned in the inspector !");
    return;
  }
  // This happens before the chosen player is switched on, otherwise it would be hidden again.
  if (DeactivateOnStart)
    for (auto& p : Players) SetActive(p.PlayerObject, false);

  const int32_t last = static_cast<int32_t>(Players.size()) - 1;
  if (currentPlayer < 0 || currentPlayer > last) {
    // An index outside the list moves to the nearest end: with 5 players, 7 becomes 4 and -2
    // becomes 0. Only this object's copy is corrected, not the choice held by GameManager.
    const int32_t nearest = std::clamp(currentPlayer, 0, last);
    engine::Log::Warning("TSY_GamePlay: chosen player " + std::to_string(currentPlayer) + " is outside the " +
                         std::to_string(Players.size()) + " authored players; using player " +
                         std::to_string(nearest));
    currentPlayer = nearest;
  }
  currentPlayerObj = Players[static_cast<size_t>(currentPlayer)].PlayerObject;
  SetActive(currentPlayerObj, true);
}

void TSY_GamePlay::SpawnPlayer() {
  if (!RandomSpawn) return;
  if (SpawnPoints.empty()) {
    engine::Log::Warning("TSY_GamePlay: random spawning is on but no spawn points are authored");
    return;
  }
  const auto& point = SpawnPoints[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(SpawnPoints.size())))];
  // Either reference can be empty, for instance when no player was activated; the player then
  // stays where it stands.
  if (!currentPlayerObj || !point) return;
  currentPlayerObj->transform().SetPosition(point->transform().position());
  currentPlayerObj->transform().SetRotation(point->transform().rotation());
}

void TSY_GamePlay::UpdateSubLevelUI() {
  const int32_t level = Progress().Level;
  SetText(SubCurrentLevel, std::to_string(level));
  // Widened before adding one, so a saved level of 2147483647 shows 2147483648 instead of
  // overflowing.
  SetText(SubNextLevel, std::to_string(static_cast<int64_t>(level) + 1));
  // The bar is filled by the share of sub-levels reached, so sub-level 1 of 4 gives 0.25; the
  // casts keep the division in floats.
  if (SubLevelProgress) {
    // Without sub-levels there is no progress to show (and no number to divide by).
    SubLevelProgress->fillAmount =
        TotalSubLevels == 0 ? 0.0f : static_cast<float>(currentSublevel) / static_cast<float>(TotalSubLevels);
  }
}

void TSY_GamePlay::UpdateScore() { SetText(ScoreText, std::to_string(GameManager::Instance().Score)); }

// Returns nullptr when no skins are authored, otherwise the skin at the nearest valid index. The
// pointer leads into Skins, so it must not be kept across a change to that vector.
const engine::Material* TSY_GamePlay::SkinAt(int32_t index) const {
  if (Skins.empty()) return nullptr;
  const int32_t last = static_cast<int32_t>(Skins.size()) - 1;
  if (index < 0 || index > last) {
    const int32_t nearest = std::clamp(index, 0, last);
    engine::Log::Warning("TSY_GamePlay: skin " + std::to_string(index) + " is outside the " +
                         std::to_string(Skins.size()) + " authored skins; using skin " + std::to_string(nearest));
    index = nearest;
  }
  return &Skins[static_cast<size_t>(index)];
}

// Shows 3 at once, then 2, 1 and GO at one-second steps. A second after GO the counter object is
// hidden and GameManager is told, four seconds after the start in all.
engine::Routine TSY_GamePlay::StartCounter() {
  startCounter = 3;
  SetText(StartCounterText, "3");
  do {
    // Real seconds are used so that the game's time scale does not stretch or stop the count.
    co_await engine::WaitRealSeconds(1.0);
    // The branches test the value before the decrement: old 3 writes "2", old 1 writes "GO", and
    // old 0 finishes and leaves startCounter at -1, which ends the loop.
    const int32_t old = startCounter;
    --startCounter;
    if (old == 3 || old == 2) {
      SetText(StartCounterText, std::to_string(startCounter));
    } else if (old == 1) {
      SetText(StartCounterText, "GO");
    } else if (old == 0) {
      SetActive(StartCounterObject, false);
      GameManager::Instance().StartCounterComplete();
    }
  } while (startCounter != -1);
}

// The ad is requested before the dialogue opens. A missing placement only gives a warning; the
// game is paused either way.
void TSY_GamePlay::PauseGame() {
  if (pausePlacement)
    AdsManager::ShowAds(*pausePlacement);
  else
    SharedUtils::ShowWarning_TSY("Placement not defined for PauseScreen in TSYSettings !");
  OpenPause(true);
}

// Shared by the pause button and the application going to the background; pressed decides only
// whether the button sound plays.
void TSY_GamePlay::OpenPause(bool pressed) {
  if (pressed) ButtonPressedSFX();
  SetActive(PauseDialogue, true);
  if (GameManager::IsSFXControllerAvailable()) TSY_SFXController::Instance->PauseMusicLoop();
  engine::Time::SetScale(TSYSettings::GetPauseTimeScale());
}

void TSY_GamePlay::OnApplicationPause(bool paused) {
  // Only a level in play: an ended one shows its dialogue, a paused one is paused already.
  if (!paused || GameEnded || !PauseDialogue || PauseDialogue->activeSelf()) return;
  OpenPause(false);  // no button was pressed: no button sound
}

// Undoes OpenPause: the time scale, the dialogue and the music loop each go back.
void TSY_GamePlay::ResumeGame() {
  engine::Time::SetScale(TSYSettings::GetDefaultTimeScale());
  ButtonPressedSFX();
  SetActive(PauseDialogue, false);
  if (GameManager::IsSFXControllerAvailable()) TSY_SFXController::Instance->ResumMusicLoop();
}

void TSY_GamePlay::ReloadGame() {
  if (TSY_InterfaceController::Instance) {
    TSY_InterfaceController::Instance->ReloadGamePlay();
    return;
  }
  // Without a switcher the root is cycled here, which sets up a new level all the same.
  engine::Log::Warning("TSY_GamePlay: no screen switcher; replaying by re-activating " + gameObject().name());
  // A replay can be asked for while paused, so the default time scale is restored before the new
  // level is set up.
  engine::Time::SetScale(TSYSettings::GetDefaultTimeScale());
  // Switching the root off and on runs OnEnable again, which chooses the layout and repeats the
  // whole set-up.
  gameObject().SetActive(false);
  gameObject().SetActive(true);
}

void TSY_GamePlay::LoadMainMenu() { engine::SceneLoader::Load("Gameplay"); }

void TSY_GamePlay::ChangeSound() {
  if (GameManager::IsSFXControllerAvailable())
    TSY_SFXController::Instance->CrossFadeMusicLoop(SoundType::GamePlayMusic);
}

void TSY_GamePlay::ButtonPressedSFX() {
  if (GameManager::IsSFXControllerAvailable()) TSY_SFXController::Instance->PlaySingleSFX(SoundType::ButtonPressed);
}

void TSY_GamePlay::IncreaseTime() { GameTime += 30; }
