// The in-scene screen switcher of the gameplay scene: shows one of the three roots (main menu,
// player selection, gameplay) and hides the others, through the fade system when the settings
// asset enables fade transitions, at once otherwise.
#pragma once

#include "core/enums.hpp"
#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/scene_object.hpp"

class TSY_InterfaceController : public engine::Component {
 public:
  static inline engine::Ref<TSY_InterfaceController> Instance;  // the registered switcher

  bool DontOverrideActivation = false;  // leave the roots as authored at start
  engine::Ref<engine::SceneObject> MainMenu;
  engine::Ref<engine::SceneObject> PlayerSelection;
  engine::Ref<engine::SceneObject> GamePlay;

  // Does nothing while another live switcher is registered; otherwise InitializeController()
  // and registers this one.
  void Awake() override;
  // Unless DontOverrideActivation: activates MainMenu, deactivates PlayerSelection and GamePlay.
  void InitializeController();
  // GamePlay: GamePlay -> MainMenu; PlayerSelection: PlayerSelection -> MainMenu; others: nothing.
  void StartMainMenu(VelmarInteractive::Tessary::Scenes scene);
  void StartPlayerSelection();  // MainMenu -> PlayerSelection
  void StartGamePlay();         // MainMenu -> GamePlay
  // GamePlay -> GamePlay: the root's components see a disable and an enable (a new level).
  void ReloadGamePlay();
  // Resets the time scale to the default, then hides objToHide and shows objToShow: when the
  // fade has covered the screen if fades are enabled (and a fade system exists), else now.
  void ToggleObjects(engine::SceneObject* objToHide, engine::SceneObject* objToShow);
};
