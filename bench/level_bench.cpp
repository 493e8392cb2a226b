// Cost of play: one headless frame in the middle of a level of the real gameplay scene (the
// autoplay bot holding the joystick, the ball flying, defenders walking; counter
// "frame_median_us" is the median frame), autoplay levels per minute of wall time from the
// splash screen on in this process (counter "levels_per_min"), and the same for the game itself
// run as `passchain --headless --autoplay 100` (every save durable; "levels_per_min" again,
// and "baseline_levels_per_min" for the build PASSCHAIN_BASELINE names, run interleaved).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "bench_util.hpp"
#include "core/game_manager.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_loader.hpp"
#include "game/bot/autoplay.hpp"
#include "game/app/game_app.hpp"
#include "game/level/level_builder.hpp"
#include "game/scenes/startup_content.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A runtime on the game's assets and an empty data folder, the start-up content registered
// (without the mediation facade, so no ads come between the screens) and the bot started.
struct Game {
  fs::path data;
  std::unique_ptr<engine::Runtime> rt;

  explicit Game(int levels) {
    data = fs::temp_directory_path() / ("passchain-level-bench-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    ResetKitCoreForTests();
    engine::RuntimeDesc desc;
    desc.assetsDir = game::FindAssetsDir();
    desc.dataDir = data.string();
    rt = std::make_unique<engine::Runtime>(std::move(desc));
    game::RegisterStartupContent();
    GameManager::CreatePallora = nullptr;
    GameManager::PalloraExists = nullptr;
    engine::SceneLoader::Load("SplashScreen");
    game::AutoplayOptions options;
    options.levels = levels;
    options.printSummary = false;
    options.quitWhenDone = true;
    game::StartAutoplay(options);
  }
  ~Game() {
    rt.reset();
    ResetKitCoreForTests();
    fs::remove_all(data);
  }
};

// The measured frame, in a function of its own so that a profiler can collect just these
// (valgrind --tool=callgrind --toggle-collect='*MeasuredLevelFrame*').
[[gnu::noinline]] void MeasuredLevelFrame(engine::Runtime& rt) { rt.Step(1.0 / 60); }

void BM_MidLevelFrame(benchmark::State& state) {
  engine::Log::SetStderr(false);
  Game game(1000);
  // Into the first level, past its count-down.
  for (int i = 0; i < 60 * 30 && !engine::SceneObject::FindComponent<game::LevelLayoutRoot>(); ++i)
    game.rt->Step(1.0 / 60);
  for (int i = 0; i < 60 * 5; ++i) game.rt->Step(1.0 / 60);
  if (!engine::SceneObject::FindComponent<game::LevelLayoutRoot>()) state.SkipWithError("no level started");

  std::vector<double> frames;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    MeasuredLevelFrame(*game.rt);
    frames.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  bench::ReportMedian(state, "headless level frame, bot playing", "frame_median_us", frames, "us");
  engine::Log::SetStderr(true);
}
BENCHMARK(BM_MidLevelFrame)->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_AutoplayLevels(benchmark::State& state) {
  engine::Log::SetStderr(false);
  const int levels = int(state.range(0));
  int played = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    Game game(levels);
    game.rt->RunUntilQuit();
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    if (auto summary = game::AutoplayResult()) played += summary->levels;
  }
  if (seconds > 0) {
    state.counters["levels_per_min"] = double(played) / (seconds / 60);
    bench::Summary("autoplay in process, levels per wall minute", double(played) / (seconds / 60), "levels/min");
  }
  engine::Log::SetStderr(true);
}
BENCHMARK(BM_AutoplayLevels)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond);

// The game run as `passchain --headless --autoplay N` in a fresh data folder; wall seconds from
// exec to exit, or a negative value when it failed.
double RunAutoplayProcess(const std::string& game, int levels, const fs::path& data) {
  fs::remove_all(data);
  fs::create_directories(data);
  const auto t0 = Clock::now();
  const pid_t pid = bench::Spawn({game, "--headless", "--autoplay", std::to_string(levels), "--data-dir", data.string()});
  if (pid < 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BM_AutoplayProcess(benchmark::State& state) {
  const int levels = int(state.range(0));
  const fs::path data = fs::temp_directory_path() / ("passchain-autoplay-bench-" + std::to_string(::getpid()));
  // PASSCHAIN_BASELINE=<another build's passchain> runs that build after each run of this one.
  const std::string baseline = bench::BaselineBinary();
  std::vector<double> rates, baseRates;
  for (auto _ : state) {
    const double seconds = RunAutoplayProcess(bench::GameBinary(), levels, data);
    if (seconds <= 0) {
      state.SkipWithError("the game failed to autoplay");
      break;
    }
    rates.push_back(levels / (seconds / 60));
    state.SetIterationTime(seconds);
    if (!baseline.empty())
      if (const double b = RunAutoplayProcess(baseline, levels, data); b > 0) baseRates.push_back(levels / (b / 60));
  }
  fs::remove_all(data);
  const std::string row = "passchain --autoplay " + std::to_string(levels) + ", levels per wall minute";
  bench::ReportMedian(state, row, "levels_per_min", rates, "levels/min");
  if (!baseRates.empty()) bench::ReportMedian(state, row + " (baseline)", "baseline_levels_per_min", baseRates, "levels/min");
}
BENCHMARK(BM_AutoplayProcess)->Arg(100)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
