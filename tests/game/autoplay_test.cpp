// The autoplay bot through the real scenes, headless: from the splash over the main menu into
// levels, through the outcome dialogues, with progress saved as the play left it; a second run
// on the same data folder carries on from there.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/endpoints.hpp"
#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "engine/log.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "football/player_controller.hpp"
#include "game/level/level_builder.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_loader.hpp"
#include "game/bot/autoplay.hpp"
#include "game/scenes/startup_content.hpp"
#include "platform/local_notifications.hpp"
#include "core/core_fixture.hpp"
#include "service_slots.hpp"

namespace {

namespace fs = std::filesystem;

class AutoplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir = fs::temp_directory_path() /
              ("passchain-autoplay-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    savedPallora = std::exchange(GameManager::CreatePallora, nullptr);
    savedPalloraExists = std::exchange(GameManager::PalloraExists, nullptr);
  }
  void TearDown() override {
    ResetKitCoreForTests();
    GameManager::CreatePallora = savedPallora;
    GameManager::PalloraExists = savedPalloraExists;
    fs::remove_all(dataDir);
  }

  // One process's worth of play: a fresh runtime on the data folder, the start-up content, the
  // bot started before the first scene, frames until the bot asks to quit.
  game::AutoplaySummary Run(int levels, uint64_t seed, const std::function<void()>& beforeStart = {},
                            const std::function<void()>& whenDone = {}) {
    ResetKitCoreForTests();
    engine::RuntimeDesc desc;
    desc.assetsDir = std::string(PASSCHAIN_SOURCE_DIR) + "/assets";
    desc.dataDir = dataDir.string();
    desc.seed = seed;
    engine::Runtime rt(std::move(desc));
    game::RegisterStartupContent();
    // Nothing listens on port 1: the start-up sync fails at once instead of reaching whatever
    // runs on the default ports.
    Endpoints::SetStudioServer("http://127.0.0.1:1");
    Endpoints::SetRegionServer("http://127.0.0.1:1");
    GameManager::CreatePallora = nullptr;  // no mediation facade: no ads between the screens
    GameManager::PalloraExists = nullptr;
    if (beforeStart) beforeStart();
    engine::SceneLoader::Load("SplashScreen");
    game::AutoplayOptions options;
    options.levels = levels;
    options.printSummary = false;
    options.profile = profile;
    game::StartAutoplay(options);
    for (int frame = 0; frame < 60 * 600 && !rt.quitRequested(); ++frame) rt.Step(1.0 / 60);
    EXPECT_TRUE(rt.quitRequested()) << "the bot did not finish";
    EXPECT_TRUE(game::AutoplayDone());
    auto summary = game::AutoplayResult();
    EXPECT_TRUE(summary);
    if (whenDone) whenDone();
    return summary.value_or(game::AutoplaySummary{});
  }

  fs::path dataDir;
  game::PlayerProfile profile = game::kPlayerProfiles[game::kDefaultProfile];  // how the bot plays
  std::function<void()> savedPallora;
  std::function<bool()> savedPalloraExists;
};

// The saved record as the file on disk holds it.
nlohmann::json SavedFile(const fs::path& dir) {
  std::ifstream in(dir / TSY_SaveSystem::kFileName);
  return nlohmann::json::parse(in);
}

