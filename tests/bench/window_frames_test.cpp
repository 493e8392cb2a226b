// The render benchmark's reading of the game's --frame-stats file: it reads what the game's own
// FrameTimeLog writes and sums a scene up as the game's log line does, and it names the line and
// the fault of a file it cannot use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../bench/window_frames.hpp"
#include "render/frame_time_log.hpp"

namespace {

TEST(WindowFrames, ReadsWhatTheGameWritesAndSumsAScenePerItsLog) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("passchain-window-frames-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "frames.tsv").string();
  std::string error;
  {
    render::FrameTimeLog log;
    ASSERT_TRUE(log.Open(path, error)) << error;
    uint64_t frame = 0;
    auto add = [&](const std::string& scene, double interval, double cpu, bool drawn, float scale) {
      render::FrameTimeLog::Row r;
      r.frame = ++frame;
      r.scene = scene;
      r.intervalMs = interval;
      r.workMs = interval / 3;
      r.cpuMs = cpu;
      r.drawn = drawn;
      r.scale = scale;
      log.Add(r);
    };
    add("Untitled", 14, 0, true, 1);
    for (int i = 0; i < 5; ++i) add("SplashScreen", 16.7, 12, true, 0);  // 0: no 3D scene shown
    add("GamePlay", 120, 90, true, 1);  // the frame after the scene's load: left out
    for (int i = 0; i < 200; ++i)
      add("GamePlay", i % 50 == 7 ? 31.5 : (i % 10 == 3 ? 21 : 16.6), 8 + 0.01 * i, i % 4 != 0, i < 100 ? 1.0f : 0.5f);
    std::vector<render::FrameTimeLog::Summary> theirs = log.Summaries();
    log.Close();

    const auto rows = bench::ReadFrameStats(path, &error);
    ASSERT_TRUE(rows) << error;
    ASSERT_EQ(rows->size(), 207u);
    EXPECT_EQ(rows->back().frame, 207);
    EXPECT_EQ(rows->back().scene, "GamePlay");

    const bench::SceneFigures mine = bench::Summarise(*rows, "GamePlay");
    const auto game = std::find_if(theirs.begin(), theirs.end(), [](const auto& s) { return s.scene == "GamePlay"; });
    ASSERT_NE(game, theirs.end());
    EXPECT_EQ(mine.frames, 200u);
    EXPECT_EQ(mine.frames, game->frames);
    EXPECT_NEAR(mine.intervalP50, game->p50, 1e-3);
    EXPECT_NEAR(mine.intervalP99, game->p99, 1e-3);
    EXPECT_NEAR(mine.longestMs, 31.5, 1e-3);
    EXPECT_NEAR(mine.longestMs, game->longest, 1e-3);
    EXPECT_NEAR(mine.over20Share, game->over20, 1e-9);
    EXPECT_NEAR(mine.over20Share, (20 + 4) / 200.0, 1e-9);  // 21 ms every tenth frame, 31.5 ms every fiftieth
    EXPECT_EQ(mine.over25, 4u);
    EXPECT_NEAR(mine.cpuMs, game->cpuMedian, 1e-3);
    EXPECT_NEAR(mine.workMs, game->workMedian, 1e-3);
    EXPECT_NEAR(mine.drawnShare, 0.75, 1e-9);
    EXPECT_NEAR(mine.scale, game->scaleMedian, 1e-3);
    EXPECT_GT(mine.fps, 55);
    EXPECT_LT(mine.fps, 60);

    const bench::SceneFigures splash = bench::Summarise(*rows, "SplashScreen");
    EXPECT_EQ(splash.frames, 4u);
    EXPECT_EQ(splash.scale, 0) << "no splash frame showed the 3D scene";
    EXPECT_EQ(bench::Summarise(*rows, "MainMenu").frames, 0u);
  }
  std::filesystem::remove_all(dir);
}

TEST(WindowFrames, NamesTheFaultOfAFileItCannotUse) {
  const std::string header = "frame\tscene\tinterval_ms\twork_ms\tcpu_ms\tdrawn\tscale\n";
  const struct {
    std::string text, says;
  } cases[] = {
      {"", "empty"},
      {"frame\tscene\tinterval_ms\twork_ms\tdrawn\tscale\n", "no column \"cpu_ms\""},
      {header + "1\tGamePlay\t16.7\t5\t9\t1\n", "line 2: fewer cells"},
      {header + "1\tGamePlay\t16.7\t5\t9\t1\t1\n2\tGamePlay\tfast\t5\t9\t1\t1\n", "line 3: interval_ms"},
      {header + "1\tGamePlay\t16.7\t-5\t9\t1\t1\n", "line 2: work_ms"},
      {header + "1\tGamePlay\t16.7\t5\tnan\t1\t1\n", "line 2: cpu_ms"},
      {header + "1\tGamePlay\t16.7\t5\t9\tyes\t1\n", "line 2: drawn"},
      {header + "1\tGamePlay\t16.7\t5\t9\t1\t-0.5\n", "line 2: scale"},
      {header + "1\tGamePlay\t16.7\t5\t9\t1\t2.5\n", "line 2: scale"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(bench::ParseFrameStats(c.text, &error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  // More columns than these, in another order, and Windows line ends are read.
  std::string error;
  const auto rows = bench::ParseFrameStats(
      "scene\tframe\textra\tinterval_ms\twork_ms\tcpu_ms\tdrawn\tscale\r\nMainMenu\t3\tx\t16.5\t4\t7.25\t0\t0.75\r\n", &error);
  ASSERT_TRUE(rows) << error;
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].frame, 3);
  EXPECT_EQ((*rows)[0].scene, "MainMenu");
  EXPECT_DOUBLE_EQ((*rows)[0].cpuMs, 7.25);
  EXPECT_FALSE((*rows)[0].drawn);
  EXPECT_FLOAT_EQ(float((*rows)[0].scale), 0.75f);

  // The scale is that of the frames that showed the 3D scene (0: under an opaque menu, or kept).
  const auto mixed = bench::ParseFrameStats(header + "1\tGamePlay\t16\t4\t7\t1\t1\n2\tGamePlay\t16\t4\t7\t1\t0\n"
                                                     "3\tGamePlay\t16\t4\t7\t0\t0\n4\tGamePlay\t16\t4\t7\t1\t0.5\n",
                                            &error);
  ASSERT_TRUE(mixed) << error;
  EXPECT_FLOAT_EQ(float(bench::Summarise(*mixed, "GamePlay").scale), 0.5f);

  EXPECT_FALSE(bench::ReadFrameStats("/nonexistent/frames.tsv", &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

}  // namespace
