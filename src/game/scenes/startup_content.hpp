// The authored start-up content: the splash, gameplay and loading scenes, the fader templates,
// the sound settings dialog and the persistent audio controller, and the fade-system factory
// the game manager uses. Call RegisterStartupContent() once before the first frame.
#pragma once

namespace engine {
class SceneObject;
}
class TSY_GameSettings;
class TSY_SFXController;

namespace game {

// Registers the scenes and templates below and installs GameManager::CreateFadeSystem.
// Registering again replaces them (safe for tests that build several runtimes).
void RegisterStartupContent();

// Scene builders, each creating its scene's objects in the active scene.
void BuildSplashScene();    // "SplashScreen": camera, audio controller, splash controller, title card
void BuildGamePlayScene();  // "GamePlay": screen switcher and the roots MainMenu, PlayerSelection, GamePlay
void BuildLoadingScene();   // "LoadingScreen": the loading bar and icon with their controller

// Registers the fade clips and the two fader templates (landscape and portrait).
void RegisterFaderTemplates();
// Seconds each half of a fader animation takes, on real time.
inline constexpr float kFaderSeconds = 0.35f;

// The settings dialog "SettingsScreen" under parent: music and effects sliders (0..1), Save and
// Discard buttons. Built active; its owner decides when it shows.
TSY_GameSettings* BuildSettingsDialog(engine::SceneObject* parent);
// The root "SFXController" with its music and effects sources and the synthesized clips; nullptr
// when a controller already exists (the duplicate removes itself).
TSY_SFXController* BuildAudioController();

}  // namespace game
