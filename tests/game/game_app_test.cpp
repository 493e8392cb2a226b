// Start-up of the game process: the data folder it may use and where the per-user one is, a
// second game on the same one (and the message box it shows from a desktop), a run without a
// display that nobody could see, the store channel of the command line reaching both settings
// assets, and the window's place kept between runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/core_fixture.hpp"
#include "core/data_folder.hpp"
#include "core/tsy_settings.hpp"
#include "engine/log.hpp"
#include "game/app/command_line.hpp"
#include "game/app/game_app.hpp"
#include "game/app/program_folders.hpp"
#include "game/app/start_notice.hpp"
#include "game/app/window_memory.hpp"
#include "scratch_folder.hpp"
#include "sync/pl_settings.hpp"

namespace fs = std::filesystem;

namespace {

// Runs the game's start-up inside the test process and checks its exit status, its standard error
// and what it leaves on disk. A test first sets up the obstacle, such as a held DataFolderLock,
// missing environment variables or no display, and then calls RunGame, which has to return with a
// failure instead of playing. The other tests check the folder rule, the platform override and the
// stored window place directly. Environment, standard error, the message box hook and the settings
// are shared by the whole process, so what a test changes there has to be put back for the tests
// after it.
class GameAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchFolder("game-app");
    options.headless = true;
    // A short run, so that a game which starts where it should refuse ends by itself and does not
    // hang the test.
    options.seconds = 0.1;
    // Only named here and not created: the first Acquire makes the folder, and the check of its
    // permissions relies on that.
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
  // perms::all covers the nine read, write and execute bits, so a single bit for group or others
  // makes this fail.
  EXPECT_EQ(fs::status(options.dataDir).permissions() & fs::perms::all, fs::perms::owner_all)
      << "a new data folder is private";
  // The first lock is held by this same process, so the lock has to refuse a second holder even
  // within one process.
  EXPECT_FALSE(DataFolderLock::Acquire(options.dataDir, &error));
  EXPECT_EQ(error, "the game is already running with the data folder " + options.dataDir);

  testing::internal::CaptureStderr();
  const int status = game::RunGame(options);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(status, 0);
  EXPECT_NE(said.find("already running with the data folder " + options.dataDir), std::string::npos) << said;
  // A refused game must stop before it writes a save or preferences into a folder that another
  // game is using.
  EXPECT_FALSE(fs::exists(fs::path(options.dataDir) / "SavedGame.json"));
  EXPECT_FALSE(fs::exists(fs::path(options.dataDir) / "prefs.json"));

  first.reset();  // the first game ends: the folder is free again
  EXPECT_TRUE(DataFolderLock::Acquire(options.dataDir, &error)) << error;
}

TEST_F(GameAppTest, WithoutAPerUserFolderTheGameRefusesInsteadOfSharingOne) {
  options.dataDir.clear();
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Copied into strings before the variables are unset, because a pointer from getenv need not
  // stay valid once the environment changes.
  const std::optional<std::string> savedHome = home ? std::optional<std::string>(home) : std::nullopt;
  const std::optional<std::string> savedXdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  testing::internal::CaptureStderr();
  const int status = game::RunGame(options);
  const std::string said = testing::internal::GetCapturedStderr();
  // Put back before the expectations, and only where there was a value, so a variable that was
  // unset stays unset.
  if (savedHome) setenv("HOME", savedHome->c_str(), 1);
  if (savedXdg) setenv("XDG_DATA_HOME", savedXdg->c_str(), 1);
  EXPECT_NE(status, 0);
  EXPECT_NE(said.find("no per-user data folder"), std::string::npos) << said;
  EXPECT_NE(said.find("--data-dir"), std::string::npos) << said;
  // A lock file here would mean that the game had fallen back to a folder in the shared temporary
  // directory.
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "passchain-data" / DataFolderLock::kFileName));
}



