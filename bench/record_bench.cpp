// What recording costs a frame: headless frames in the middle of levels of the real gameplay
// scene, the autoplay bot playing, with the recorder on (every input event, web reply and frame
// time noted, the state hashed every 60 frames) and off, in runs that take turns; counters
// "off_median_us" and "on_median_us" (and their means, which carry the hashed frames), and
// "rolling_write_ms", the cost of one rewrite of the rolling recording (after a bit over a minute)
// that a window's writer thread makes every 10 wall seconds, and "bytes_per_minute", the
// recording's size per minute of play. The "TwoCores" run does the
// same with the process pinned to two of its cores, as on a small CI machine, and the "Drawn" run
// with every frame drawn offscreen, as a window draws it: a drawn frame costs milliseconds and
// varies more from run to run, so there one run switches the recorder on and off in blocks of
// 60 frames.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "core/game_manager.hpp"
#include "engine/log.hpp"
#include "engine/recorder.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_loader.hpp"
#include "game/app/command_line.hpp"
#include "game/app/game_app.hpp"
#include "game/app/record_run.hpp"
#include "game/bot/autoplay.hpp"
#include "game/level/level_builder.hpp"
#include "game/scenes/startup_content.hpp"
#include "render/sdl_backend.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 8;             // runs of each kind, taking turns
constexpr int kFramesPerRound = 3600;  // a minute of play at 60 frames a second
constexpr int kDrawnBlocks = 40;       // drawn: blocks of 60 frames, recording on in half of them
constexpr int kHeadlessBlocks = 240;
constexpr double kDt = 1.0 / 60;

// A runtime on the game's assets and an empty data folder, the start-up content registered
// (without the mediation facade, so no ads come between the screens), the bot started and, when
// `record`, a recorder as a run with --record has it.
struct Game {
  fs::path data;
  std::unique_ptr<engine::Recorder> recorder;
  std::unique_ptr<engine::Runtime> rt;

  Game(bool record, bool drawn, const fs::path& folder) : data(folder / "data") {
    fs::remove_all(data);
    fs::create_directories(data);
    ResetKitCoreForTests();
    engine::RuntimeDesc desc;
    desc.assetsDir = game::FindAssetsDir();
    desc.dataDir = data.string();
    if (drawn) {
      // The window's path: every frame drawn, offscreen (Mesa's rasterizer where there is no GPU).
      render::SdlBackendDesc sd;
      sd.offscreen = true;
      sd.audio = false;
      sd.fixedFrameSeconds = kDt;
      std::string error;
      desc.backend = render::SdlBackend::Create(sd, &error);
      if (!desc.backend) throw std::runtime_error("no offscreen drawing: " + error);
    }
    if (record) {
      engine::RecorderOptions ro;
      ro.path = (folder / "run.pcrec").string();
      ro.headerJson = game::RecordingHeader(game::GameOptions{}, game::RecordedRun{}, ro.hashEvery);
      recorder = std::make_unique<engine::Recorder>(std::move(ro));
      recorder->AddDataFolder(data.string(), game::DataFolderSkips());
      game::WireRecorder(*recorder);
    }
    rt = std::make_unique<engine::Runtime>(std::move(desc));
    game::RegisterStartupContent();
    GameManager::CreatePallora = nullptr;
    GameManager::PalloraExists = nullptr;
    engine::SceneLoader::Load("SplashScreen");
    game::AutoplayOptions options;
    options.levels = 1000;
    options.printSummary = false;
    options.quitWhenDone = true;
    game::AutoplayBot* bot = game::StartAutoplay(options);
    if (recorder) recorder->SetInjector(bot);
  }
  ~Game() {
    rt.reset();
    recorder.reset();
    ResetKitCoreForTests();
    fs::remove_all(data);
  }
};

[[gnu::noinline]] void MeasuredFrame(engine::Runtime& rt) { rt.Step(kDt); }

double Mean(const std::vector<double>& v) { return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()); }

