// Reading the game's own frame timings (`passchain --frame-stats FILE`) and summing up one scene
// of them: a TSV with the header "frame scene interval_ms work_ms cpu_ms drawn scale" (columns
// found by name, so more may follow) and one row a frame. `interval_ms` is the wall time since
// the frame before was shown, `work_ms` the wall time of the frame until it was shown (the frame
// pacer's sleep left out), `cpu_ms` the CPU time of every thread of the game over the frame.
// And the few lines of the game's log (`--log FILE`) that say the window's size and when the
// level began and ended, to pick the rows of the play out of a run.
// Header-only and free of the benchmark library, so the tests read it too.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

struct FrameRow {
  long long frame = 0;
  std::string scene;
  double intervalMs = 0, workMs = 0, cpuMs = 0;
  bool drawn = true;
  double scale = 1;  // the 3D scene's resolution scale; 0: the frame did not show the 3D scene
};

// The rows of a frame-stats text, or nothing with `error` saying which line is wrong and why.
inline std::optional<std::vector<FrameRow>> ParseFrameStats(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::vector<FrameRow>> {
    if (error) *error = why;
    return std::nullopt;
  };
  auto split = [](const std::string& line) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    return cells;
  };
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line)) return fail("empty: no header line");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::vector<std::string> header = split(line);
  const char* names[] = {"frame", "scene", "interval_ms", "work_ms", "cpu_ms", "drawn", "scale"};
  size_t col[7];
  for (size_t i = 0; i < 7; ++i) {
    const auto at = std::find(header.begin(), header.end(), names[i]);
    if (at == header.end()) return fail(std::string("the header has no column \"") + names[i] + "\"");
    col[i] = size_t(at - header.begin());
  }
  std::vector<FrameRow> rows;
  for (size_t number = 2; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::vector<std::string> cells = split(line);
    const std::string where = "line " + std::to_string(number) + ": ";
    if (cells.size() < header.size()) return fail(where + "fewer cells than the header names");
    auto number_in = [&](size_t c, double& out) {
      const std::string& s = cells[col[c]];
      char* end = nullptr;
      errno = 0;
      out = std::strtod(s.c_str(), &end);
      return !s.empty() && end == s.c_str() + s.size() && errno == 0 && std::isfinite(out) && out >= 0;
    };
    FrameRow r;
    double v = 0;
    if (!number_in(0, v)) return fail(where + "frame is not a number");
    r.frame = (long long)v;
    r.scene = cells[col[1]];
    if (!number_in(2, r.intervalMs)) return fail(where + "interval_ms is not a number of at least 0");
    if (!number_in(3, r.workMs)) return fail(where + "work_ms is not a number of at least 0");
    if (!number_in(4, r.cpuMs)) return fail(where + "cpu_ms is not a number of at least 0");
    if (cells[col[5]] != "0" && cells[col[5]] != "1") return fail(where + "drawn is neither 0 nor 1");
    r.drawn = cells[col[5]] == "1";
    if (!number_in(6, r.scale) || r.scale > 1) return fail(where + "scale is not from 0 to 1");
    rows.push_back(std::move(r));
  }
  return rows;
}

// The file's rows (at most `maxBytes` of it are read: the game writes a few dozen bytes a frame).
inline std::optional<std::vector<FrameRow>> ReadFrameStats(const std::string& path, std::string* error,
                                                           size_t maxBytes = size_t(64) << 20) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = path + ": cannot be read";
    return std::nullopt;
  }
  std::string text(maxBytes + 1, '\0');
  f.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(f.gcount()));
  if (text.size() > maxBytes) {
    if (error) *error = path + ": larger than " + std::to_string(maxBytes >> 20) + " MiB";
    return std::nullopt;
  }
  std::string why;
  auto rows = ParseFrameStats(text, &why);
  if (!rows && error) *error = path + ": " + why;
  return rows;
}

// The value at or below which a share p (0 … 1) of the samples lie (nearest rank); 0 when empty.
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double rank = std::ceil(p * double(v.size()));
  const size_t i = size_t(std::clamp(rank, 1.0, double(v.size()))) - 1;
  return v[i];
}

// What the benchmark reads from the game's log (`--log FILE`): the window's size and when, in
// seconds of the log's clock, the level began and ended and the run's last frame was shown.
struct GameLog {
  int windowWidth = 0, windowHeight = 0;  // 0: no "Window W x H px" line
  std::optional<double> levelStart;       // "GameAnalytics: Level Start"
  std::optional<double> levelEnd;         // the first "Level Win" or "Level Fail" after it
  std::optional<double> lastFrame;        // "passchain: ran N frames", logged as the last frame ends
};