// Sets an environment variable for the test's length (unset when value is none).
class ScopedEnv {
 public:
  // The old value is copied before the change, since the pointer from getenv may not survive it.
  // The name is kept as a bare pointer and must outlive the object; the tests here pass literals.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  // Also runs when an ASSERT leaves the test early, so the environment is put back on that path
  // too.
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(GameApp, WithoutADisplayAWindowedRunSaysSoAndStops) {
  // Both have to go: with either one set, an X11 or a Wayland display would seem to be there.
  ScopedEnv x("DISPLAY", std::nullopt), w("WAYLAND_DISPLAY", std::nullopt);
  // Without --headless this asks for a window. The folder does not exist either, but the message
  // expected below is the one about the display.
  const game::ParseResult parsed = game::ParseCommandLine({"--data-dir", "/nonexistent/never-created"});
  ASSERT_TRUE(parsed.ok());
  testing::internal::CaptureStderr();
  EXPECT_EQ(game::RunGame(parsed.options), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("there is no display"), std::string::npos) << err;
  EXPECT_NE(err.find("--headless"), std::string::npos) << err;
}

TEST(GameApp, ThePerUserDataFolderFollowsTheXdgBaseDirectoryRules) {
  struct Case {
    const char* name;
    const char* xdg;   // nullptr: unset
    const char* home;  // nullptr: unset
    const char* want;  // nullptr: no folder
  };
  // An absolute XDG_DATA_HOME wins. When it is unset, empty or relative, HOME with "/.local/share"
  // is used, and HOME must itself be absolute. Trailing slashes are dropped before joining, so
  // "/data//" gives "/data/VelmarInteractive/..." and a HOME of "/" does not give a double slash.
  const Case cases[] = {
      {"XDG_DATA_HOME set", "/data", "/home/p", "/data/VelmarInteractive/Pass Chain/"},
      {"XDG_DATA_HOME with a trailing slash", "/data//", "/home/p", "/data/VelmarInteractive/Pass Chain/"},
      {"XDG_DATA_HOME unset", nullptr, "/home/p", "/home/p/.local/share/VelmarInteractive/Pass Chain/"},
      {"XDG_DATA_HOME empty", "", "/home/p/", "/home/p/.local/share/VelmarInteractive/Pass Chain/"},
      {"XDG_DATA_HOME relative", "data", "/home/p", "/home/p/.local/share/VelmarInteractive/Pass Chain/"},
      {"HOME the root", "", "/", "/.local/share/VelmarInteractive/Pass Chain/"},
      {"both unset", nullptr, nullptr, nullptr},
      {"both empty", "", "", nullptr},
      {"HOME relative", nullptr, "home", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const std::optional<std::string> got = game::PerUserDataFolderFor(c.xdg, c.home, &why);
    if (c.want) {
      // When no folder comes back, the reason becomes part of the compared text, so the failure
      // explains itself and no empty optional is read.
      EXPECT_EQ(got.value_or("(none: " + why + ")"), c.want);
    } else {
      EXPECT_FALSE(got) << *got;
      EXPECT_NE(why.find("HOME"), std::string::npos) << why;
    }
  }
}

TEST(GameApp, AnEmptyXdgDataHomeKeepsTheProgressInTheHomeFolder) {
  const fs::path home = MakeScratchFolder("xdg-home");
  const fs::path expected = home / ".local/share/VelmarInteractive/Pass Chain/";
  // Set but empty, which is a different case from unset. Unlike the table above, this goes through
  // the real environment and RunGame.
  ScopedEnv xdg("XDG_DATA_HOME", ""), h("HOME", home.string());
  // A game already on that folder: the new one names the folder it would use, and stops.
  std::string error;
  std::optional<DataFolderLock> first = DataFolderLock::Acquire(expected.string(), &error);
  ASSERT_TRUE(first) << error;
  game::GameOptions options;
  options.headless = true;
  options.seconds = 0.1;  // should it start after all
  testing::internal::CaptureStderr();
  EXPECT_EQ(game::RunGame(options), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("already running with the data folder " + expected.string()), std::string::npos) << said;
  // The lock is given up before the folder that holds it is deleted.
  first.reset();
  fs::remove_all(home);
}

// A second game on a data folder, started in different ways: from a desktop (a display, and
// standard error goes to no terminal) a windowed game says so in a message box as well.
TEST(GameApp, ASecondGameStartedFromADesktopSaysSoInAMessageBox) {
  struct Case {
    const char* name;
    bool headless;
    bool terminal;  // standard error is a terminal
    bool box;
  };
  const Case cases[] = {
      {"windowed, from a desktop", false, false, true},
      {"windowed, from a terminal", false, true, false},
      {"headless", true, false, false},
  };
  const fs::path dir = MakeScratchFolder("second-game");
  std::string error;
  std::optional<DataFolderLock> first = DataFolderLock::Acquire(dir.string(), &error);
  ASSERT_TRUE(first) << error;
  // A name is enough, with no display behind it: the refusal is expected before any window would
  // open.
  ScopedEnv display("DISPLAY", ":99");
  std::vector<std::pair<std::string, std::string>> boxes;
  // The hook is reached through a reference, so exchange puts in the recording function and hands
  // back the former one in a single step. The lambda refers to the local boxes, so the former hook
  // must be back before this test ends.
  game::MessageBoxShower saved =
      std::exchange(game::StartFailureMessageBox(), [&boxes](const std::string& title, const std::string& message) {
        boxes.emplace_back(title, message);
      });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    game::GameOptions options;
    options.headless = c.headless;
    options.dataDir = dir.string();
    int status = 0;
    if (c.terminal) {
      // Standard error on a pseudo-terminal for the length of the run.
      const int master = posix_openpt(O_RDWR | O_NOCTTY);
      if (master < 0) {
        std::printf("no pseudo-terminal here: the run from a terminal is not tried\n");
        // Skips only this case; the headless one after it still runs.
        continue;
      }
      ASSERT_EQ(grantpt(master), 0);
      ASSERT_EQ(unlockpt(master), 0);
      const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
      ASSERT_GE(terminal, 0);
      std::fflush(stderr);
      // Keeps a second descriptor to the real standard error, so that it can be put back after
      // dup2 has placed the terminal on that number. The flushes on either side send buffered text
      // to the stream it was meant for.
      const int keptStderr = dup(STDERR_FILENO);
      dup2(terminal, STDERR_FILENO);
      status = game::RunGame(options);
      std::fflush(stderr);
      dup2(keptStderr, STDERR_FILENO);
      close(keptStderr);
      close(terminal);
      close(master);
    } else {
      testing::internal::CaptureStderr();  // a file: no terminal
      status = game::RunGame(options);
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_NE(said.find("passchain: the game is already running with the data folder " + dir.string()),
                std::string::npos)
          << said;
    }
    EXPECT_EQ(status, 1);
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].first, "Pass Chain");
      // The same sentence as on standard error, but with a capital, a full stop and no "passchain:
      // " in front.
      EXPECT_EQ(boxes[0].second, "The game is already running with the data folder " + dir.string() + ".");
    } else {
      // The streamed part is evaluated only when the expectation fails, so front() is not called
      // on an empty list.
      EXPECT_TRUE(boxes.empty()) << boxes.front().second;
    }
  }
  game::StartFailureMessageBox() = std::move(saved);
  first.reset();
  fs::remove_all(dir);
}

