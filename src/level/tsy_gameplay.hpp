// The gameplay level controller on the gameplay root: every activation sets up one level
// (environment, layout from the saved level, per-level values, overlay, count-down, player),
// offers pause / resume / replay / menu to the overlay, and handles the level's first outcome:
// sub-level or level advance, rewards, outcome ads, the review prompt and the revive offer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/enums.hpp"
#include "core/records.hpp"
#include "engine/component.hpp"
#include "engine/event.hpp"
#include "engine/material.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/render_components.hpp"
#include "engine/routine.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"

class TSY_GamePlay : public engine::Component {
 public:
  using AdPlacements = VelmarInteractive::Tessary::AdPlacements;
  using PlayerAttributes = VelmarInteractive::Tessary::GamePlay::PlayerAttributes;
  using RewardData = VelmarInteractive::Tessary::GamePlay::RewardData;
  using ObjectRef = engine::Ref<engine::SceneObject>;

  // Saved levels from this number on draw a random layout from kFirstRepeatLayout to the end.
  static constexpr int32_t kOrderedLevels = 10;
  static constexpr int32_t kFirstRepeatLayout = 5;

  // ---- configuration (authored by the scene builder) ----
  std::vector<ObjectRef> Envoirnments;           // environment variants; one is active per level
  std::vector<engine::Color> EnvoirnmentColors;  // colour paired with each environment by index
  engine::Color CameraColor{0, 0, 0, 1};         // the chosen environment's colour, set at each set-up
  // Optional: the camera whose clear colour follows CameraColor (empty: only the field is set).
  engine::Ref<engine::Camera> SceneCamera;
  std::vector<ObjectRef> levels;                 // level layouts; one is active per level
  // Set: every level plays this entry of `levels`, whatever the saved level (the balance report
  // plays one layout again and again). Empty: the saved level picks the layout.
  std::optional<int32_t> PinnedLayout;
  bool DeactivateOnStart = false;                // deactivate every player before activating the chosen one
  std::vector<PlayerAttributes> Players;         // indexed by GameManager::CurrentPlayer
  bool RandomSpawn = false;                      // place the chosen player at a random spawn point
  std::vector<ObjectRef> SpawnPoints;            // candidate positions and rotations
  int32_t GameTime = 0;                          // raised by IncreaseTime(); nothing else reads it
  bool EnableStartCounter = false;               // 3-2-1-GO at level start
  bool EnableScoring = false;                    // show the score panel
  bool EnableSublevelSystem = false;             // a level is TotalSubLevels wins
  int32_t TotalSubLevels = 3;
  bool EnableRewardSystem = false;               // grant coins at level end
  RewardData GameReward;
  bool EnableReviveSystem = false;               // offer a revive after a loss
  int32_t ReviveCountdown = 0;                   // seconds of scaled game time the revive offer lasts
  int32_t RateCounter = 0;                       // review-prompt interval, in level outcomes
  float GameWinDelay = 0.0f;                     // seconds of scaled game time before the win dialogue
  float GameLooseDelay = 0.0f;                   // seconds of scaled game time before the loss dialogue
  int32_t LevelWinCounter = 3;                   // interval, in wins, of the level-complete ad
  int32_t LevelLooseCounter = 3;                 // interval, in losses, of the level-failed ad

  // ---- overlay (authored by the scene builder) ----
  ObjectRef ScorePanel;
  engine::Ref<engine::Text> ScoreText;
  ObjectRef SubLevelPanel;
  engine::Ref<engine::Text> SubCurrentLevel;
  engine::Ref<engine::Text> SubNextLevel;
  engine::Ref<engine::Image> SubLevelProgress;  // fill = sub-levels done / TotalSubLevels
  ObjectRef StartCounterObject;
  engine::Ref<engine::Text> StartCounterText;
  ObjectRef PauseDialogue;
  ObjectRef ExitDialogue;
  ObjectRef RewardPanel;
  engine::Ref<engine::Text> RewardText;
  ObjectRef GameWinDialogue;
  ObjectRef GameWinTitleObject;      // shown when the whole level is done
  ObjectRef SubLevelWinTitleObject;  // shown when only a sub-level is done
  ObjectRef GameWinMenuButton;
  ObjectRef GameWinNextButton;
  ObjectRef GameLooseDialogue;
  engine::Ref<engine::Button> ReviveButton;
  engine::Ref<engine::Image> ReviveFill;  // draining ring, 1 at the offer's start

  std::vector<engine::Material> Skins;  // player skins; the football play uses SaveData::LastSelectedSkin

  // The Skins entry for a (saved) skin index. An index outside the list picks the nearest entry
  // and logs a warning; nullptr only when Skins is empty.
  const engine::Material* SkinAt(int32_t index) const;

