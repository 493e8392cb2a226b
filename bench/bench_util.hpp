// Shared by the benchmark programs: the median of timed samples, reported as a counter and as a
// line of the summary that `make bench` prints at the end (the file named by the environment
// variable PASSCHAIN_BENCH_SUMMARY: "<row>\t<median>\t<unit>", the last line of a row wins), and
// the paths of the game's executables.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;  // the process's environment, handed to what Spawn starts

namespace bench {

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

inline double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// The cores this process may run on (fewer than the machine's under `taskset`).
inline int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return int(sysconf(_SC_NPROCESSORS_ONLN));
  return CPU_COUNT(&set);
}

// " (N cores)" when the process is pinned to fewer cores than the machine has, else empty: the
// mark of a summary row measured that way.
inline std::string CoresMark() {
  const int usable = UsableCores();
  const long all = sysconf(_SC_NPROCESSORS_ONLN);
  if (usable <= 0 || all <= 0 || usable >= all) return {};
  return " (" + std::to_string(usable) + (usable == 1 ? " core)" : " cores)");
}

// Appends one row to the summary file, when there is one; a row measured pinned to fewer cores
// than the machine has is marked with their number (see CoresMark).
inline void Summary(const std::string& row, double value, const std::string& unit) {
  const char* path = std::getenv("PASSCHAIN_BENCH_SUMMARY");
  if (!path || !*path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s%s\t%.4g\t%s\n", row.c_str(), CoresMark().c_str(), value, unit.c_str());
    std::fclose(f);
  }
}

// Sets state.counters[counter] to the median of the samples and adds it to the summary.
inline double ReportMedian(benchmark::State& state, const std::string& row, const std::string& counter,
                           const std::vector<double>& samples, const std::string& unit) {
  const double m = Median(samples);
  state.counters[counter] = m;
  Summary(row, m, unit);
  return m;
}

// The folder of the build (the benchmarks live in <build>/bench).
inline std::filesystem::path BuildDir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(".") : exe.parent_path().parent_path();
}

// The game of this build.
inline std::string GameBinary() { return (BuildDir() / "passchain").string(); }
// The assets folder of the source tree this build was made from (read from its CMakeCache.txt),
// or empty when it cannot be found: handed to every build a benchmark compares, so all of them
// draw the same resources.
inline std::string SourceAssetsDir() {
  std::ifstream cache(BuildDir() / "CMakeCache.txt");
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  for (std::string line; std::getline(cache, line);) {
    if (line.compare(0, key.size(), key) != 0) continue;
    const std::filesystem::path assets = std::filesystem::path(line.substr(key.size())) / "assets";
    std::error_code ec;
    return std::filesystem::is_directory(assets / "resources", ec) ? assets.string() : std::string();
  }
  return {};
}

// Another build of the game to compare with, named by PASSCHAIN_BASELINE; empty when unset.
inline std::string BaselineBinary() {
  const char* b = std::getenv("PASSCHAIN_BASELINE");
  return b && *b ? std::string(b) : std::string();
}

// Starts args[0] with args, its output to /dev/null and its error output to `stderrFd` (or
// /dev/null when negative); its pid, or -1. `env` entries ("NAME=value") are set for it on top
// of this process's environment; with `searchPath` args[0] is looked up in PATH.
inline pid_t Spawn(const std::vector<std::string>& args, int stderrFd = -1, const std::vector<std::string>& env = {},
                   bool searchPath = false) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> vars = env;
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(vars.begin(), vars.end(), [&](const std::string& v) {
      return v.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (!replaced) envp.push_back(*e);
  }
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (stderrFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = searchPath ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data())
                            : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace bench