class GameAppOverrides : public CoreTest {
 protected:
  void TearDown() override {
    // CoreTest's own clean-up is not relied on for these settings, so they are reset here before
    // it runs.
    PLSettings::ResetForTests();
    CoreTest::TearDown();
  }
};

TEST_F(GameAppOverrides, ThePlatformReachesTheKitAndTheMediationSettings) {
  using VelmarInteractive::Shared::Platforms;
  for (const char* name : {"Apple", "Amazon", "UDP", "Google"}) {
    SCOPED_TRACE(name);
    const game::ParseResult parsed = game::ParseCommandLine({"--platform", name});
    ASSERT_TRUE(parsed.ok());
    // One call has to reach two separate settings objects. Each name differs from the one before
    // it, so a call that changed nothing would be noticed by the second name at the latest.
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
  void Write(const std::string& text) { std::ofstream(dir / game::kWindowFile) << text; }
  std::filesystem::path dir;
};

TEST_F(WindowMemoryTest, TheWindowsPlaceComesBackAndOddFilesAreIgnored) {
  EXPECT_FALSE(game::LoadWindowPlacement(dir.string())) << "no file is no place";
  // The negative y is deliberate: a window may stand above or to the left of the desktop's origin,
  // so the sign alone must not make a place invalid.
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
  // The bad files range from broken JSON to well-formed JSON with unusable values. The huge one is
  // 100000 blanks and then "{}", so it would still parse as an empty object. The folder case shows
  // that something other than a file at that path is reported like the rest.
  const std::vector<Case> cases = {
      {"not JSON", [&] { Write("{x: 1"); }},
      {"a member missing", [&] { Write(R"({"x": 1, "y": 2, "width": 800, "fullscreen": false})"); }},
      {"a size too small", [&] { Write(R"({"x": 1, "y": 2, "width": 10, "height": 800, "fullscreen": false})"); }},
      {"a fraction", [&] { Write(R"({"x": 1.5, "y": 2, "width": 800, "height": 800, "fullscreen": false})"); }},
      {"far off any desktop", [&] { Write(R"({"x": 99999999, "y": 2, "width": 800, "height": 800, "fullscreen": false})"); }},
      {"a huge file", [&] { Write(std::string(100000, ' ').append("{}")); }},
      {"a folder", [&] {
         std::filesystem::remove(dir / game::kWindowFile);
         std::filesystem::create_directory(dir / game::kWindowFile);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the good file saved above before the first case, and after that whatever the previous
    // case left. A case that failed to write its file would then leave none, and could not pass on
    // an older one.
    std::filesystem::remove_all(dir / game::kWindowFile);
    c.make();
    engine::LogCapture log;
    EXPECT_FALSE(game::LoadWindowPlacement(dir.string()));
    EXPECT_TRUE(log.ContainsPart("Window place not used")) << "the fault was not reported";
  }
}

}  // namespace
