// The game manager: creation of the persistent objects, the once-per-process save load, and
// the forwarding of level outcomes to the gameplay controller.
#include "core/game_manager.hpp"

#include "core/endpoints.hpp"
#include "core/save_system.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "engine/scene_object.hpp"
#include "level/tsy_gameplay.hpp"
#include "screens/sfx_controller.hpp"

GameManager& GameManager::Instance() {
  if (!instance) {
    // The persistent objects are made before the manager becomes the single instance, so their
    // components must not ask for the manager while they wake (neither does).
    auto made = std::unique_ptr<GameManager>(new GameManager());
    made->CurrentLevel = 1;
    made->FirstLaunch = true;
    if (CreateFadeSystem) CreateFadeSystem();
    if (CreatePallora && !(PalloraExists && PalloraExists())) CreatePallora();
    instance = std::move(made);
  }
  return *instance;
}

void GameManager::InitializeGame() {
  if (!SaveData::Instance) {
    SaveData::Instance = std::make_unique<SaveData>();
    TSY_SaveSystem::LoadProgress();
  }
  if (OnGameInitialized.HasHandlers()) OnGameInitialized.Invoke();
}

bool GameManager::IsSFXControllerAvailable() {
  return static_cast<bool>(TSY_SFXController::Instance);
}

void GameManager::InitializeGC() {
  GC = engine::SceneObject::FindComponent<TSY_GamePlay>();
}

void GameManager::StartCounterComplete() {
  if (OnStartCounterCompleted.HasHandlers()) OnStartCounterCompleted.Invoke();
}

void GameManager::UpdateScore(int32_t ScoreValue) {
  Score += ScoreValue;
  if (GC) GC->UpdateScore();
}

void GameManager::GameWin() {
  if (GC) GC->GameWin();
}

void GameManager::GameLoose() {
  if (GC) GC->GameLoose();
}

void GameManager::UpdateRewards(int32_t RewardAmount) {
  if (GC) GC->OverrideRewardsValue(RewardAmount);
}

void GameManager::ResetForTests() { instance.reset(); }

void ResetKitCoreForTests() {
  GameManager::ResetForTests();
  SaveData::Instance.reset();
  TSYSettings::ResetForTests();
  Endpoints::ResetForTests();
  VelmarInteractive::Shared::SharedUtils::ResetForTests();
}
