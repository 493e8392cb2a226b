// The bot's line after each level says the level was saved only when the save reached the disk.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <utility>

#include "core/core_fixture.hpp"
#include "core/endpoints.hpp"
#include "core/game_manager.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_loader.hpp"
#include "game/bot/autoplay.hpp"
#include "game/scenes/startup_content.hpp"
#include "scratch_folder.hpp"

namespace {

namespace fs = std::filesystem;

class AutoplaySavedLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir = MakeScratchFolder("autoplay-saved-line");
    savedPallora = std::exchange(GameManager::CreatePallora, nullptr);
    savedPalloraExists = std::exchange(GameManager::PalloraExists, nullptr);
  }
  void TearDown() override {
    ResetKitCoreForTests();
    GameManager::CreatePallora = savedPallora;
    GameManager::PalloraExists = savedPalloraExists;
    fs::remove_all(dataDir);
  }

  // One level played by the bot from the splash screen; the log lines of the bot's level report.
  std::vector<std::string> PlayOneLevel() {
    ResetKitCoreForTests();
    engine::LogCapture log;
    engine::RuntimeDesc desc;
    desc.assetsDir = PASSCHAIN_SOURCE_DIR "/assets";
    desc.dataDir = dataDir.string();
    desc.seed = 3;
    engine::Runtime rt(std::move(desc));
    game::RegisterStartupContent();
    Endpoints::SetStudioServer("http://127.0.0.1:1");  // nothing listens there
    Endpoints::SetRegionServer("http://127.0.0.1:1");
    GameManager::CreatePallora = nullptr;
    GameManager::PalloraExists = nullptr;
    engine::SceneLoader::Load("SplashScreen");
    game::AutoplayOptions options;
    options.levels = 1;
    options.printSummary = false;
    game::StartAutoplay(options);
    for (int frame = 0; frame < 60 * 300 && !rt.quitRequested(); ++frame) rt.Step(1.0 / 60);
    EXPECT_TRUE(game::AutoplayDone());
    std::vector<std::string> report;
    for (const auto& line : log.lines())
      if (line.text.rfind("Autoplay: level ", 0) == 0) report.push_back(line.text);
    return report;
  }

  fs::path dataDir;
  std::function<void()> savedPallora;
  std::function<bool()> savedPalloraExists;
};

TEST_F(AutoplaySavedLineTest, ALevelIsReportedSavedOnlyWhenTheSaveReachedTheDisk) {
  const auto saved = PlayOneLevel();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_NE(saved[0].find(", saved level "), std::string::npos) << saved[0];

  // A disk that takes nothing more (a file size limit stands in for a full one).
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit before = limit;
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const auto unsaved = PlayOneLevel();
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  ASSERT_EQ(unsaved.size(), 1u);
  EXPECT_EQ(unsaved[0].find("saved level"), std::string::npos) << unsaved[0];
  EXPECT_NE(unsaved[0].find(" not saved (the last save failed)"), std::string::npos) << unsaved[0];
}

}  // namespace
