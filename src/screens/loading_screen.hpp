// The loading scene's controller: shows a bar or a spinning icon, waits, loads the next scene
// (GameManager::NextSceneToLoad) in the background with its activation held back, eases the bar
// to full, then fades and lets the loaded scene replace the loading scene.
//
// States: waiting (DelayTime) -> loading (held back at 0.9) -> activating -> replaced.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "engine/scene_loader.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"

// Which loading indicator is shown.
enum class LoadingTypes : int32_t { Bar = 0, Icon = 1 };

class TSY_LoadingScreen : public engine::Component {
 public:
  float DelayTime = 3.0f;  // seconds of scaled game time before the background load starts
  LoadingTypes LoadingType = LoadingTypes::Bar;
  engine::Ref<engine::SceneObject> LoadingBar;
  engine::Ref<engine::Image> LoadingBarFill;  // fillAmount 0..1
  engine::Ref<engine::SceneObject> LoadingIcon;
  std::shared_ptr<engine::SceneLoadOperation> Async;  // the running load; empty before it starts
  bool LevelLoadComplete = false;  // set once the activation has been started

  // Asks for the loading-screen ads, sets up the indicator and starts the background load.
  void Start() override;
  // Advances the bar while the load runs; starts the activation once, when it is due.
  void Update() override;
  // Waits DelayTime, then starts the held-back load of the next scene.
  engine::Routine LoadNextScene();
  // Switches the music when the next scene is the gameplay scene, hides the ads, fades, waits
  // 1 s of scaled time and lets the loaded scene activate.
  engine::Routine ActivateScene();

  // One frame of the bar: below 0.8 the fill follows the load's progress (lerp by dt), from 0.8
  // it eases to 1.0 (lerp by 5 dt). True when the activation is due: fill at 0.98 or more while
  // the load reports 0.9 or more and the activation has not been started.
  static bool AdvanceFill(float& fill, float progress, float dt, bool levelLoadComplete);

 private:
  float fill_ = 0;  // mirrors LoadingBarFill, which may be missing
};
