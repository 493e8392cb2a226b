// Cold start: wall time from the exec of the game to the end of its first frame (the game logs
// "passchain: ran 1 frames" as that frame ends), headless and in a window with its GL context
// (where there is a display: run under `xvfb-run -a` without one). Counter "median_ms".
// PASSCHAIN_BASELINE=<another build's passchain> runs that build interleaved with this one, for
// a fair comparison on a busy machine ("baseline_median_ms"). Counter "libraries": the shared
// objects the game has mapped as its first frame ends (the graphics driver's included), the
// largest count of the runs (a game that is already exiting shows fewer).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench_util.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The shared objects process `pid` has mapped; 0 when it is gone.
size_t MappedLibraries(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> files;
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.find(".so") != std::string::npos) files.insert(path);
  }
  return files.size();
}

struct FirstFrame {
  double ms = -1;        // exec to the end of the first frame; < 0: the game did not report it
  size_t libraries = 0;  // mapped then; 0 when the game had already gone
};

// Runs one frame of `game` in a fresh data folder.
FirstFrame TimeFirstFrame(const std::string& game, bool window, const fs::path& data) {
  fs::remove_all(data);
  fs::create_directories(data);
  std::vector<std::string> args = {game, "--seconds", "0.0001", "--data-dir", data.string()};
  if (!window) args.insert(args.begin() + 1, "--headless");
  FirstFrame result;
  int pipeFd[2];
  if (::pipe2(pipeFd, O_CLOEXEC) != 0) return result;
  const auto t0 = Clock::now();
  const pid_t pid = bench::Spawn(args, pipeFd[1]);
  ::close(pipeFd[1]);
  if (pid < 0) {
    ::close(pipeFd[0]);
    return result;
  }
  std::string seen;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0) {
    seen.append(buf, size_t(n));
    if (result.ms < 0 && seen.find("passchain: ran 1 frames") != std::string::npos) {
      result.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      result.libraries = MappedLibraries(pid);
    }
  }
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return result;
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
  std::vector<double> ms, baseMs, libs, baseLibs;
  for (auto _ : state) {
    const FirstFrame t = TimeFirstFrame(game, window, data);
    if (t.ms < 0) {
      state.SkipWithError(("the game did not finish its first frame: " + game).c_str());
      break;
    }
    ms.push_back(t.ms);
    if (t.libraries) libs.push_back(double(t.libraries));
    state.SetIterationTime(t.ms / 1000);
    if (!baseline.empty()) {
      const FirstFrame b = TimeFirstFrame(baseline, window, data);
      if (b.ms >= 0) baseMs.push_back(b.ms);
      if (b.libraries) baseLibs.push_back(double(b.libraries));
    }
  }
  fs::remove_all(data);
  const std::string row = std::string("cold start to end of first frame, ") + (window ? "window" : "headless");
  bench::ReportMedian(state, row, "median_ms", ms, "ms");
  if (!baseMs.empty()) bench::ReportMedian(state, row + " (baseline)", "baseline_median_ms", baseMs, "ms");
  if (!libs.empty()) state.counters["libraries"] = bench::Max(libs);
  if (!baseLibs.empty()) state.counters["baseline_libraries"] = bench::Max(baseLibs);
}
BENCHMARK(BM_ColdStart)->ArgName("window")->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
