// Pictures written to disk: a picture that cannot be written is reported as not written (a full
// disk, a device that takes nothing, a missing folder), leaves no empty or partial file behind,
// keeps the picture it would have replaced, and fails a run that asked for it.
#include <gtest/gtest.h>

#include <SDL_image.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/spawn.hpp"
#include "render/screenshot.hpp"
#include "scratch_folder.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Picture(int w, int h, uint8_t shade) {
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, shade);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return rgba;
}

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeScratchFolder("screenshot"); }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(ScreenshotTest, APictureIsWrittenWholeAndReplacesTheOldOne) {
  const fs::path file = dir / "shot.png";
  std::string error;
  ASSERT_TRUE(render::SavePng(file.string(), 4, 3, Picture(4, 3, 10), error)) << error;
  ASSERT_TRUE(render::SavePng(file.string(), 8, 6, Picture(8, 6, 200), error)) << error;
  SDL_Surface* png = IMG_Load(file.c_str());
  ASSERT_NE(png, nullptr) << IMG_GetError();
  EXPECT_EQ(png->w, 8);
  EXPECT_EQ(png->h, 6);
  SDL_FreeSurface(png);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no file is left beside it";
}

TEST_F(ScreenshotTest, APictureThatCannotBeWrittenIsReportedAsNotWritten) {
  const fs::path missing = dir / "no-such-folder" / "shot.png";
  struct Case {
    std::string path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"/dev/full", "No space left on device"},
      {missing.string(), "the folder " + missing.parent_path().string() + " does not exist"},
      {dir.string(), "it is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const int failedBefore = render::FailedPngWrites();
    std::string error;
    EXPECT_FALSE(render::SavePng(c.path, 4, 3, Picture(4, 3, 10), error));
    EXPECT_EQ(error, "cannot write " + c.path + ": " + c.reason);
    EXPECT_EQ(render::FailedPngWrites(), failedBefore + 1);
  }
  EXPECT_FALSE(fs::exists(missing.parent_path())) << "a missing folder is not made";
}

// A disk that fills up while the picture is written (a file size limit stands in for it): the
// old picture stays as it was and nothing else is left in the folder.
TEST_F(ScreenshotTest, AFullDiskKeepsTheOldPictureAndLeavesNoPartOfTheNewOne) {
  const fs::path file = dir / "shot.png";
  std::string error;
  ASSERT_TRUE(render::SavePng(file.string(), 4, 3, Picture(4, 3, 10), error)) << error;
  const std::string old = Bytes(file);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = render::SavePng(file.string(), 256, 256, Picture(256, 256, 77), error);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(written);
  EXPECT_EQ(error, "cannot write " + file.string() + ": File too large");
  EXPECT_EQ(Bytes(file), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A run asked for a picture it could not write ends with a failure; one whose pictures were
// all written ends well. The game runs as its own process, as a player starts it: its exit
// status is what is checked.
TEST_F(ScreenshotTest, ARunWhosePictureWasNotWrittenFails) {
  // The graphics driver leaks a little of its own at exit, which a sanitized child would report
  // as its failure; leaks are not what this test is about.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string savedAsan = asan ? asan : "";
  setenv("ASAN_OPTIONS", (savedAsan.empty() ? std::string("detect_leaks=0") : savedAsan + ":detect_leaks=0").c_str(), 1);
  auto run = [&](const std::string& picture) {
    std::string error;
    const std::optional<pid_t> child = platform::SpawnProgram(
        {PASSCHAIN_EXECUTABLE, "--headless", "--seconds", "0.2", "--data-dir", (dir / "data").string(),
         "--assets", PASSCHAIN_SOURCE_DIR "/assets", "--studio-server", "http://127.0.0.1:1",
         "--region-server", "http://127.0.0.1:1", "--screenshot", picture},
        &error);
    EXPECT_TRUE(child) << error;
    int status = 0;
    if (child) waitpid(*child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const fs::path good = dir / "last.png";
  const int status = run(good.string());
  const int fullDevice = run("/dev/full");
  const int missingFolder = run((dir / "missing" / "last.png").string());
  if (asan) setenv("ASAN_OPTIONS", savedAsan.c_str(), 1); else unsetenv("ASAN_OPTIONS");
  if (!fs::exists(good)) GTEST_SKIP() << "this machine cannot draw offscreen";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fullDevice, 1);
  EXPECT_EQ(missingFolder, 1);
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