TEST_F(AutoplayTest, TwoLevelsAreWonAndSavedAndASecondRunCarriesOn) {
  // The player bought and chose the third skin earlier.
  auto chooseSkin = [] {
    SaveData::Instance = std::make_unique<SaveData>();
    SaveData::Instance->PlayersData = {{true}, {false}, {true}};
    SaveData::Instance->LastSelectedSkin = 2;
    TSY_SaveSystem::SaveProgress();
    SaveData::Instance.reset();
  };
  // At the end the team-mates of the level on the pitch wear that skin.
  std::string worn;
  auto lookAtTheKit = [&worn] {
    const auto* level = engine::SceneObject::FindComponent<game::LevelLayoutRoot>();
    ASSERT_NE(level, nullptr);
    engine::SceneObject* kicker = level->chain()->players[0].get();
    worn = kicker->child(1)->child(0)->GetComponent<engine::MeshRenderer>()->material.name;
  };

  const game::AutoplaySummary first = Run(2, 7, chooseSkin, lookAtTheKit);
  EXPECT_EQ(first.levels, 2);
  EXPECT_EQ(first.wins + first.losses, 2);
  EXPECT_GE(first.wins, 1);
  EXPECT_EQ(first.savedLevel, first.wins) << "every win raises the saved level by one";
  EXPECT_GT(first.coins, 0);
  EXPECT_GT(first.gameSeconds, 0);
  EXPECT_EQ(worn, "Emerald");
  const nlohmann::json saved = SavedFile(dataDir);
  EXPECT_EQ(saved["Level"], first.savedLevel);
  EXPECT_EQ(saved["Coins"], first.coins);
  EXPECT_EQ(saved["LastSelectedSkin"], 2);

  // A new process on the same data folder starts from the saved progress (an edited or
  // half-written file would have been reset to level 0).
  const game::AutoplaySummary second = Run(2, 8);
  EXPECT_EQ(second.levels, 2);
  EXPECT_EQ(second.savedLevel, first.savedLevel + second.wins);
  EXPECT_GE(second.coins, first.coins);
  const nlohmann::json again = SavedFile(dataDir);
  EXPECT_EQ(again["Level"], second.savedLevel);
  EXPECT_EQ(again["Coins"], second.coins);
  EXPECT_EQ(again["LastSelectedSkin"], 2);
}

TEST_F(AutoplayTest, LongerPlayBuysAndWearsASkinAndEachStartLeavesOneReminder) {
  // Enough levels for the first skin for sale, in the bought skin on the pitch at the end.
  std::string worn;
  auto lookAtTheKit = [&worn] {
    const auto* level = engine::SceneObject::FindComponent<game::LevelLayoutRoot>();
    ASSERT_NE(level, nullptr);
    worn = level->chain()->players[0]->child(1)->child(0)->GetComponent<engine::MeshRenderer>()->material.name;
  };
  ResetServices<platform::LocalNotifications>();
  const game::AutoplaySummary first = Run(10, 1, {}, lookAtTheKit);
  const nlohmann::json saved = SavedFile(dataDir);
  const nlohmann::json skins = nlohmann::json::parse(Slurp(std::string(PASSCHAIN_SOURCE_DIR) + "/assets/levels/skins.json"));
  const size_t roster = skins["skins"].size();
  ASSERT_EQ(saved["PlayersData"].size(), roster);
  EXPECT_EQ(saved["PlayersData"][0]["isUnlocked"], true);
  int bought = 0;
  for (size_t i = 1; i < roster; ++i) bought += saved["PlayersData"][i]["isUnlocked"].get<bool>() ? 1 : 0;
  EXPECT_GE(bought, 1);
  const int32_t selected = saved["LastSelectedSkin"];
  EXPECT_EQ(first.selectedSkin, selected);
  EXPECT_GT(selected, 0);
  EXPECT_EQ(saved["PlayersData"][size_t(selected)]["isUnlocked"], true);
  EXPECT_EQ(worn, skins["skins"][size_t(selected)]["name"]);
  EXPECT_GE(first.skinsUnlocked, 2);

  // Every start replaces the reminder: after a second start there is still exactly one.
  const fs::path notifications = dataDir / "notifications.json";
  ASSERT_EQ(nlohmann::json::parse(Slurp(notifications.string()))["scheduled"].size(), 1u);
  Run(1, 2);
  EXPECT_EQ(nlohmann::json::parse(Slurp(notifications.string()))["scheduled"].size(), 1u);
  ResetServices<platform::LocalNotifications>();
}

