/*
 * Runs the wait between two scenes. Start sets up the ads and the indicator and launches
 * LoadNextScene, which publishes the held-back load in Async; from then on Update moves the bar
 * each frame. When AdvanceFill reports that activation is due, ActivateScene runs once: it
 * switches the music, hides ads, starts the fade and finally releases the load.
 */
#include "screens/loading_screen.hpp"

#include <string>

#include "core/enums.hpp"
#include "core/game_manager.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "engine/math.hpp"
#include "engine/time.hpp"
#include "monetization/ad_placement_policy.hpp"
#include "screens/fade_system.hpp"
#include "screens/sfx_controller.hpp"

using VelmarInteractive::Shared::PlacementNames;
using VelmarInteractive::Shared::SharedUtils;
using VelmarInteractive::Tessary::Scenes;

void TSY_LoadingScreen::Start() {
  if (auto placement = TSYSettings::GetPlacementByName(PlacementNames::LoadingScreen)) {
    AdsManager::ShowAds(*placement);
  } else {
    SharedUtils::ShowWarning_TSY(std::string("Placement not defined for ") + NameOf(PlacementNames::LoadingScreen) +
                                 " in TSYSettings !");
  }
  AdsManager::ShowCrosspromoNativeAd();

  if (LoadingBar) LoadingBar->SetActive(false);
  if (LoadingIcon) LoadingIcon->SetActive(false);
  fill_ = 0;
  if (LoadingBarFill) LoadingBarFill->fillAmount = fill_;
  if (LoadingType == LoadingTypes::Icon) {
    if (LoadingIcon) LoadingIcon->SetActive(true);
  } else if (LoadingType == LoadingTypes::Bar) {
    if (LoadingBar) LoadingBar->SetActive(true);
  }

  StartRoutine(LoadNextScene());
}

engine::Routine TSY_LoadingScreen::LoadNextScene() {
  co_await engine::WaitSeconds(DelayTime);
  Async = engine::SceneLoader::LoadAsync(NameOf(GameManager::Instance().NextSceneToLoad));
  // Held back so that the finished load cannot replace this scene before the bar is full and the
  // fade has started. ActivateScene lifts the hold.
  Async->SetAllowActivation(false);
}

void TSY_LoadingScreen::Update() {
  // Async stays empty during DelayTime, so the bar rests at zero until the load exists.
  if (!Async || Async->isDone()) return;
  const bool due = AdvanceFill(fill_, Async->progress(), engine::Time::delta(), LevelLoadComplete);
  if (LoadingBarFill) LoadingBarFill->fillAmount = fill_;
  if (due) {
    // Set before the routine starts, because AdvanceFill stays due on later frames and would
    // otherwise launch it again.
    LevelLoadComplete = true;
    StartRoutine(ActivateScene());
  }
}

bool TSY_LoadingScreen::AdvanceFill(float& fill, float progress, float dt, bool levelLoadComplete) {
  if (fill < 0.8f) {
    // With fill 0.5, progress 0.9 and dt 0.1, the new fill is 0.54. The held load reports up to
    // 0.9, which is above the 0.8 limit, so the fill can cross into the second phase.
    fill = engine::Lerp(fill, progress, dt);
    return false;
  }
  if (fill != 1.0f) fill = engine::Lerp(fill, 1.0f, 5.0f * dt);
  // Checked at a full bar too: a bar that filled before the load reached 0.9 must still activate.
  return fill >= 0.98f && progress >= 0.9f && !levelLoadComplete;
}

engine::Routine TSY_LoadingScreen::ActivateScene() {
  if (GameManager::Instance().NextSceneToLoad == Scenes::GamePlay && GameManager::IsSFXControllerAvailable()) {
    TSY_SFXController* audio = TSY_SFXController::Instance.get();
    // PlayMusicLoop ignores menu music requests while this is set, so it must be cleared for the
    // menu music to start again later.
    audio->Initialized = false;
    // The controller owns the switch: it outlives this scene.
    audio->StartRoutine(audio->FadeSwitchAudio(audio->SoundFadeDuration, FadeType::Out, audio->GamePlayMusic));
  }
  AdsManager::HideCrosspromoNativeAd();
  AdsManager::HideBanner();
  // Called without a scene name: the fade only covers the screen, and the held-back load brings in
  // the new scene.
  if (FadeSystem::Instance) FadeSystem::Instance->LoadScene();
  co_await engine::WaitSeconds(1.0);
  if (Async) Async->SetAllowActivation(true);
}