  // ---- run-time state ----
  ObjectRef currentPlayerObj;   // the activated player object
  int32_t currentPlayer = 0;    // GameManager::CurrentPlayer at set-up (clamped into Players)
  int32_t currentLevel = 0;     // SaveData::Level at set-up; reported to analytics, used by the reward
  int32_t startCounter = 3;
  int32_t currentSublevel = 0;  // SaveData::SubLevel at set-up; advanced by wins
  int32_t reviveCounter = 0;
  int32_t rewardAmount = 0;     // coins granted by the last outcome
  int32_t currentWinCounter = 0;    // wins seen by this controller; never reset
  int32_t currentLooseCounter = 0;  // losses seen by this controller; never reset
  bool GameEnded = false;           // set by the level's first outcome; later ones are ignored
  std::optional<AdPlacements> pausePlacement;
  std::optional<AdPlacements> levelWinPlacement;
  std::optional<AdPlacements> levelFailedPlacement;
  int32_t LevelCoins = 0;  // coins picked up since this controller was created; a replay keeps it
  bool reviveUsed = false;  // this level was revived already: a second loss offers no revive
  // Raised when a revive's reward arrived: the level's content puts the ball back with the
  // kicker of the failed pass. The controller has already reopened play.
  engine::Event<> OnRevived;

  // ---- lifecycle ----
  // Every activation of the gameplay root sets up a new level.
  void OnEnable() override;
  // The game losing the player's attention (another window has the focus) pauses a running level,
  // without the pause screen's ad: nobody is there to see it.
  void OnApplicationPause(bool paused) override;

  // ---- level set-up ----
  // Chooses and activates the environment and the level layout.
  void SetLevel();
  // Looks up the pause, level-complete and level-failed placements.
  void InitializeAds();
  // Start-up contract handler: unsubscribes, then variables, UI, player activation and spawn.
  void InitializeController();
  void InitializeVariables();  // resets the per-level values
  void InitializeUI();         // sets the overlay's panels; starts the count-down when enabled
  void ActivatePlayer();
  void SpawnPlayer();
  // Sub-level texts (saved level and the next one) and the progress fill.
  void UpdateSubLevelUI();
  // Writes GameManager::Score into ScoreText.
  void UpdateScore();

  // ---- overlay buttons ----
  void PauseGame();
  void ResumeGame();
  void ReloadGame();    // replay: the switcher re-activates the gameplay root
  void LoadMainMenu();  // loads the gameplay scene anew (it starts on the main menu)
  void ChangeSound();   // cross-fades the music to the gameplay music
  void ButtonPressedSFX();
  void IncreaseTime();  // GameTime += 30
  bool IsRewardsEnabled() const { return EnableRewardSystem; }

  // ---- level outcome ----
  // A win, reported once per level through GameManager::GameWin().
  void GameWin();
  // A loss, reported once per level through GameManager::GameLoose().
  void GameLoose();
  // True when the win completed only a sub-level; otherwise resets the saved sub-level to 0.
  bool IsSublevelCompleted();
  // Grants the outcome's coins, saves, and shows them in the reward panel.
  void CalculateRewards(bool win);
  // Writes rewardVal into RewardText; nothing else.
  void OverrideRewardsValue(int32_t rewardVal);
  // The revive button: shows a rewarded video through the facade; when its reward arrives the
  // failed pass is played again (once per level).
  void ReviveGame();
  // Play again after a loss: the loss dialogue, the reward pill and the revive offer close, the
  // level is in play again at the default time scale, and OnRevived is raised.
  void Revive();

  // Whether counter c falls on interval N: c % N == 0 with truncation, N == 0 meaning c itself.
  static bool FallsOnInterval(int32_t c, int32_t N);

  // ---- timed routines ----
  engine::Routine StartCounter();     // 3, 2, 1, GO, each one second of real time
  engine::Routine GameWinRoutine();   // after GameWinDelay: the win dialogue, reward, save, ad
  engine::Routine GameLooseRoutine(); // after GameLooseDelay: the loss dialogue, reward, ad
  engine::Routine ReviveCounter();    // drains ReviveFill once per second, then hides the button

 private:
  // Asks the store for its review prompt (the native-services review prompt).
  void RequestReview();
  // The pause after its ad: the button sound (when a button was pressed), the dialogue, the
  // music paused, the pause time scale.
  void OpenPause(bool pressed);
  void ReviveRewarded();  // the facade's rewarded-video reward, while a revive waits for it
  engine::RoutineId reviveRoutine_{};
  bool reviveAsked_ = false;  // a rewarded video was asked for and its reward has not come
};
