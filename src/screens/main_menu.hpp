// The main menu on the main-menu root of the gameplay scene: each time it is shown it resets the
// time scale, completes the start-up contract, asks for the menu's ads and starts the menu music.
// Its button actions start play, open the player selection, share, settings and exit screens,
// quit, privacy, more games, rating, social pages and the reset of all progress.
#pragma once

#include <string>

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/scene_object.hpp"

class TSY_MainMenu : public engine::Component {
 public:
  std::string ShareMessage;                        // appended to the share text
  engine::Ref<engine::SceneObject> SettingsScreen;  // the sound settings dialog
  engine::Ref<engine::SceneObject> ExitScreen;      // the exit confirmation

  // Every activation of the menu root: default time scale, start-up contract, ads, menu music.
  void OnEnable() override;

  // Start-up contract handler: unsubscribes, then closes the settings and exit screens.
  void InitializeController();
  // The menu's interstitial (not on the process's first visit), house-ad icon and video, banner.
  void InitializeAds();
  void ButtonPressed();  // the button sound, when the audio controller exists

  void PlayGame();         // main menu -> gameplay, which starts a level
  void PlayerSelection();  // main menu -> player selection
  // Shares the product name, store channel and ShareMessage with the rate-us link.
  void ShareGame();
  // Completion of the share sheet: anything but the closed result (0) thanks the player.
  void FinishedSharing(int result);
  void OpenSettingsScreen();
  void CloseSettingsScreen();
  void OpenExitScreen();
  void CloseExitScreen();
  void ExitGame();         // quits the application
  void PrivacyDialogue();  // the mediation facade's consent dialogue
  void OpenMoreGames();    // the studio's other games for this build's store channel
  // Google, Apple: the store's review prompt; Amazon: the rate-us page; UDP: nothing.
  void RateGame();
  void Facebook();
  void Instagram();
  void Youtube();
  // Deletes the save file and starts over from a new default record (written at once).
  void ResetGame();
  void HideCrossPromo();  // hides the house-ad icon, then the house-ad video
};
