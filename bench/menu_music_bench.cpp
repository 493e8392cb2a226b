// The frames around the start of the menu music, with a live audio device (SDL's "dummy"
// driver unless SDL_AUDIODRIVER names another) and offscreen drawing at 540 × 960: the game from
// its splash screen to two seconds after the main menu's music began. Counters:
// "music_frame_max_ms", the largest frame from the one that starts the music on (no sound may
// be prepared on the frame path), "startup_frame_max_ms" the largest frame of the whole start,
// the first included, and "median_ms" the median frame. Each frame is timed to the end of its
// drawing, as a window's swap would wait for it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "core/game_manager.hpp"
#include "engine/audio.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_loader.hpp"
#include "game/app/game_app.hpp"
#include "game/audio/sound_bank.hpp"
#include "game/scenes/startup_content.hpp"
#include "render/sdl_backend.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool MenuMusicPlays(engine::Runtime& rt) {
  const auto& music = game::GetSoundBank().MenusMusic;
  for (const engine::Voice& v : rt.audio().voices())
    if (v.clip == music) return true;
  return false;
}

void BM_MenuMusicStart(benchmark::State& state) {
  engine::Log::SetStderr(false);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::vector<double> all, afterMusic, startup;
  bool heard = false;
  for (auto _ : state) {
    const fs::path data = fs::temp_directory_path() / ("passchain-menu-music-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    render::SdlBackendDesc desc;
    desc.offscreen = true;
    desc.audio = true;
    desc.fixedFrameSeconds = 1.0 / 60;
    std::string error;
    auto backend = render::SdlBackend::Create(desc, &error);
    if (!backend) {
      state.SkipWithError(("no GL surface: " + error).c_str());
      break;
    }
    render::SdlBackend* device = backend.get();
    ResetKitCoreForTests();
    {
      engine::RuntimeDesc rd;
      rd.assetsDir = game::FindAssetsDir();
      rd.dataDir = data.string();
      rd.backend = std::move(backend);
      engine::Runtime rt(std::move(rd));
      game::RegisterStartupContent();
      GameManager::CreatePallora = nullptr;  // no ads between the screens
      GameManager::PalloraExists = nullptr;
      engine::SceneLoader::Load("SplashScreen");
      const size_t first = all.size();
      int musicFrames = -1;
      for (int frame = 0; frame < 60 * 20 && musicFrames < 120; ++frame) {
        timespec c0{}, c1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
        const auto t0 = Clock::now();
        rt.Step(1.0 / 60);
        device->WaitForGpu();  // offscreen, the frame's drawing is only done once waited for
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
        const double cpu = double(c1.tv_sec - c0.tv_sec) * 1e3 + double(c1.tv_nsec - c0.tv_nsec) / 1e6;
        all.push_back(ms);
        if (std::getenv("PASSCHAIN_BENCH_VERBOSE") && ms > 100) {
          const auto st = device->stats();
          std::fprintf(stderr, "slow frame %d: %.1f ms (%.1f ms of CPU in all threads), %zu scene and %zu UI draws\n",
                       frame + 1, ms, cpu, st.sceneDrawCalls, st.uiDrawCalls);
        }
        if (musicFrames < 0 && MenuMusicPlays(rt)) {
          musicFrames = 0;
          if (std::getenv("PASSCHAIN_BENCH_VERBOSE")) std::fprintf(stderr, "the menu music starts in frame %d\n", frame + 1);
        }
        if (musicFrames >= 0) {
          afterMusic.push_back(ms);
          ++musicFrames;
        } else {
          startup.push_back(ms);
        }
      }
      if (musicFrames < 0) state.SkipWithError("the menu music never started");
      heard = heard || device->audioOpen();
      if (std::getenv("PASSCHAIN_BENCH_VERBOSE"))
        for (size_t i = first; i < all.size(); ++i)
          if (all[i] > 16) std::fprintf(stderr, "frame %zu: %.1f ms\n", i - first + 1, all[i]);
    }
    ResetKitCoreForTests();
    fs::remove_all(data);
  }
  engine::Log::SetStderr(true);
  if (!heard) state.SetLabel("no audio device could be opened");
  startup.insert(startup.end(), afterMusic.begin(), afterMusic.end());
  state.counters["music_frame_max_ms"] = bench::Max(afterMusic);
  state.counters["startup_frame_max_ms"] = bench::Max(startup);
  bench::Summary("largest frame while the menu music starts", bench::Max(afterMusic), "ms");
  bench::Summary("largest frame of the start, splash to menu music", bench::Max(startup), "ms");
  bench::ReportMedian(state, "frame from splash to menu music, median", "median_ms", all, "ms");
}
BENCHMARK(BM_MenuMusicStart)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
