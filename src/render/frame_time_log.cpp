/*
 * Writes each frame as a TSV row and gathers the same timings in memory, one set of lists per
 * scene. Add feeds both, but leaves some rows out of the lists. Close, which the destructor and
 * Open also call, ends the file and only then works out and logs the summaries from those lists.
 */
#include "render/frame_time_log.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/log.hpp"

namespace render {

namespace {

// Takes the samples by value, so sorting leaves the caller's list in frame order.
double Percentile(std::vector<float> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // With 10 samples, q 0.5 gives rank 5 (index 4) and q 0.99 gives rank 10, the largest. The lower
  // bound of 1 keeps the index from wrapping below zero when q is 0.
  const size_t rank = std::max<size_t>(1, size_t(std::ceil(q * double(v.size()))));  // nearest rank
  const size_t i = std::min(v.size(), rank) - 1;
  return v[i];
}

}  // namespace

FrameTimeLog::~FrameTimeLog() { Close(); }

bool FrameTimeLog::Open(const std::string& path, std::string& error) {
  Close();
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  std::fputs("frame\tscene\tinterval_ms\twork_ms\tcpu_ms\tdrawn\tscale\n", file_);
  return true;
}

void FrameTimeLog::Add(const Row& row) {
  if (!file_) return;
  std::fprintf(file_, "%llu\t%s\t%.3f\t%.3f\t%.3f\t%d\t%.3f\n", static_cast<unsigned long long>(row.frame),
               row.scene.c_str(), row.intervalMs, row.workMs, row.cpuMs, row.drawn ? 1 : 0, double(row.scale));
  // Compares the plain scene name, not the key below, so opening or closing full-screen UI within
  // a scene does not count as entering it.
  const bool entered = first_ || row.scene != lastScene_;
  first_ = false;
  lastScene_ = row.scene;
  // Frames that showed the 3D scene and frames whose full-screen UI hid it are summed apart.
  const std::string key = row.scale > 0 ? row.scene : row.scene + " under full-screen UI";
  auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](const Scene& s) { return s.name == key; });
  if (it == scenes_.end()) {
    scenes_.push_back({});
    scenes_.back().name = key;
    it = scenes_.end() - 1;
  }
  // Comes after the entry is made, so a scene keeps its place in the order even if this row is
  // left out. Past the cap rows still reach the file, but the summary stays as it was.
  if (entered || it->interval.size() >= kMaxFramesPerScene) return;
  it->interval.push_back(float(row.intervalMs));
  it->work.push_back(float(row.workMs));
  it->cpu.push_back(float(row.cpuMs));
  it->scale.push_back(row.scale);
  if (row.drawn) ++it->drawn;
}

std::vector<FrameTimeLog::Summary> FrameTimeLog::Summaries() const {
  std::vector<Summary> out;
  for (const Scene& s : scenes_) {
    // A scene shown for a single frame has an entry without samples; max_element and the divisions
    // below need at least one.
    if (s.interval.empty()) continue;
    Summary m;
    m.scene = s.name;
    m.frames = s.interval.size();
    m.p50 = Percentile(s.interval, 0.5);
    m.p99 = Percentile(s.interval, 0.99);
    m.longest = *std::max_element(s.interval.begin(), s.interval.end());
    const auto over = [&](float ms) {
      return double(std::count_if(s.interval.begin(), s.interval.end(), [ms](float v) { return v > ms; }));
    };
    m.over20 = over(20) / double(m.frames);
    m.over25 = over(25);
    m.cpuMedian = Percentile(s.cpu, 0.5);
    m.workMedian = Percentile(s.work, 0.5);
    m.drawnShare = double(s.drawn) / double(m.frames);
    m.scaleMedian = Percentile(s.scale, 0.5);
    out.push_back(m);
  }
  return out;
}

std::string FrameTimeLog::Describe(const Summary& s) {
  char line[320];
  std::snprintf(line, sizeof line,
                "Frames in %s: %zu, interval p50 %.1f ms, p99 %.1f ms, longest %.1f ms, %.1f %% over 20 ms, "
                "%.0f over 25 ms; CPU %.2f ms a frame, work %.2f ms; %.0f %% drawn; 3D scale %.2f",
                s.scene.c_str(), s.frames, s.p50, s.p99, s.longest, 100.0 * s.over20, s.over25, s.cpuMedian,
                s.workMedian, 100.0 * s.drawnShare, s.scaleMedian);
  return line;
}

void FrameTimeLog::Close() {
  if (!file_) return;
  std::fclose(file_);
  // Cleared so that a second Close, such as the destructor's, returns at once and logs nothing
  // twice.
  file_ = nullptr;
  for (const Summary& s : Summaries()) engine::Log::Info(Describe(s));
  engine::Log::Info("Frame times written to " + path_);
}

}  // namespace render
