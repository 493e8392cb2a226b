// Shared by the benchmark programs: the median of timed samples, reported as a counter and as a
// line of the summary that `make bench` prints at the end (the file named by the environment
// variable PASSCHAIN_BENCH_SUMMARY: "<row>\t<median>\t<unit>", the last line of a row wins), and
// the paths of the game's executables.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

inline double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Appends one row to the summary file, when there is one.
inline void Summary(const std::string& row, double value, const std::string& unit) {
  const char* path = std::getenv("PASSCHAIN_BENCH_SUMMARY");
  if (!path || !*path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\t%.4g\t%s\n", row.c_str(), value, unit.c_str());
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
// Another build of the game to compare with, named by PASSCHAIN_BASELINE; empty when unset.
inline std::string BaselineBinary() {
  const char* b = std::getenv("PASSCHAIN_BASELINE");
  return b && *b ? std::string(b) : std::string();
}

}  // namespace bench
