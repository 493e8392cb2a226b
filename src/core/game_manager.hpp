// The process-wide hub of the kit: creates the persistent fade and mediation objects, loads the
// save file once and announces it through OnGameInitialized, holds the values that last for the
// process, and forwards level outcomes from the football play to the gameplay controller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/enums.hpp"
#include "engine/event.hpp"
#include "engine/object.hpp"

class TSY_GamePlay;

class GameManager {
 public:
  // The manager; the first call creates it, and with it the persistent objects.
  static GameManager& Instance();

  // Start-up contract: add your handler to OnGameInitialized, then call InitializeGame(). The
  // first call in the process creates SaveData::Instance and loads the file; every call raises
  // the event synchronously, handlers in the order added. Handlers remove themselves.
  engine::Event<> OnGameInitialized;
  // Raised when the gameplay start count-down ends.
  engine::Event<> OnStartCounterCompleted;

  int32_t CurrentLevel = 1;
  int32_t CurrentPlayer = 0;  // index of the chosen roster player
  int32_t Score = 0;          // score of the running level
  bool FirstLaunch = true;    // true until the main menu's first ad step of the process
  int32_t PlayCount = 0;      // level outcomes (wins and losses) in this process
  VelmarInteractive::Tessary::Scenes NextSceneToLoad = VelmarInteractive::Tessary::Scenes::SplashScreen;
  engine::Ref<TSY_GamePlay> GC;  // gameplay controller of the running gameplay scene

  void InitializeGame();
  // True while a live audio controller exists; check before every use of it.
  static bool IsSFXControllerAvailable();
  // Finds the live gameplay controller in the loaded scenes and stores it in GC.
  void InitializeGC();
  // Raises OnStartCounterCompleted if it has handlers.
  void StartCounterComplete();
  // Score += ScoreValue, then the controller shows it. Without a controller only Score changes.
  void UpdateScore(int32_t ScoreValue);
  void GameWin();    // forwards to GC; nothing without a controller
  void GameLoose();  // forwards to GC; nothing without a controller
  // Shows RewardAmount in the reward text; the coin balance is not touched.
  void UpdateRewards(int32_t RewardAmount);

  // Factories of the two persistent objects, installed by the game's start-up code so that the
  // core does not depend on the screens and monetization subsystems at build time.
  // CreateFadeSystem makes a "FadeSystem" object carrying the fade component; CreatePallora makes
  // a "Pallora" object carrying the facade; PalloraExists tells whether a facade component is
  // already in the loaded scenes (then no second one is made). Unset hooks are skipped.
  static inline std::function<void()> CreateFadeSystem;
  static inline std::function<void()> CreatePallora;
  static inline std::function<bool()> PalloraExists;

  // Drops the manager so the next Instance() creates a fresh one (each test has its own runtime).
  static void ResetForTests();

 private:
  GameManager() = default;
  static inline std::unique_ptr<GameManager> instance;
};

// Resets every piece of process-wide kit core state: the manager, the current save record, the
// settings asset, the endpoints and the shared project data. For tests.
void ResetKitCoreForTests();
