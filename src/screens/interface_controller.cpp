/*
 * Switches between the root objects of one scene without loading another. The Start and Reload
 * methods only choose a pair of roots; ToggleObjects does the switch, either directly or by
 * handing the pair to the fade system.
 */
#include "screens/interface_controller.hpp"

#include "core/tsy_settings.hpp"
#include "engine/time.hpp"
#include "screens/fade_system.hpp"

using VelmarInteractive::Tessary::Scenes;

void TSY_InterfaceController::Awake() {
  if (Instance) return;
  InitializeController();
  Instance = this;
}

void TSY_InterfaceController::InitializeController() {
  if (DontOverrideActivation) return;
  if (MainMenu) MainMenu->SetActive(true);
  if (PlayerSelection) PlayerSelection->SetActive(false);
  if (GamePlay) GamePlay->SetActive(false);
}

// The argument names the screen being left, not the one to open; the target is the main menu in
// both handled cases.
void TSY_InterfaceController::StartMainMenu(Scenes scene) {
  switch (scene) {
    case Scenes::GamePlay:
      ToggleObjects(GamePlay.get(), MainMenu.get());
      break;
    case Scenes::PlayerSelection:
      ToggleObjects(PlayerSelection.get(), MainMenu.get());
      break;
    default:
      break;
  }
}

void TSY_InterfaceController::StartPlayerSelection() { ToggleObjects(MainMenu.get(), PlayerSelection.get()); }

void TSY_InterfaceController::StartGamePlay() { ToggleObjects(MainMenu.get(), GamePlay.get()); }

void TSY_InterfaceController::ReloadGamePlay() { ToggleObjects(GamePlay.get(), GamePlay.get()); }

void TSY_InterfaceController::ToggleObjects(engine::SceneObject* objToHide, engine::SceneObject* objToShow) {
  // Reset before the branch, so that the faded path, which returns early, gets the default time
  // scale too.
  engine::Time::SetScale(TSYSettings::GetDefaultTimeScale());
  if (TSYSettings::EnableFadeTransition() && FadeSystem::Instance) {
    FadeSystem::Instance->LoadScene(objToHide, objToShow);
    return;
  }
  // This order lets ReloadGamePlay pass one root twice and still end with it active.
  if (objToHide) objToHide->SetActive(false);
  if (objToShow) objToShow->SetActive(true);
}