// One run: into the first level, past its count-down, then kFramesPerRound frames timed. False
// when no level started.
bool TimedRun(bool record, bool drawn, int framesTimed, const fs::path& folder, std::vector<double>& frames,
              std::vector<double>* writes, std::vector<double>* writeBytes) {
  Game game(record, drawn, folder);
  for (int i = 0; i < 60 * 30 && !engine::SceneObject::FindComponent<game::LevelLayoutRoot>(); ++i) game.rt->Step(kDt);
  for (int i = 0; i < 60 * 5; ++i) game.rt->Step(kDt);
  if (!engine::SceneObject::FindComponent<game::LevelLayoutRoot>()) return false;
  for (int i = 0; i < framesTimed; ++i) {
    const auto t0 = Clock::now();
    MeasuredFrame(*game.rt);
    frames.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  if (record && writes) {
    // The rolling rewrite, as a window makes it every 10 wall seconds: the whole recording so far,
    // written durably (a window's writer thread does this; its frame only copies the bytes).
    const std::string path = (folder / "rolling.pcrec").string();
    const auto t0 = Clock::now();
    std::string error;
    if (!game.recorder->SaveRecent(path, &error)) return false;
    writes->push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    // Bytes per minute of play (60 s of 60 frames).
    writeBytes->push_back(double(fs::file_size(path)) * 3600 / double(std::max<uint64_t>(1, game.recorder->frames())));
  }
  return true;
}

// One drawn run, the recorder switched on and off in blocks of 60 frames (one state hash each,
// as a whole recording has), so both kinds see the same play, machine and moment. Each "on" block
// starts a recorder as a run with --record has it and ends it after the block, outside the timing.
bool BlockRun(bool drawn, const fs::path& folder, int blocks, std::vector<double>& off, std::vector<double>& on) {
  Game game(false, drawn, folder);
  for (int i = 0; i < 60 * 30 && !engine::SceneObject::FindComponent<game::LevelLayoutRoot>(); ++i) game.rt->Step(kDt);
  for (int i = 0; i < 60 * 5; ++i) game.rt->Step(kDt);
  if (!engine::SceneObject::FindComponent<game::LevelLayoutRoot>()) return false;
  for (int b = 0; b < blocks; ++b) {
    // The kinds swap their order every two blocks.
    const bool record = (b % 2 == 1) != (b % 4 >= 2);
    std::unique_ptr<engine::Recorder> recorder;
    if (record) {
      engine::RecorderOptions ro;
      ro.headerJson = game::RecordingHeader(game::GameOptions{}, game::RecordedRun{}, ro.hashEvery);
      recorder = std::make_unique<engine::Recorder>(std::move(ro));
      game::WireRecorder(*recorder);
      recorder->SetInjector(game::AutoplayBot::Instance.get());
    }
    for (int i = 0; i < 60; ++i) {
      const auto t0 = Clock::now();
      MeasuredFrame(*game.rt);
      (record ? on : off).push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
  }
  return true;
}

void RecordOverhead(benchmark::State& state, const std::string& row, bool drawn = false, bool blocks = false) {
  engine::Log::SetStderr(false);
  const fs::path folder = fs::temp_directory_path() / ("passchain-record-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::vector<double> off, on, writes, bytes;
  std::string failed;
  for (auto _ : state) {
    if (blocks) {
      try {
        if (!BlockRun(drawn, folder, drawn ? kDrawnBlocks : kHeadlessBlocks, off, on)) failed = "no level started";
      } catch (const std::exception& e) {
        failed = e.what();
      }
      continue;
    }
    for (int round = 0; round < kRounds && failed.empty(); ++round) {
      // Turns swap each round, so neither kind always runs on a warmer machine.
      const bool recordFirst = round % 2 == 1;
      for (const bool record : {recordFirst, !recordFirst}) {
        try {
          if (!TimedRun(record, false, kFramesPerRound, folder, record ? on : off, &writes, &bytes))
            failed = "no level started, or the recording could not be written";
        } catch (const std::exception& e) {
          failed = e.what();
        }
        if (!failed.empty()) break;
      }
    }
  }
  if (!failed.empty()) state.SkipWithError(failed.c_str());
  fs::remove_all(folder);
  const double offMedian = bench::ReportMedian(state, row + ", recording off", "off_median_us", off, "us");
  const double onMedian = bench::ReportMedian(state, row + ", recording on", "on_median_us", on, "us");
  state.counters["off_mean_us"] = Mean(off);
  state.counters["on_mean_us"] = Mean(on);
  state.counters["overhead_median_us"] = onMedian - offMedian;
  state.counters["overhead_mean_us"] = Mean(on) - Mean(off);
  if (!writes.empty()) {
    bench::ReportMedian(state, row + ", rolling rewrite", "rolling_write_ms", writes, "ms");
    bench::ReportMedian(state, row + ", recording bytes per minute of play", "bytes_per_minute", bytes, "bytes");
  }
  engine::Log::SetStderr(true);
}

void BM_RecordOverhead(benchmark::State& state) { RecordOverhead(state, "headless level frame, bot playing"); }
BENCHMARK(BM_RecordOverhead)->Iterations(1)->Unit(benchmark::kMillisecond);

// The window's path: the same frames drawn offscreen at 540 x 960.
void BM_RecordOverheadDrawn(benchmark::State& state) {
  RecordOverhead(state, "level frame drawn offscreen at 540x960, bot playing", true, true);
}
BENCHMARK(BM_RecordOverheadDrawn)->Iterations(1)->Unit(benchmark::kMillisecond);

// The headless frames again, switched in blocks as the drawn ones are, to compare the two ways.
void BM_RecordOverheadBlocks(benchmark::State& state) {
  RecordOverhead(state, "headless level frame, recorder switched in blocks", false, true);
}
BENCHMARK(BM_RecordOverheadBlocks)->Iterations(1)->Unit(benchmark::kMillisecond);

// Pinned to two of the cores this process may use, as taskset -c would.
void BM_RecordOverheadTwoCores(benchmark::State& state) {
  cpu_set_t was;
  CPU_ZERO(&was);
  sched_getaffinity(0, sizeof was, &was);
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
    if (CPU_ISSET(cpu, &was)) CPU_SET(cpu, &two), ++n;
  sched_setaffinity(0, sizeof two, &two);
  RecordOverhead(state, "headless level frame on two cores, bot playing");
  sched_setaffinity(0, sizeof was, &was);
}
BENCHMARK(BM_RecordOverheadTwoCores)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
