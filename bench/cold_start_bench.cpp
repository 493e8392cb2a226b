// Cold start: wall time from the exec of the game to the end of its first frame (the game logs
// "passchain: ran 1 frames" as that frame ends), headless and in a window with its GL context
// (where there is a display: run under `xvfb-run -a` without one). Counter "median_ms".
// PASSCHAIN_BASELINE=<another build's passchain> runs that build interleaved with this one, for
// a fair comparison on a busy machine ("baseline_median_ms").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs one frame of `game` in a fresh data folder; milliseconds from exec to the end of the
// frame, or a negative value when the game did not report it.
double TimeFirstFrame(const std::string& game, bool window, const fs::path& data) {
  fs::remove_all(data);
  fs::create_directories(data);
  std::vector<std::string> args = {game, "--seconds", "0.0001", "--data-dir", data.string()};
  if (!window) args.insert(args.begin() + 1, "--headless");
  int pipeFd[2];
  if (::pipe2(pipeFd, O_CLOEXEC) != 0) return -1;
  const auto t0 = Clock::now();
  const pid_t pid = bench::Spawn(args, pipeFd[1]);
  ::close(pipeFd[1]);
  if (pid < 0) {
    ::close(pipeFd[0]);
    return -1;
  }
  double ms = -1;
  std::string seen;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0) {
    seen.append(buf, size_t(n));
    if (ms < 0 && seen.find("passchain: ran 1 frames") != std::string::npos)
      ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return ms;
}

void BM_ColdStart(benchmark::State& state) {
  const bool window = state.range(0) != 0;
  const char* display = std::getenv("DISPLAY");
  if (window && !(display && *display)) {
    state.SkipWithError("no display (run under xvfb-run -a)");
    return;
  }
  const std::string game = bench::GameBinary();
  const std::string baseline = bench::BaselineBinary();
  const fs::path data = fs::temp_directory_path() / ("passchain-cold-start-" + std::to_string(::getpid()));
  std::vector<double> ms, baseMs;
  for (auto _ : state) {
    const double t = TimeFirstFrame(game, window, data);
    if (t < 0) {
      state.SkipWithError(("the game did not finish its first frame: " + game).c_str());
      break;
    }
    ms.push_back(t);
    state.SetIterationTime(t / 1000);
    if (!baseline.empty()) {
      const double b = TimeFirstFrame(baseline, window, data);
      if (b >= 0) baseMs.push_back(b);
    }
  }
  fs::remove_all(data);
  const std::string row = std::string("cold start to end of first frame, ") + (window ? "window" : "headless");
  bench::ReportMedian(state, row, "median_ms", ms, "ms");
  if (!baseMs.empty()) bench::ReportMedian(state, row + " (baseline)", "baseline_median_ms", baseMs, "ms");
}
BENCHMARK(BM_ColdStart)->ArgName("window")->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
