// The main menu as authored: the menu screen with its buttons bound to TSY_MainMenu, the sound
// settings dialog and the exit confirmation, in the colours and sizes of the rest of the game.
// Lays out for both reference resolutions (1080 x 1920 portrait, 1920 x 1080 landscape).
#pragma once

namespace engine {
class SceneObject;
}
class TSY_MainMenu;

namespace game {

// Builds the menu under root (the "MainMenu" root of the gameplay scene) and adds the
// TSY_MainMenu component to root with its fields wired. The component's activation runs when
// root next becomes active (or when the scene build that holds root ends).
TSY_MainMenu* BuildMainMenu(engine::SceneObject* root);

}  // namespace game
