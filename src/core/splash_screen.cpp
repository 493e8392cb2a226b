// The splash: start-up contract, splash sound, a wait on scaled time, then the gameplay scene.
#include "core/splash_screen.hpp"

#include "core/enums.hpp"
#include "core/game_manager.hpp"
#include "engine/event.hpp"
#include "engine/log.hpp"
#include "engine/scene_loader.hpp"
#include "screens/fade_system.hpp"
#include "screens/sfx_controller.hpp"

using VelmarInteractive::Tessary::Scenes;

void TSY_SplashScreen::Start() {
  GameManager& gm = GameManager::Instance();
  gm.OnGameInitialized += engine::Bind(this, &TSY_SplashScreen::InitializeController);
  gm.InitializeGame();
  if (GameManager::IsSFXControllerAvailable())
    TSY_SFXController::Instance->PlaySingleSFX(VelmarInteractive::Tessary::SoundType::GameSplash);
}

void TSY_SplashScreen::InitializeController() {
  StartRoutine(StartGame());
  GameManager::Instance().OnGameInitialized -= engine::Bind(this, &TSY_SplashScreen::InitializeController);
}

engine::Routine TSY_SplashScreen::StartGame() {
  co_await engine::WaitSeconds(WaitTime);
  LoadNextScene();
}

void TSY_SplashScreen::LoadNextScene() {
  const std::string scene = NameOf(Scenes::GamePlay);
  if (FadeSystem::Instance) {
    FadeSystem::Instance->LoadScene(scene);
    return;
  }
  // Without the persistent fade object the game still moves on, only without the fade.
  engine::Log::Warning("No fade system; loading scene " + scene + " without a fade");
  engine::SceneLoader::Load(scene);
}
