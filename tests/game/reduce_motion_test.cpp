// The "reduce motion" switch of the settings: shown from the save record when the dialog opens,
// stored by Save in the file (outside the digest, so the progress stays), put back by Discard,
// off for a file written before the switch existed, and what game::ReduceMotion() answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/save_system.hpp"
#include "engine/log.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "game/app/motion_preference.hpp"
#include "screens/game_settings.hpp"
#include "screens/screens_fixture.hpp"

namespace {

class ReduceMotionTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    game::BuildAudioController();
    rt.Step(kFrame);  // the save file is created
    engine::Canvas* canvas = engine::ui::MakeCanvas("Menu");
    dialog = &game::BuildSettingsDialog(&canvas->gameObject())->gameObject();
    dialog->SetActive(false);
    toggle = dialog->FindPath("Window/ReduceMotionToggle")->GetComponent<engine::Toggle>();
    ASSERT_NE(toggle, nullptr);
  }
  void Press(const char* name) { dialog->FindPath(std::string("Window/") + name)->GetComponent<engine::Button>()->Click(); }
  // Reads the file again as the next start would; false when it reset the progress.
  bool Reload() {
    engine::LogCapture log;
    SaveData::Instance = std::make_unique<SaveData>();
    TSY_SaveSystem::LoadProgress();
    return !log.ContainsPart("Save file modification detected");
  }

  engine::SceneObject* dialog = nullptr;
  engine::Toggle* toggle = nullptr;
};

TEST_F(ReduceMotionTest, SaveKeepsTheSwitchInTheFileAndTheProgressWithIt) {
  SaveData::Instance->Coins = 40;
  TSY_SaveSystem::SaveProgress();
  const std::string digest = SaveData::Instance->hashOfSaveData;
  EXPECT_FALSE(game::ReduceMotion());
  dialog->SetActive(true);
  EXPECT_FALSE(toggle->isOn());
  toggle->SetIsOn(true);
  EXPECT_FALSE(game::ReduceMotion()) << "kept only by Save";
  Press("SaveButton");
  EXPECT_FALSE(dialog->activeSelf());
  EXPECT_TRUE(game::ReduceMotion());
  const auto file = nlohmann::json::parse(Slurp(TSY_SaveSystem::GetSavePath()));
  EXPECT_EQ(file.at("ReduceMotion"), true);
  EXPECT_EQ(file.at("hashOfSaveData"), digest) << "the switch is not covered by the digest";

  ASSERT_TRUE(Reload());
  EXPECT_TRUE(game::ReduceMotion());
  EXPECT_EQ(SaveData::Instance->Coins, 40);
  toggle->SetIsOnWithoutNotify(false);
  dialog->SetActive(true);
  EXPECT_TRUE(toggle->isOn()) << "the dialog shows the stored switch";

  // Off again: the file is as one written before the switch existed.
  toggle->SetIsOn(false);
  Press("SaveButton");
  EXPECT_FALSE(game::ReduceMotion());
  EXPECT_FALSE(nlohmann::json::parse(Slurp(TSY_SaveSystem::GetSavePath())).contains("ReduceMotion"));
}

TEST_F(ReduceMotionTest, DiscardPutsTheSwitchBackAndLeavesTheFileAlone) {
  const std::string before = Slurp(TSY_SaveSystem::GetSavePath());
  dialog->SetActive(true);
  toggle->SetIsOn(true);
  Press("DiscardButton");
  EXPECT_FALSE(dialog->activeSelf());
  EXPECT_FALSE(toggle->isOn());
  EXPECT_FALSE(game::ReduceMotion());
  EXPECT_EQ(Slurp(TSY_SaveSystem::GetSavePath()), before);
}

TEST_F(ReduceMotionTest, AnOlderFileReadsAsOffAndABadValueCostsOnlyTheSwitch) {
  // A file from before the switch: no member, and its digest (over the same text) still holds.
  SaveData::Instance->Level = 7;
  TSY_SaveSystem::SaveProgress();
  auto file = nlohmann::json::parse(Slurp(TSY_SaveSystem::GetSavePath()));
  ASSERT_FALSE(file.contains("ReduceMotion"));
  ASSERT_TRUE(Reload());
  EXPECT_FALSE(game::ReduceMotion());
  EXPECT_EQ(SaveData::Instance->Level, 7);

  for (const char* bad : {"\"yes\"", "1", "null"}) {
    file["ReduceMotion"] = nlohmann::json::parse(bad);
    Spit(TSY_SaveSystem::GetSavePath(), file.dump(4));
    engine::LogCapture log;
    ASSERT_TRUE(Reload()) << bad;
    EXPECT_TRUE(log.ContainsPart("\"ReduceMotion\" is not true or false")) << bad;
    EXPECT_FALSE(game::ReduceMotion()) << bad;
    EXPECT_EQ(SaveData::Instance->Level, 7) << bad;
  }
}

TEST(ReduceMotion, OffWithoutASaveRecord) {
  auto kept = std::move(SaveData::Instance);
  EXPECT_FALSE(game::ReduceMotion());
  SaveData::Instance = std::move(kept);
}

}  // namespace
