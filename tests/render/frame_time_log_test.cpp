/*
 * Feeds hand-made frame rows to a log that writes each one to a tab-separated file and also sums
 * them up per scene. The first test opens the log, adds two scenes' frames, checks the summaries,
 * then closes the log and reads the file back. The second checks a failed open.
 */
#include "render/frame_time_log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../scratch_folder.hpp"

namespace {

// Work time is half the interval, so 90 ms is written as 45.000; the drawn and scale columns show
// the row's defaults.
render::FrameTimeLog::Row Frame(uint64_t n, const char* scene, double interval, double cpu = 5) {
  render::FrameTimeLog::Row r;
  r.frame = n;
  r.scene = scene;
  r.intervalMs = interval;
  r.workMs = interval / 2;
  r.cpuMs = cpu;
  return r;
}

}  // namespace

// Each scene's figures leave out the frame that follows its load (and the run's first), so a
// load between two scenes shows in the file but not as a hitch of play.
TEST(FrameTimeLogTest, SummariesSkipEachEntrysFirstFrameAndCountTheTail) {
  const std::filesystem::path dir = MakeScratchFolder("frame-time-log");
  const std::string path = (dir / "frames.tsv").string();
  render::FrameTimeLog log;
  std::string error;
  ASSERT_TRUE(log.Open(path, error)) << error;
  uint64_t n = 0;
  log.Add(Frame(++n, "MainMenu", 90));  // the run's first frame
  for (int i = 0; i < 9; ++i) log.Add(Frame(++n, "MainMenu", 16));
  log.Add(Frame(++n, "GamePlay", 300));  // behind it: the level's load
  for (int i = 0; i < 97; ++i) log.Add(Frame(++n, "GamePlay", 16.5, 8));
  log.Add(Frame(++n, "GamePlay", 21, 8));
  log.Add(Frame(++n, "GamePlay", 26, 8));
  log.Add(Frame(++n, "GamePlay", 16.5, 8));
  const auto s = log.Summaries();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].scene, "MainMenu");
  EXPECT_EQ(s[0].frames, 9u);
  EXPECT_DOUBLE_EQ(s[0].longest, 16);
  EXPECT_EQ(s[1].scene, "GamePlay");
  EXPECT_EQ(s[1].frames, 100u);
  EXPECT_DOUBLE_EQ(s[1].p50, 16.5);
  // Of the 100 counted intervals, sorted, 98 are 16.5, so the 99th is 21 and only the longest is
  // 26.
  EXPECT_DOUBLE_EQ(s[1].p99, 21);
  EXPECT_DOUBLE_EQ(s[1].longest, 26);
  // A share: 21 and 26 out of 100 frames. The next figure is not a share, since the lone 26 gives
  // 1.
  EXPECT_DOUBLE_EQ(s[1].over20, 0.02);
  EXPECT_DOUBLE_EQ(s[1].over25, 1);
  EXPECT_DOUBLE_EQ(s[1].cpuMedian, 8);
  log.Close();
  std::ifstream in(path);
  std::string header, first;
  std::getline(in, header);
  std::getline(in, first);
  EXPECT_EQ(header, "frame\tscene\tinterval_ms\twork_ms\tcpu_ms\tdrawn\tscale");
  EXPECT_EQ(first, "1\tMainMenu\t90.000\t45.000\t5.000\t1\t1.000");
  size_t rows = 0;
  for (std::string line; std::getline(in, line);) ++rows;
  // All 111 frames are in the file, load frames included; one row was already read above.
  EXPECT_EQ(rows, n - 1);
  std::filesystem::remove_all(dir);
}

TEST(FrameTimeLogTest, AFileThatCannotBeWrittenIsAnError) {
  render::FrameTimeLog log;
  std::string error;
  EXPECT_FALSE(log.Open("/nonexistent-folder/frames.tsv", error));
  EXPECT_NE(error.find("/nonexistent-folder/frames.tsv"), std::string::npos) << error;
  EXPECT_FALSE(log.open());
}
