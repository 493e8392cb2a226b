// Peak memory of the game playing one level in a window: the largest resident set of
// `passchain --autoplay 1 --window-size WxH` from exec to exit (ru_maxrss), in MiB, the median of
// the runs, one row a window size (540 × 960 and 1920 × 1080). Needs a display; without one run
// it under `xvfb-run -a -s "-screen 0 2560x1440x24"` (a screen smaller than the window makes the
// game shrink it, and the row is skipped), pinned like a player's machine with
// `taskset -c 0,1`. With PASSCHAIN_BASELINE naming another build's passchain, that build runs
// after each run of this one, with the same assets ("baseline_peak_mib").
//
// Sound is mixed as on a player's machine: where the environment names no SDL audio driver the
// games get SDL's dummy output, which runs the mixer and decodes clips like a real device
// (without any device, nothing is decoded and the figure would leave sound out).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.hpp"

namespace {

namespace fs = std::filesystem;

struct Run {
  double peakMiB = -1;  // negative when the game failed
  bool sizeHeld = true;  // the window had the size asked for
};

// One level in a w × h window: the peak resident set in MiB (ru_maxrss is in KiB on Linux).
Run PeakOfOneLevel(const std::string& game, const fs::path& data, int w, int h) {
  Run run;
  fs::remove_all(data);
  fs::create_directories(data);
  const fs::path log = data.string() + ".log";
  std::FILE* err = std::fopen(log.c_str(), "w");
  if (!err) return run;
  std::vector<std::string> args = {game, "--autoplay", "1", "--data-dir", data.string(), "--window-size",
                                   std::to_string(w) + "x" + std::to_string(h)};
  if (const std::string assets = bench::SourceAssetsDir(); !assets.empty()) {
    args.push_back("--assets");
    args.push_back(assets);
  }
  std::vector<std::string> env;
  if (const char* driver = std::getenv("SDL_AUDIODRIVER"); !(driver && *driver)) env.push_back("SDL_AUDIODRIVER=dummy");
  const pid_t pid = bench::Spawn(args, fileno(err), env);
  std::fclose(err);
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  const bool ok = ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  fs::remove(log);
  if (!ok) return run;
  // The game logs "Window W x H px" once its window is made.
  run.sizeHeld = text.str().find("Window " + std::to_string(w) + " x " + std::to_string(h) + " px") != std::string::npos;
  run.peakMiB = double(usage.ru_maxrss) / 1024.0;
  return run;
}

void BM_PeakMemoryOneLevel(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const char* display = std::getenv("DISPLAY");
  if (!(display && *display)) {
    state.SkipWithError("no display (run under xvfb-run -a -s \"-screen 0 2560x1440x24\")");
    return;
  }
  const fs::path data = fs::temp_directory_path() / ("passchain-memory-bench-" + std::to_string(::getpid()));
  // PASSCHAIN_BASELINE=<another build's passchain> runs that build after each run of this one.
  const std::string baseline = bench::BaselineBinary();
  std::vector<double> mib, baseMiB;
  for (auto _ : state) {
    const Run run = PeakOfOneLevel(bench::GameBinary(), data, w, h);
    if (run.peakMiB < 0) {
      state.SkipWithError("the game failed to play a level");
      break;
    }
    if (!run.sizeHeld) {
      state.SkipWithError("the screen is smaller than the window (run under xvfb-run -a -s \"-screen 0 2560x1440x24\")");
      break;
    }
    mib.push_back(run.peakMiB);
    if (!baseline.empty())
      if (const Run b = PeakOfOneLevel(baseline, data, w, h); b.peakMiB >= 0) baseMiB.push_back(b.peakMiB);
  }
  fs::remove_all(data);
  if (mib.empty()) return;
  const std::string row = "peak memory, window, one level at " + std::to_string(w) + "x" + std::to_string(h);
  bench::ReportMedian(state, row, "peak_mib", mib, "MiB");
  if (!baseMiB.empty()) bench::ReportMedian(state, row + " (baseline)", "baseline_peak_mib", baseMiB, "MiB");
}
BENCHMARK(BM_PeakMemoryOneLevel)->Args({540, 960})->Args({1920, 1080})->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
