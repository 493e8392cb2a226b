// Start-up of the game process: the data folder it may use, a second game on the same one, a
// run without a display that nobody could see, the store channel of the command line reaching
// both settings assets, and the window's place kept between runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/core_fixture.hpp"
#include "core/data_folder.hpp"
#include "core/tsy_settings.hpp"
#include "engine/log.hpp"
#include "game/command_line.hpp"
#include "game/game_app.hpp"
#include "game/window_memory.hpp"
#include "scratch_folder.hpp"
#include "sync/pl_settings.hpp"

namespace fs = std::filesystem;

namespace {

// Each test starts from options for a headless run with seconds at 0.1, pointed at a folder below
// its own scratch folder, and removes the whole scratch folder afterwards.
class GameAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchFolder("game-app");
    options.headless = true;
    options.seconds = 0.1;
    // The data subfolder is only named here, not created. The first test depends on that, because
    // it checks the permissions Acquire gives to a new folder.
    options.dataDir = (dir / "data").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
  game::GameOptions options;
};

// Both later attempts run in this same process, so the lock must also refuse a second holder
// inside one process. POSIX record locks would not, since they belong to the process.
TEST_F(GameAppTest, ASecondGameOnTheSameDataFolderSaysSoAndTouchesNothing) {
  std::string error;
  // The lock lasts as long as this object, so it must stay alive until the reset below.
  std::optional<DataFolderLock> first = DataFolderLock::Acquire(options.dataDir, &error);
  ASSERT_TRUE(first) << error;
  // The mask drops the set-id and sticky bits, leaving only the rwx bits to compare with 0700.
  EXPECT_EQ(fs::status(options.dataDir).permissions() & fs::perms::all, fs::perms::owner_all)
      << "a new data folder is private";
  EXPECT_FALSE(DataFolderLock::Acquire(options.dataDir, &error));
  EXPECT_EQ(error, "the game is already running with the data folder " + options.dataDir);

  testing::internal::CaptureStderr();
  const int status = game::RunGame(options);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(status, 0);
  EXPECT_NE(said.find("already running with the data folder " + options.dataDir), std::string::npos) << said;
  // Neither file may appear, so the refusal has to come before the game writes anything to the
  // folder.
  EXPECT_FALSE(fs::exists(fs::path(options.dataDir) / "SavedGame.json"));
  EXPECT_FALSE(fs::exists(fs::path(options.dataDir) / "prefs.json"));

  first.reset();  // the first game ends: the folder is free again
  EXPECT_TRUE(DataFolderLock::Acquire(options.dataDir, &error)) << error;
}

TEST_F(GameAppTest, WithoutAPerUserFolderTheGameRefusesInsteadOfSharingOne) {
  options.dataDir.clear();
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // The values are copied at once, because the pointers from getenv may stop being valid when the
  // environment changes.
  const std::optional<std::string> savedHome = home ? std::optional<std::string>(home) : std::nullopt;
  const std::optional<std::string> savedXdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  testing::internal::CaptureStderr();
  const int status = game::RunGame(options);
  const std::string said = testing::internal::GetCapturedStderr();
  // The environment belongs to the whole process, so it is put back before the checks. A variable
  // that was unset stays unset.
  if (savedHome) setenv("HOME", savedHome->c_str(), 1);
  if (savedXdg) setenv("XDG_DATA_HOME", savedXdg->c_str(), 1);
  EXPECT_NE(status, 0);
  EXPECT_NE(said.find("no per-user data folder"), std::string::npos) << said;
  EXPECT_NE(said.find("--data-dir"), std::string::npos) << said;
  // A lock file here would mean that the game fell back to the temp folder, which other users may
  // share.
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "passchain-data" / DataFolderLock::kFileName));
}



