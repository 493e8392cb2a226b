// The autoplay bot through the real scenes, headless: from the splash over the main menu into
// levels, through the outcome dialogues, with progress saved as the play left it; a second run
// on the same data folder carries on from there.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "engine/headless_backend.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_loader.hpp"
#include "game/autoplay.hpp"
#include "game/startup_content.hpp"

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
  game::AutoplaySummary Run(int levels, uint64_t seed, const std::function<void()>& beforeStart = {}) {
    ResetKitCoreForTests();
    engine::RuntimeDesc desc;
    desc.assetsDir = std::string(PASSCHAIN_SOURCE_DIR) + "/assets";
    desc.dataDir = dataDir.string();
    desc.seed = seed;
    engine::Runtime rt(std::move(desc));
    game::RegisterStartupContent();
    GameManager::CreatePallora = nullptr;  // no mediation facade: no ads between the screens
    GameManager::PalloraExists = nullptr;
    if (beforeStart) beforeStart();
    engine::SceneLoader::Load("SplashScreen");
    game::AutoplayOptions options;
    options.levels = levels;
    options.printSummary = false;
    game::StartAutoplay(options);
    for (int frame = 0; frame < 60 * 600 && !rt.quitRequested(); ++frame) rt.Step(1.0 / 60);
    EXPECT_TRUE(rt.quitRequested()) << "the bot did not finish";
    EXPECT_TRUE(game::AutoplayDone());
    auto summary = game::AutoplayResult();
    EXPECT_TRUE(summary);
    return summary.value_or(game::AutoplaySummary{});
  }

  fs::path dataDir;
  std::function<void()> savedPallora;
  std::function<bool()> savedPalloraExists;
};

TEST_F(AutoplayTest, TwoLevelsAreWonAndSavedAndASecondRunCarriesOn) {
  const game::AutoplaySummary first = Run(2, 7);
  std::printf("%s\n", first.ToJson().c_str());
  EXPECT_EQ(first.levels, 2);
  EXPECT_EQ(first.wins + first.losses, 2);
  EXPECT_GE(first.wins, 1);
  EXPECT_EQ(first.savedLevel, first.wins);

  const game::AutoplaySummary second = Run(2, 8);
  std::printf("%s\n", second.ToJson().c_str());
  EXPECT_EQ(second.savedLevel, first.savedLevel + second.wins);
}

}  // namespace
