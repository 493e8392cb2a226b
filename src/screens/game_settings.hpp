// The sound settings dialog: a music slider and an effects slider that change the mixer at once;
// Save stores both values in the save record and the file, Discard puts sliders and mixer back
// to the stored values. Both close the dialog.
#pragma once

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"

class TSY_GameSettings : public engine::Component {
 public:
  engine::Ref<engine::Slider> MusicSlider;
  engine::Ref<engine::Slider> SFXSlider;

  void OnEnable() override;  // LoadStoredValues()
  // Sliders = SaveData's MusicVolume and SFXVolume.
  void LoadStoredValues();
  void SetMusicVolume();  // music slider moved: the controller's SetMusicVolume, if it exists
  void SetSFXVolume();    // effects slider moved: the controller's SetSFXVolume, if it exists
  // Stores both slider values in the save record, saves, and closes the dialog.
  void SaveSettings();
  // LoadStoredValues(), the controller's LoadDefaultVolumes() if it exists, and closes the dialog.
  void DiscardSettings();
};
