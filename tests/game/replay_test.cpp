// --record and --replay of the game itself: a run against the studio server from a folder with
// progress replays on a fresh folder with no server to the same summary; the golden recordings
// of tests/golden/ replay to the end; a change to gameplay fails them at the frame it shows; a
// damaged or cut recording is refused with status 2.
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "../scratch_folder.hpp"
#include "game/demo_studio_server.hpp"
#include "studio-server/studio_server.hpp"

namespace fs = std::filesystem;

namespace {

// One finished run of the game executable. A status of -1 means the command could not be started
// or the process did not exit by itself, so it never equals a code a test expects. The summary
// stays empty when no summary line was printed.
struct GameRun {
  int status = -1;
  std::string summary;  // the summary line without its wall time
  std::string output;   // everything it printed
};

// Single quotes keep spaces and other shell characters in a path literal. The text must not
// contain a single quote itself, as that would end the quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs the game through the shell and waits for it to end. Stderr is merged into the output so
// that the tests can look for error messages there too.
GameRun Game(const std::string& args) {
  const std::string command = Quote(PASSCHAIN_EXECUTABLE) + " --headless " + args + " 2>&1";
  GameRun r;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return r;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, out)) r.output.append(buffer, n);
  const int status = pclose(out);
  // pclose gives a wait status, not the exit code: on Linux an exit with 3 arrives as 768. A run
  // ended by a signal has no exit code and stays at -1.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(r.output);
  // The wall time differs between equal runs, so the line is cut just before it.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("{\"levels\"", 0) == 0) r.summary = line.substr(0, line.find(",\"wallSeconds\""));
  return r;
}

// Already quoted for the command line, while Golden returns a bare path that callers quote
// themselves or open directly.
std::string Assets() { return Quote((fs::path(PASSCHAIN_SOURCE_DIR) / "assets").string()); }
std::string Golden(const char* name) { return (fs::path(PASSCHAIN_SOURCE_DIR) / "tests" / "golden" / name).string(); }

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// game process opens it.
void WriteAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeScratchFolder("replay"); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ReplayTest, AServerRunFromProgressReplaysWithoutTheServerToTheSameSummary) {
  studio::StudioServer server(DemoStudioServerDesc());
  std::string error;
  ASSERT_TRUE(server.Start(0, 0, &error)) << error;
  const std::string servers = " --studio-server " + server.studioUrl() + " --region-server " + server.regionUrl();
  const std::string data = Quote((dir_ / "data").string());
  const std::string file = Quote((dir_ / "run.pcrec").string());
  // This run only leaves progress in the data folder; the recorded run below starts from it.
  const GameRun progress = Game("--assets " + Assets() + servers + " --autoplay 2 --seed 4 --data-dir " + data);
  ASSERT_EQ(progress.status, 0) << progress.output;
  const GameRun recorded =
      Game("--assets " + Assets() + servers + " --autoplay 3 --seed 4 --data-dir " + data + " --record " + file);
  ASSERT_EQ(recorded.status, 0) << recorded.output;
  // Stopped before the replay, so replies can no longer come from the server.
  server.Stop();

  // No data folder, seed or level count is passed here, unlike in the recorded run.
  const GameRun replayed = Game("--assets " + Assets() + " --replay " + file);
  EXPECT_EQ(replayed.status, 0) << replayed.output;
  // Two empty summaries would compare equal, so this has to be checked as well.
  EXPECT_FALSE(replayed.summary.empty()) << replayed.output;
  EXPECT_EQ(replayed.summary, recorded.summary);
  EXPECT_NE(replayed.output.find("the replay matched the recording"), std::string::npos) << replayed.output;
}

TEST_F(ReplayTest, TheGoldenRecordingsReplayToTheEnd) {
  for (const char* name : {"win.pcrec", "loss-revive.pcrec", "purchase.pcrec", "house-ad.pcrec"}) {
    const GameRun r = Game("--assets " + Assets() + " --replay " + Quote(Golden(name)));
    EXPECT_EQ(r.status, 0) << name << " no longer replays; if gameplay changed on purpose, record the goldens "
                                      "again with scripts/record-goldens\n"
                           << r.output;
    EXPECT_FALSE(r.summary.empty()) << name;
  }
}

TEST_F(ReplayTest, AChangeToGameplayFailsAGoldenAtTheFrameItShows) {
  // The same assets with the first level's kick a little faster.
  const fs::path assets = dir_ / "assets";
  fs::create_directories(assets);
  for (const char* part : {"resources", "levels", "icons"})
    fs::copy(fs::path(PASSCHAIN_SOURCE_DIR) / "assets" / part, assets / part, fs::copy_options::recursive);
  std::string level = ReadAll(assets / "levels" / "level_01.json");
  const size_t at = level.find("\"firstKickSpeed\": ");
  // Without this stop, npos plus the key's 18 characters would wrap to 17 and the digit would land
  // near the start of the file.
  ASSERT_NE(at, std::string::npos);
  level.insert(at + std::strlen("\"firstKickSpeed\": "), "1");  // 18 becomes 118
  WriteAll(assets / "levels" / "level_01.json", level);

  const GameRun r = Game("--assets " + Quote(assets.string()) + " --replay " + Quote(Golden("win.pcrec")));
  // Status 3 is a replay that diverged, as opposed to 2 for a refused recording.
  EXPECT_EQ(r.status, 3) << r.output;
  EXPECT_NE(r.output.find("passchain: the replay diverged at frame "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("differ"), std::string::npos) << r.output;
}

TEST_F(ReplayTest, ADamagedOrCutRecordingIsRefusedWithStatus2) {
  const std::string good = ReadAll(Golden("loss-revive.pcrec"));
  // Also keeps the modulo below from dividing by zero.
  ASSERT_GT(good.size(), 1000u);
  std::string flipped = good;
  // The fixed seed damages the same bytes on every run, so a failure can be repeated.
  std::mt19937 gen(64);
  for (int i = 0; i < 64; ++i) {
    const size_t at = gen() % good.size();
    // The mask is 1 to 255, never 0, so each pass really changes the byte it picks.
    flipped[at] = char(flipped[at] ^ (1 + gen() % 255));
  }
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"flipped.pcrec", flipped, "cannot replay"},
      {"half.pcrec", good.substr(0, good.size() / 2), "cut off"},
  };
  for (const Case& c : cases) {
    WriteAll(dir_ / c.name, c.bytes);
    const GameRun r = Game("--assets " + Assets() + " --replay " + Quote((dir_ / c.name).string()));
    EXPECT_EQ(r.status, 2) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.name << "\n" << r.output;
  }
  const GameRun missing = Game("--replay " + Quote((dir_ / "none.pcrec").string()));
  EXPECT_EQ(missing.status, 2) << missing.output;
}

TEST_F(ReplayTest, ARecordingThatCannotBeWrittenStopsTheRunBeforeItPlays) {
  const GameRun r = Game("--assets " + Assets() + " --autoplay 1 --data-dir " + Quote((dir_ / "data").string()) +
                         " --record " + Quote((dir_ / "no" / "such" / "folder" / "run.pcrec").string()));
  // The folder in the path was never created, so opening the file fails. The empty summary below
  // shows that no run was completed.
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("passchain: cannot write the recording: "), std::string::npos) << r.output;
  EXPECT_TRUE(r.summary.empty()) << r.output;
}

}  // namespace
