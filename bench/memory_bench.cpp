// Peak memory of the game playing one level in a window at 540 × 960 (where there is a display:
// run under `xvfb-run -a` without one): the largest resident set of `passchain --autoplay 1`
// from exec to exit, counter "peak_mb" (the median of the runs); with PASSCHAIN_BASELINE naming
// another build's passchain, that build interleaved ("baseline_peak_mb").
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.hpp"

namespace {

namespace fs = std::filesystem;

// Megabytes at the peak of one run, or a negative value when the game failed.
double PeakOfOneLevel(const std::string& game, const fs::path& data) {
  fs::remove_all(data);
  fs::create_directories(data);
  const pid_t pid = bench::Spawn({game, "--autoplay", "1", "--data-dir", data.string()});
  if (pid < 0) return -1;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_PeakMemoryOneLevel(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!(display && *display)) {
    state.SkipWithError("no display (run under xvfb-run -a)");
    return;
  }
  const fs::path data = fs::temp_directory_path() / ("passchain-memory-bench-" + std::to_string(::getpid()));
  // PASSCHAIN_BASELINE=<another build's passchain> runs that build after each run of this one.
  const std::string baseline = bench::BaselineBinary();
  std::vector<double> mb, baseMb;
  for (auto _ : state) {
    const double peak = PeakOfOneLevel(bench::GameBinary(), data);
    if (peak < 0) {
      state.SkipWithError("the game failed to play a level");
      break;
    }
    mb.push_back(peak);
    if (!baseline.empty())
      if (const double b = PeakOfOneLevel(baseline, data); b >= 0) baseMb.push_back(b);
  }
  fs::remove_all(data);
  const std::string row = "peak memory, window, one level at 540x960";
  bench::ReportMedian(state, row, "peak_mb", mb, "MB");
  if (!baseMb.empty()) bench::ReportMedian(state, row + " (baseline)", "baseline_peak_mb", baseMb, "MB");
}
BENCHMARK(BM_PeakMemoryOneLevel)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
