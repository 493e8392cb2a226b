// The desktop URL opener: only http and https addresses, handed to the opener program as one
// argument with no shell in between, and never a browser from a headless run.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/app.hpp"
#include "engine/headless_backend.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "platform/native_services.hpp"
#include "platform/url_opener.hpp"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string at once, because the pointer from getenv may not survive the setenv
    // below.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  // Empty means the variable did not exist before, which differs from existing with an empty
  // value; the destructor then unsets it instead of writing "".
  std::optional<std::string> old_;
};

// A frame loop that says it draws to a window.
class WindowedBackend final : public engine::HeadlessBackend {
 public:
  bool headless() const override { return false; }
};

// Gives an empty string for a file that does not exist, which lets a caller poll for a file
// another process has yet to write.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class UrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's directory.
    dir = fs::temp_directory_path() / ("url-opener-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A stand-in opener that records its argument count and first argument.
    const fs::path script = dir / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << (dir / "args").string() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  void TearDown() override {
    // The opener is set through a static call and would otherwise stay in place for later tests.
    engine::App::SetUrlOpener(nullptr);
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"https://play.example.com/store/apps/details?id=x", true},
      {"HTTP://example.com", true},
      {"http://user@example.com:8080/a#b", true},
      {"https://", false},
      {"https:///path", false},
      {"https://:80/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"Not Fetched", false},
      {"--help", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n", false},
      {"", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(platform::IsWebAddress(url), ok) << url;
}

TEST_F(UrlOpenerTest, TheAddressReachesTheOpenerAsOneArgumentWithoutAShell) {
  engine::Runtime rt;
  // ${IFS} stands where a shell would expand a blank, so the address holds no literal space and
  // passes the address check. If a shell did read it, the touch commands would leave files behind.
  const std::string url = "https://example.com/a;touch${IFS}" + (dir / "pwned").string() +
                          "?q=$(touch${IFS}" + (dir / "pwned2").string() + ")&x=`id`|cat";
  const auto pid = platform::SpawnUrlOpener(url, (dir / "xdg-open").string());
  ASSERT_TRUE(pid);
  int status = 0;
  // Waiting for the child makes the checks below conclusive: args is fully written, and a file
  // still absent will not appear later.
  ASSERT_EQ(waitpid(*pid, &status, 0), *pid);
  EXPECT_EQ(Slurp(dir / "args"), "1|" + url);
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_FALSE(fs::exists(dir / "pwned2"));
}

TEST_F(UrlOpenerTest, RefusedAddressesAndMissingProgramsStartNothing) {
  engine::Runtime rt;
  engine::LogCapture log;
  EXPECT_FALSE(platform::SpawnUrlOpener("file:///etc/passwd", (dir / "xdg-open").string()));
  EXPECT_TRUE(log.ContainsPart("refused, not an http or https address"));
  // The address is valid here, so only the missing program can cause the failure, and the caller
  // must learn of it from the return value.
  EXPECT_FALSE(platform::SpawnUrlOpener("https://example.com/", (dir / "no-such-opener").string()));
  EXPECT_TRUE(log.ContainsPart("could not start"));
  // Neither call may have run the recording script, which would have created this file.
  EXPECT_FALSE(fs::exists(dir / "args"));
}

TEST_F(UrlOpenerTest, TheInstalledOpenerStartsABrowserOnlyFromAWindowedRun) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "a video subsystem is up in this process";
  // The test directory comes first, so a search for xdg-open finds the recording script before an
  // installed one.
  ScopedEnv path("PATH", (dir.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")).c_str());
  ScopedEnv display("DISPLAY", ":77");
  // Cleared in case the surrounding environment sets it, since a value of "1" makes BrowserAllowed
  // return false.
  ScopedEnv noBrowser("PASSCHAIN_NO_BROWSER", nullptr);
  const std::string url = "https://example.com/page?ref=menu";
  {
    engine::Runtime headless;
    platform::InstallDesktopUrlOpener();
    engine::LogCapture log;
    engine::App::OpenURL(url);
    // The expected text ends at the path, without "?ref=menu".
    EXPECT_TRUE(log.Contains("Open URL: https://example.com/page"));
    EXPECT_FALSE(log.ContainsPart("Opening in the browser"));
  }
  {
    // Nested inside noBrowser: leaving this block unsets the variable again, because that was its
    // state on entry.
    ScopedEnv off("PASSCHAIN_NO_BROWSER", "1");
    EXPECT_FALSE(platform::BrowserAllowed());
  }
  engine::RuntimeDesc desc;
  desc.backend = std::make_unique<WindowedBackend>();
  engine::Runtime windowed(std::move(desc));
  platform::InstallDesktopUrlOpener();
  engine::LogCapture log;
  engine::App::OpenURL("Not Fetched");
  EXPECT_TRUE(log.Contains("Open URL: Not Fetched"));
  engine::App::OpenURL(url);
  EXPECT_TRUE(log.Contains("Opening in the browser: https://example.com/page"));
  // The opener runs on its own; wait for what it wrote.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // An empty result means the script has not written yet. The deadline turns an opener that never
  // runs into a failed check below instead of a hang.
  while (Slurp(dir / "args").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The opener gets the whole address, query included, unlike the log lines expected above.
  EXPECT_EQ(Slurp(dir / "args"), "1|" + url);
}

// Records the alerts shown, in place of the in-game panel.
class RecordingAlerts final : public platform::NativeAlerts {
 public:
  using NativeAlerts::ShowAlert;
  // Keeps "title|message" and drops the button labels; the completion is never called, so no
  // answer is simulated.
  void ShowAlert(const std::string& title, const std::string& message, const std::vector<std::string>&,
                 Completion) override {
    shown.push_back(title + "|" + message);
  }
  std::vector<std::string> shown;
};

// A link tapped in a window where no opener program exists tells the player, not only the log.
TEST_F(UrlOpenerTest, ALinkWithNoOpenerTellsThePlayer) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "a video subsystem is up in this process";
  // This directory is never created, so the search of PATH comes up empty.
  ScopedEnv path("PATH", (dir / "empty").c_str());  // no xdg-open anywhere
  ScopedEnv display("DISPLAY", ":77");
  ScopedEnv noBrowser("PASSCHAIN_NO_BROWSER", nullptr);
  auto alerts = std::make_unique<RecordingAlerts>();
  // Taken before ownership moves to NativeAlerts. It is usable only until Install(nullptr) at the
  // end of the test.
  RecordingAlerts* shown = alerts.get();
  platform::NativeAlerts::Install(std::move(alerts));
  engine::RuntimeDesc desc;
  desc.backend = std::make_unique<WindowedBackend>();
  {
    engine::Runtime windowed(std::move(desc));
    platform::InstallDesktopUrlOpener();
    engine::LogCapture log;
    engine::App::OpenURL("https://example.com/page?token=secret");
    ASSERT_EQ(shown->shown.size(), 1u);
    const std::string title = platform::kNoBrowserTitle;
    // The separator is compared too, so the title must match in full and not merely as a prefix.
    EXPECT_EQ(shown->shown[0].substr(0, title.size() + 1), title + '|') << shown->shown[0];
    EXPECT_NE(shown->shown[0].find("https://example.com/page"), std::string::npos) << shown->shown[0];
    // The player sees the address up to its path; the query may carry a token and must stay out of
    // the alert.
    EXPECT_EQ(shown->shown[0].find("secret"), std::string::npos) << shown->shown[0];
    EXPECT_TRUE(log.ContainsPart("no browser opener"));
    // A text that is no web address still only goes to the log.
    engine::App::OpenURL("Not Fetched");
    EXPECT_EQ(shown->shown.size(), 1u);
  }
  // Comes after the inner block, so the runtime is gone before the recorder is removed.
  platform::NativeAlerts::Install(nullptr);
}

}  // namespace