// Sets an environment variable for the test's length (unset when value is none).
class ScopedEnv {
 public:
  // The old value is copied before the change. The name is kept as a pointer, so it must outlive
  // the object; string literals do.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  // A variable that was set but empty comes back as empty, not as unset, because old_ still holds
  // a value then.
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(GameApp, WithoutADisplayAWindowedRunSaysSoAndStops) {
  // Both variables are hidden, as either one can point to an X11 or Wayland display. The two
  // objects restore them when the test ends.
  ScopedEnv x("DISPLAY", std::nullopt), w("WAYLAND_DISPLAY", std::nullopt);
  const game::ParseResult parsed = game::ParseCommandLine({"--data-dir", "/nonexistent/never-created"});
  ASSERT_TRUE(parsed.ok());
  testing::internal::CaptureStderr();
  EXPECT_EQ(game::RunGame(parsed.options), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("there is no display"), std::string::npos) << err;
  EXPECT_NE(err.find("--headless"), std::string::npos) << err;
}

class GameAppOverrides : public CoreTest {
 protected:
  // The mediation settings outlive a single test, so they are reset here before the base class
  // does its own clean-up.
  void TearDown() override {
    PLSettings::ResetForTests();
    CoreTest::TearDown();
  }
};

TEST_F(GameAppOverrides, ThePlatformReachesTheKitAndTheMediationSettings) {
  using VelmarInteractive::Shared::Platforms;
  // Nothing is reset between rounds, so each name must replace the one before: after "Apple",
  // "Amazon" has to overwrite the platform in both settings.
  for (const char* name : {"Apple", "Amazon", "UDP", "Google"}) {
    SCOPED_TRACE(name);
    const game::ParseResult parsed = game::ParseCommandLine({"--platform", name});
    ASSERT_TRUE(parsed.ok());
    game::ApplyOverrides(parsed.options);
    Platforms expected{};
    ASSERT_TRUE(VelmarInteractive::Shared::TryParse(name, expected));
    EXPECT_EQ(TSYSettings::GetPlatform(), expected);
    EXPECT_EQ(PLSettings::GetPlatform(), expected);
  }
}



class WindowMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeScratchFolder("window-memory"); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Opening the stream empties an existing file, and the temporary closes at the end of the
  // statement, so the text is on disk before the next load.
  void Write(const std::string& text) { std::ofstream(dir / game::kWindowFile) << text; }
  std::filesystem::path dir;
};

TEST_F(WindowMemoryTest, TheWindowsPlaceComesBackAndOddFilesAreIgnored) {
  EXPECT_FALSE(game::LoadWindowPlacement(dir.string())) << "no file is no place";
  // The four numbers all differ, so swapped members would show, and the negative y checks that the
  // sign survives.
  ASSERT_TRUE(game::SaveWindowPlacement(dir.string(), {120, -40, 1280, 600, true}));
  const auto back = game::LoadWindowPlacement(dir.string());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->x, 120);
  EXPECT_EQ(back->y, -40);
  EXPECT_EQ(back->width, 1280);
  EXPECT_EQ(back->height, 600);
  EXPECT_TRUE(back->fullscreen);

  struct Case {
    const char* name;
    std::function<void()> make;
  };
  // The missing, small, fractional and far-off cases each spoil one member only: in the third,
  // width is 10 while height stays at 800. The huge file is valid JSON of 100002 characters,
  // nearly all blanks.
  const std::vector<Case> cases = {
      {"not JSON", [&] { Write("{x: 1"); }},
      {"a member missing", [&] { Write(R"({"x": 1, "y": 2, "width": 800, "fullscreen": false})"); }},
      {"a size too small", [&] { Write(R"({"x": 1, "y": 2, "width": 10, "height": 800, "fullscreen": false})"); }},
      {"a fraction", [&] { Write(R"({"x": 1.5, "y": 2, "width": 800, "height": 800, "fullscreen": false})"); }},
      {"far off any desktop", [&] { Write(R"({"x": 99999999, "y": 2, "width": 800, "height": 800, "fullscreen": false})"); }},
      {"a huge file", [&] { Write(std::string(100000, ' ') + "{}"); }},
      {"a folder", [&] {
         // The name must be free before a folder can take it; remove does nothing if no file is
         // there.
         std::filesystem::remove(dir / game::kWindowFile);
         std::filesystem::create_directory(dir / game::kWindowFile);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all clears a file or a folder left by the case before and accepts a missing path.
    std::filesystem::remove_all(dir / game::kWindowFile);
    c.make();
    // A new capture for each case means the message must come from this load, not from an earlier
    // one.
    engine::LogCapture log;
    EXPECT_FALSE(game::LoadWindowPlacement(dir.string()));
    EXPECT_TRUE(log.ContainsPart("Window place not used")) << "the fault was not reported";
  }
}

}  // namespace
