// The first scene's controller: triggers the kit's start-up, plays the splash sound, waits and
// then fades to the gameplay scene.
#pragma once

#include "engine/component.hpp"
#include "engine/routine.hpp"

class TSY_SplashScreen : public engine::Component {
 public:
  float WaitTime = 3.0f;  // seconds of scaled game time before the scene change

  void Start() override;
  // Handler of GameManager::OnGameInitialized: starts StartGame and unsubscribes.
  void InitializeController();
  // Waits WaitTime seconds of scaled time, then LoadNextScene().
  engine::Routine StartGame();
  // Asks the fade system to load the scene "GamePlay"; loads it directly when there is none.
  void LoadNextScene();
};
