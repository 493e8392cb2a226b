/*
 * Connects the volume sliders with the mixer and the save record. Slider moves go straight to the
 * audio controller, while the record changes only in SaveSettings, so DiscardSettings can restore
 * the earlier state from it.
 */
#include "screens/game_settings.hpp"

#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "engine/scene_object.hpp"
#include "screens/sfx_controller.hpp"

void TSY_GameSettings::OnEnable() { LoadStoredValues(); }

void TSY_GameSettings::LoadStoredValues() {
  if (!SaveData::Instance) return;  // before start-up there is nothing stored to show
  if (MusicSlider) MusicSlider->SetValue(SaveData::Instance->MusicVolume);
  if (SFXSlider) SFXSlider->SetValue(SaveData::Instance->SFXVolume);
}

void TSY_GameSettings::SetMusicVolume() {
  if (GameManager::IsSFXControllerAvailable() && MusicSlider)
    TSY_SFXController::Instance->SetMusicVolume(MusicSlider->value());
}

void TSY_GameSettings::SetSFXVolume() {
  if (GameManager::IsSFXControllerAvailable() && SFXSlider)
    TSY_SFXController::Instance->SetSFXVolume(SFXSlider->value());
}

void TSY_GameSettings::SaveSettings() {
  // Load the file first if nothing has yet, so saving the volumes keeps the stored progress.
  if (!SaveData::Instance) GameManager::Instance().InitializeGame();
  // A missing slider leaves its stored volume as it was. Both fields must be set before
  // SaveProgress for the new values to be part of that save.
  if (MusicSlider) SaveData::Instance->MusicVolume = MusicSlider->value();
  if (SFXSlider) SaveData::Instance->SFXVolume = SFXSlider->value();
  TSY_SaveSystem::SaveProgress();
  gameObject().SetActive(false);
}

void TSY_GameSettings::DiscardSettings() {
  LoadStoredValues();
  // Slider moves have already reached the mixer, so resetting the sliders alone does not cover
  // this.
  if (GameManager::IsSFXControllerAvailable()) TSY_SFXController::Instance->LoadDefaultVolumes();
  gameObject().SetActive(false);
}
