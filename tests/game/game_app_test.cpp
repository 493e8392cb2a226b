// Start-up of the game process: the data folder it may use, and a second game on the same one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/data_folder.hpp"
#include "game/game_app.hpp"
#include "scratch_folder.hpp"

namespace fs = std::filesystem;

namespace {

class GameAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchFolder("game-app");
    options.headless = true;
    options.seconds = 0.1;
    options.dataDir = (dir / "data").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
  game::GameOptions options;
};

TEST_F(GameAppTest, ASecondGameOnTheSameDataFolderSaysSoAndTouchesNothing) {
  std::string error;
  std::optional<DataFolderLock> first = DataFolderLock::Acquire(options.dataDir, &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(fs::status(options.dataDir).permissions() & fs::perms::all, fs::perms::owner_all)
      << "a new data folder is private";
  EXPECT_FALSE(DataFolderLock::Acquire(options.dataDir, &error));
  EXPECT_EQ(error, "the game is already running with the data folder " + options.dataDir);

  testing::internal::CaptureStderr();
  const int status = game::RunGame(options);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(status, 0);
  EXPECT_NE(said.find("already running with the data folder " + options.dataDir), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(fs::path(options.dataDir) / "SavedGame.json"));
  EXPECT_FALSE(fs::exists(fs::path(options.dataDir) / "prefs.json"));

  first.reset();  // the first game ends: the folder is free again
  EXPECT_TRUE(DataFolderLock::Acquire(options.dataDir, &error)) << error;
}

TEST_F(GameAppTest, WithoutAPerUserFolderTheGameRefusesInsteadOfSharingOne) {
  options.dataDir.clear();
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> savedHome = home ? std::optional<std::string>(home) : std::nullopt;
  const std::optional<std::string> savedXdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  testing::internal::CaptureStderr();
  const int status = game::RunGame(options);
  const std::string said = testing::internal::GetCapturedStderr();
  if (savedHome) setenv("HOME", savedHome->c_str(), 1);
  if (savedXdg) setenv("XDG_DATA_HOME", savedXdg->c_str(), 1);
  EXPECT_NE(status, 0);
  EXPECT_NE(said.find("no per-user data folder"), std::string::npos) << said;
  EXPECT_NE(said.find("--data-dir"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "passchain-data" / DataFolderLock::kFileName));
}

}  // namespace
