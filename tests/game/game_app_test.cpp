// The game process's start: a run without a display that nobody could see stops with a clear
// message, and the store channel of the command line reaches both settings assets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <vector>
#include <optional>
#include <string>

#include "core/core_fixture.hpp"
#include "core/tsy_settings.hpp"
#include "game/command_line.hpp"
#include "game/game_app.hpp"
#include "sync/pl_settings.hpp"

namespace {

// Sets an environment variable for the test's length (unset when value is none).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(GameApp, WithoutADisplayAWindowedRunSaysSoAndStops) {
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
  void TearDown() override {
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
    game::ApplyOverrides(parsed.options);
    Platforms expected{};
    ASSERT_TRUE(VelmarInteractive::Shared::TryParse(name, expected));
    EXPECT_EQ(TSYSettings::GetPlatform(), expected);
    EXPECT_EQ(PLSettings::GetPlatform(), expected);
  }
}

}  // namespace

#include <filesystem>
#include <fstream>

#include "engine/log.hpp"
#include "game/window_memory.hpp"

namespace {

class WindowMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("passchain-window-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void Write(const std::string& text) { std::ofstream(dir / game::kWindowFile) << text; }
  std::filesystem::path dir;
};

TEST_F(WindowMemoryTest, TheWindowsPlaceComesBackAndOddFilesAreIgnored) {
  EXPECT_FALSE(game::LoadWindowPlacement(dir.string())) << "no file is no place";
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
  const std::vector<Case> cases = {
      {"not JSON", [&] { Write("{x: 1"); }},
      {"a member missing", [&] { Write(R"({"x": 1, "y": 2, "width": 800, "fullscreen": false})"); }},
      {"a size too small", [&] { Write(R"({"x": 1, "y": 2, "width": 10, "height": 800, "fullscreen": false})"); }},
      {"a fraction", [&] { Write(R"({"x": 1.5, "y": 2, "width": 800, "height": 800, "fullscreen": false})"); }},
      {"far off any desktop", [&] { Write(R"({"x": 99999999, "y": 2, "width": 800, "height": 800, "fullscreen": false})"); }},
      {"a huge file", [&] { Write(std::string(100000, ' ') + "{}"); }},
      {"a folder", [&] {
         std::filesystem::remove(dir / game::kWindowFile);
         std::filesystem::create_directory(dir / game::kWindowFile);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / game::kWindowFile);
    c.make();
    engine::LogCapture log;
    EXPECT_FALSE(game::LoadWindowPlacement(dir.string()));
    EXPECT_TRUE(log.ContainsPart("Window place not used")) << "the fault was not reported";
  }
}

}  // namespace
