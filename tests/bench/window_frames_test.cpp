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

TEST(WindowFrames, PicksThePlayOutOfARunByTheLogsTimes) {
  const std::string log =
      "2027-01-03 06:04:31.824 Window 540 x 960 px (x11), OpenGL 4.5 (Core Profile) Mesa on llvmpipe\n"
      "2027-01-03 06:04:35.250 Quorrel: Initializing Mediation!\n"
      "  a line without a time stamp\n"
      "2027-01-03 06:04:41.800 Quorrel: GameAnalytics: Level Start -> Level : 0\n"
      "2027-01-03 06:04:41.838 Quorrel: GameAnalytics: Scene Started -> Scene Name : GamePlay | Level : 0\n"
      "2027-01-03 06:04:50.000 Quorrel: GameAnalytics: Level Win -> Level : 0\n"
      "2027-01-03 06:04:51.000 Quorrel: GameAnalytics: Level Start -> Level : 1\n"
      "2027-01-03 06:04:52.000 Quorrel: GameAnalytics: Level Fail -> Level : 1\n"
      "2027-01-03 06:04:54.000 passchain: ran 1334 frames, 22.46 s of game time in 22.47 s of wall time\n";
  const bench::GameLog g = bench::ParseGameLog(log);
  EXPECT_EQ(g.windowWidth, 540);
  EXPECT_EQ(g.windowHeight, 960);
  ASSERT_TRUE(g.levelStart && g.levelEnd && g.lastFrame);
  EXPECT_NEAR(*g.levelEnd - *g.levelStart, 8.2, 1e-6);  // the first level's win, not the second's start or fail
  EXPECT_NEAR(*g.lastFrame - *g.levelStart, 12.2, 1e-6);
  // Across midnight and a month's end the clock still counts on.
  EXPECT_NEAR(*bench::LogLineSeconds("2027-03-01 00:00:00.250 x") - *bench::LogLineSeconds("2027-02-28 23:59:59.750 x"),
              0.5, 1e-6);
  EXPECT_FALSE(bench::LogLineSeconds("06:04:41.800 Level Start"));

  // 100 rows 0.1 s apart, the last shown at 10 s: row i was shown at (i + 1) × 0.1 s, so those
  // shown from 2.05 s to 5.02 s are rows 20 (2.1 s) to 49 (5.0 s).
  std::vector<bench::FrameRow> rows(100);
  for (auto& r : rows) {
    r.scene = "GamePlay";
    r.intervalMs = 100;
  }
  rows[0].scene = "SplashScreen";
  const double lastAt = 10.0;
  bench::RowRange range = bench::RowsShownBetween(rows, lastAt, 2.05, 5.02);
  EXPECT_EQ(range.first, 20u);
  EXPECT_EQ(range.last, 50u);
  rows[30].intervalMs = 40;  // the longest frame outside the range does not count
  rows[60].intervalMs = 400;
  range = bench::RowsShownBetween(rows, lastAt, 2.05, 5.02);
  const bench::SceneFigures play = bench::Summarise(rows, "GamePlay", range);
  EXPECT_EQ(play.frames, size_t(range.last - range.first));
  EXPECT_NEAR(play.longestMs, 100, 1e-9);
  EXPECT_NEAR(bench::Summarise(rows, "GamePlay").longestMs, 400, 1e-9);
  // A range before or after every row holds none.
  range = bench::RowsShownBetween(rows, lastAt, 20, 30);
  EXPECT_EQ(range.first, range.last);
  range = bench::RowsShownBetween(rows, lastAt, -5, -1);
  EXPECT_EQ(range.first, range.last);
  EXPECT_EQ(bench::Summarise(rows, "GamePlay", range).frames, 0u);
}

}  // namespace
