// Cost of play: one headless frame in the middle of a level of the real gameplay scene (the
// autoplay bot holding the joystick, the ball flying, defenders walking; counter
// "frame_median_us" is the median frame), and autoplay levels per minute of wall time from the
// splash screen on (counter "levels_per_min").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/game_manager.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_loader.hpp"
#include "game/autoplay.hpp"
#include "game/game_app.hpp"
#include "game/level_builder.hpp"
#include "game/startup_content.hpp"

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
    game.rt->Step(1.0 / 60);
    frames.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) state.counters["frame_median_us"] = frames[frames.size() / 2];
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
  if (seconds > 0) state.counters["levels_per_min"] = double(played) / (seconds / 60);
  engine::Log::SetStderr(true);
}
BENCHMARK(BM_AutoplayLevels)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