// The default player never takes a risky line; a new player does, on some of its passes.
TEST_F(AutoplayTest, ANewPlayerTakesRiskyLinesWhereTheDefaultPlayerTakesNone) {
  engine::LogCapture log;
  EXPECT_EQ(Run(3, 5).levels, 3);
  EXPECT_TRUE(log.ContainsPart("Autoplay: pass 1 aims"));
  EXPECT_FALSE(log.ContainsPart("a risky line"));
  log.Clear();
  profile = game::kPlayerProfiles.front();
  ASSERT_GT(profile.riskyLine, 0);
  EXPECT_EQ(Run(4, 5).levels, 4);
  EXPECT_TRUE(log.ContainsPart("; a risky line)"));
  EXPECT_TRUE(log.ContainsPart(" lose)")) << "and plays other passes safely";
}

// The summary tells what a next start would find on disk, not what the game holds in memory.
TEST_F(AutoplayTest, TheSummaryReportsTheProgressOnDisk) {
  std::optional<game::AutoplaySummary> tampered, missing;
  const game::AutoplaySummary played = Run(1, 7, {}, [&] {
    const fs::path file = dataDir / TSY_SaveSystem::kFileName;
    nlohmann::json j = SavedFile(dataDir);
    j["Coins"] = 99999;  // the digest no longer matches: a next start resets to the defaults
    std::ofstream(file) << j.dump();
    tampered = game::AutoplayResult();
    fs::remove(file);
    missing = game::AutoplayResult();
  });
  EXPECT_EQ(played.levels, 1);
  ASSERT_TRUE(tampered && missing);
  EXPECT_EQ(tampered->coins, 0);
  EXPECT_EQ(tampered->savedLevel, 0);
  EXPECT_EQ(missing->coins, -1) << "no file: nothing saved to report";
  EXPECT_EQ(missing->savedLevel, -1);
}

TEST(AutoplaySummaryTest, IsOneJsonLineWithTheNamedMembers) {
  game::AutoplaySummary s;
  s.levels = 3;
  s.wins = 2;
  s.losses = 1;
  s.coins = 45;
  s.savedLevel = 2;
  s.skinsUnlocked = 3;
  s.selectedSkin = 1;
  s.gameSeconds = 61.25;
  s.wallSeconds = 0.5;
  const std::string line = s.ToJson();
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const nlohmann::json j = nlohmann::json::parse(line);
  EXPECT_EQ(j, nlohmann::json::parse(
                   R"({"levels":3,"wins":2,"losses":1,"coins":45,"savedLevel":2,"skinsUnlocked":3,"selectedSkin":1,)"
                   R"("gameSeconds":61.25,"wallSeconds":0.5})"));
  EXPECT_EQ(nlohmann::ordered_json::parse(line).begin().key(), "levels") << "members in the documented order";
}

// The bot's line after each level says the level was saved only when the save reached the disk.
TEST_F(AutoplayTest, ALevelIsReportedSavedOnlyWhenTheSaveReachedTheDisk) {
  // The bot's level report of a one-level run.
  auto playOneLevel = [this] {
    engine::LogCapture log;
    Run(1, 3);
    std::vector<std::string> report;
    for (const auto& line : log.lines())
      if (line.text.rfind("Autoplay: level ", 0) == 0) report.push_back(line.text);
    return report;
  };
  const auto saved = playOneLevel();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_NE(saved[0].find(", saved level "), std::string::npos) << saved[0];

  // A disk that takes nothing more (a file size limit stands in for a full one).
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit before = limit;
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const auto unsaved = playOneLevel();
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  ASSERT_EQ(unsaved.size(), 1u);
  EXPECT_EQ(unsaved[0].find("saved level"), std::string::npos) << unsaved[0];
  EXPECT_NE(unsaved[0].find(" not saved (the last save failed)"), std::string::npos) << unsaved[0];
}

}  // namespace