// Seconds of a log line's time stamp ("2027-01-03 06:04:41.838 ..."), or nothing.
inline std::optional<double> LogLineSeconds(const std::string& line) {
  int y, mo, d, h, mi, sec, ms;
  char tail;
  if (line.size() < 23 || std::sscanf(line.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d%c", &y, &mo, &d, &h, &mi, &sec, &ms, &tail) != 8)
    return std::nullopt;
  // Days since 1970-01-01 of the civil date (the proleptic Gregorian calendar).
  const int yy = y - (mo <= 2);
  const int era = (yy >= 0 ? yy : yy - 399) / 400;
  const int yoe = yy - era * 400;
  const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const double days = double(era) * 146097 + double(doe) - 719468;
  return days * 86400 + h * 3600 + mi * 60 + sec + ms / 1000.0;
}

inline GameLog ParseGameLog(const std::string& text) {
  GameLog g;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::optional<double> at = LogLineSeconds(line);
    if (!at) continue;
    const std::string body = line.substr(24);
    int w = 0, h = 0;
    if (g.windowWidth == 0 && std::sscanf(body.c_str(), "Window %d x %d px", &w, &h) == 2) {
      g.windowWidth = w;
      g.windowHeight = h;
    } else if (!g.levelStart && body.find("GameAnalytics: Level Start") != std::string::npos) {
      g.levelStart = at;
    } else if (g.levelStart && !g.levelEnd &&
               (body.find("GameAnalytics: Level Win") != std::string::npos ||
                body.find("GameAnalytics: Level Fail") != std::string::npos)) {
      g.levelEnd = at;
    } else if (body.compare(0, 15, "passchain: ran ") == 0) {
      g.lastFrame = at;
    }
  }
  return g;
}

// The rows [first, last) shown from `from` to `to` (seconds of the log's clock), the last row
// being shown at `lastFrame`: each row's time counts back from there by the intervals after it.
struct RowRange {
  size_t first = 0, last = 0;
};
inline RowRange RowsShownBetween(const std::vector<FrameRow>& rows, double lastFrame, double from, double to) {
  std::vector<double> shown(rows.size());
  for (size_t i = rows.size(); i-- > 0;)
    shown[i] = i + 1 == rows.size() ? lastFrame : shown[i + 1] - rows[i + 1].intervalMs / 1000;
  RowRange r;
  while (r.first < rows.size() && shown[r.first] < from) ++r.first;
  r.last = r.first;
  while (r.last < rows.size() && shown[r.last] <= to) ++r.last;
  return r;
}

// One scene of a run, in milliseconds unless said otherwise.
struct SceneFigures {
  size_t frames = 0;
  double cpuMs = 0;        // median CPU time of the game's threads a frame: the budget figure
  double workMs = 0;       // median wall time of a frame until shown
  double fps = 0;          // frames shown a second over the scene
  double intervalP50 = 0, intervalP99 = 0;
  double over20Share = 0;  // share of frames whose interval is over 20 ms (0 … 1)
  double longestMs = 0;    // the longest interval
  size_t over25 = 0;       // frames whose interval is over 25 ms
  double drawnShare = 0;   // share of frames drawn anew (0 … 1)
  double scale = 0;        // median 3D resolution scale of the frames that showed the 3D scene; 0: none did
};

// The figures of the rows of `scene`, counted as the game's own summary in its log counts them:
// the first frame a scene shows after another follows that scene's load, and the run's first
// frame has none before it, so both are left out.
// Only the rows in `range` count, when given.
inline SceneFigures Summarise(const std::vector<FrameRow>& rows, const std::string& scene,
                              std::optional<RowRange> range = std::nullopt) {
  std::vector<double> cpu, work, interval, scale;
  size_t drawn = 0, over25 = 0;
  double total = 0;
  const size_t first = range ? std::max<size_t>(range->first, 1) : 1;
  const size_t last = range ? std::min(range->last, rows.size()) : rows.size();
  for (size_t i = first; i < last; ++i) {
    const FrameRow& r = rows[i];
    if (r.scene != scene || rows[i - 1].scene != scene) continue;
    if (r.intervalMs > 25) ++over25;
    cpu.push_back(r.cpuMs);
    work.push_back(r.workMs);
    interval.push_back(r.intervalMs);
    if (r.scale > 0) scale.push_back(r.scale);
    total += r.intervalMs;
    if (r.drawn) ++drawn;
  }
  SceneFigures f;
  f.frames = interval.size();
  if (f.frames == 0) return f;
  f.cpuMs = Percentile(cpu, 0.5);
  f.workMs = Percentile(work, 0.5);
  f.fps = total > 0 ? 1000.0 * double(f.frames) / total : 0;
  f.intervalP50 = Percentile(interval, 0.5);
  f.intervalP99 = Percentile(interval, 0.99);
  f.over20Share = double(std::count_if(interval.begin(), interval.end(), [](double ms) { return ms > 20; })) /
                  double(f.frames);
  f.longestMs = *std::max_element(interval.begin(), interval.end());
  f.over25 = over25;
  f.drawnShare = double(drawn) / double(f.frames);
  f.scale = Percentile(scale, 0.5);
  return f;
}

}  // namespace bench
