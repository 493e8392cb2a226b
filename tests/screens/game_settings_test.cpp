// The sound settings dialog: sliders heard at once through the mixer, Save keeping the values in
// the record and the file (outside the digest), Discard putting sliders and mixer back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/save_system.hpp"
#include "engine/audio.hpp"
#include "engine/log.hpp"
#include "engine/ui_builder.hpp"
#include "screens/game_settings.hpp"
#include "screens/sfx_controller.hpp"
#include "screens_fixture.hpp"

namespace {

// Works the settings dialog against a live audio controller, the shared mixer and the save file.
// Moving a slider changes the mixer at once, while the record and the file change only on Save;
// Discard returns slider and mixer to the record's values. SetUp starts the controller before
// building the dialog, so the save file exists when a test reads it, and opening means activating
// the dialog object.
class GameSettingsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    game::BuildAudioController();
    rt.Step(kFrame);  // the controller starts: the save file is created, volumes applied
    engine::Canvas* canvas = engine::ui::MakeCanvas("Menu");
    settings = game::BuildSettingsDialog(&canvas->gameObject());
    dialog = &settings->gameObject();
    dialog->SetActive(false);
  }
  void Open() { dialog->SetActive(true); }
  engine::Button* ButtonNamed(const char* name) { return dialog->FindPath(std::string("Window/") + name)->GetComponent<engine::Button>(); }
  static float Param(const char* name) {
    // Starts from -1, a volume that no test expects, so a parameter the mixer does not fill in
    // cannot pass for a real one.
    float v = -1;
    engine::AudioMixer::Main().GetFloat(name, v);
    return v;
  }

  TSY_GameSettings* settings = nullptr;
  engine::SceneObject* dialog = nullptr;
};

TEST_F(GameSettingsTest, DiscardPutsSlidersAndMixerBackAndLeavesTheFileAlone) {
  // Keeps the whole file text, so that any write made by Discard that alters the content shows up.
  const std::string before = Slurp(TSY_SaveSystem::GetSavePath());
  Open();
  EXPECT_EQ(settings->MusicSlider->value(), 1.0f);
  settings->MusicSlider->SetValue(0.3f);
  EXPECT_FLOAT_EQ(Param("MusicVolume"), 0.3f) << "heard at once";

  ButtonNamed("DiscardButton")->Click();
  EXPECT_FALSE(dialog->activeSelf());
  EXPECT_EQ(settings->MusicSlider->value(), 1.0f);
  EXPECT_EQ(Param("MusicVolume"), 1.0f);
  EXPECT_EQ(SaveData::Instance->MusicVolume, 1.0f);
  EXPECT_EQ(Slurp(TSY_SaveSystem::GetSavePath()), before);
}

TEST_F(GameSettingsTest, SaveStoresTheVolumesInTheFileOutsideTheDigest) {
  const std::string digest = SaveData::Instance->hashOfSaveData;
  Open();
  settings->SFXSlider->SetValue(0.25f);
  EXPECT_FLOAT_EQ(Param("SFXVolume"), 0.25f);

  ButtonNamed("SaveButton")->Click();
  EXPECT_FALSE(dialog->activeSelf());
  EXPECT_FLOAT_EQ(SaveData::Instance->SFXVolume, 0.25f);
  const auto file = nlohmann::json::parse(Slurp(TSY_SaveSystem::GetSavePath()));
  EXPECT_FLOAT_EQ(file.at("SFXVolume").get<float>(), 0.25f);
  EXPECT_EQ(file.at("hashOfSaveData"), digest) << "volumes are not covered by the digest";

  // The next start accepts the file and the dialog shows the stored value.
  engine::LogCapture log;
  // A blank record drops the 0.25 held in memory, so the value checked after LoadProgress can only
  // have come from the file.
  SaveData::Instance = std::make_unique<SaveData>();
  TSY_SaveSystem::LoadProgress();
  EXPECT_FALSE(log.ContainsPart("Save file modification detected"));
  EXPECT_FLOAT_EQ(SaveData::Instance->SFXVolume, 0.25f);
  // Moves the slider away while the dialog is closed; showing 0.25 again proves that opening reads
  // the record instead of keeping the old position.
  settings->SFXSlider->SetValue(0.9f);
  Open();
  EXPECT_FLOAT_EQ(settings->SFXSlider->value(), 0.25f);
}

TEST_F(GameSettingsTest, WithoutAControllerTheDialogStillStoresAndRestores) {
  // Removes the controller that SetUp made, so saving and discarding must work without it.
  engine::DestroyImmediate(&TSY_SFXController::Instance->gameObject());
  ASSERT_FALSE(GameManager::IsSFXControllerAvailable());
  Open();
  settings->MusicSlider->SetValue(0.4f);
  settings->SaveSettings();
  EXPECT_FLOAT_EQ(SaveData::Instance->MusicVolume, 0.4f);
  Open();
  // The unsaved 0.8 has to give way to the 0.4 stored by the first round, not to the default of 1.
  settings->MusicSlider->SetValue(0.8f);
  settings->DiscardSettings();
  EXPECT_FLOAT_EQ(settings->MusicSlider->value(), 0.4f);
}

}  // namespace
