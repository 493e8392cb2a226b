// A per-frame record of a window's (or offscreen frame's) timing, for `--frame-stats FILE`: one
// TSV row a frame as it is shown, and at the end one log line a scene with the figures that tell
// whether play is smooth (the frame interval's median and 99th percentile, the share of frames
// over 20 ms, the longest, the CPU time a frame).
//
// Columns: frame, scene (the active scene's name), interval_ms (wall time since the last frame was
// shown), work_ms (wall time from the frame's start until it was shown, without the pacer's sleep),
// cpu_ms (CPU time of the whole process over the frame: every thread, the rasterizer's too),
// drawn (1: drawn; 0: the unchanged picture was kept), scale (the 3D scene's resolution scale; 0
// when full-screen UI hid the scene). Frames that showed the scene and frames that did not are
// summed apart ("GamePlay", "GamePlay under full-screen UI").
//
// The first frame a scene shows after another follows that scene's load (done between the two
// frames, behind the last frame of the scene before): its row is written, but the scene's summary
// leaves it out, as it does the run's very first frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace render {

class FrameTimeLog {
 public:
  struct Row {
    uint64_t frame = 0;
    std::string scene;
    double intervalMs = 0, workMs = 0, cpuMs = 0;
    bool drawn = true;
    float scale = 1;
  };
  struct Summary {
    std::string scene;
    size_t frames = 0;  // frames summarised (without each entry's first)
    double p50 = 0, p99 = 0, longest = 0;  // frame interval, ms
    double over20 = 0;                     // share of frames over 20 ms, 0 … 1
    double over25 = 0;                     // frames over 25 ms
    double cpuMedian = 0, workMedian = 0;  // ms a frame
    double drawnShare = 1;                 // share of frames drawn
    double scaleMedian = 1;
  };

  FrameTimeLog() = default;
  ~FrameTimeLog();
  FrameTimeLog(const FrameTimeLog&) = delete;
  FrameTimeLog& operator=(const FrameTimeLog&) = delete;

  // Starts writing to path (created or emptied); false with `error` set when it cannot be opened.
  bool Open(const std::string& path, std::string& error);
  bool open() const { return file_ != nullptr; }
  void Add(const Row& row);
  // Per scene (and with the 3D hidden), in the order they were first shown.
  std::vector<Summary> Summaries() const;
  // Writes the rest of the file and logs one line a scene.
  void Close();

  static std::string Describe(const Summary& s);

 private:
  struct Scene {
    std::string name;
    std::vector<float> interval, work, cpu, scale;
    size_t drawn = 0;
  };
  static constexpr size_t kMaxFramesPerScene = 1u << 21;  // about 10 hours at 60 fps

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string lastScene_;
  bool first_ = true;
  std::vector<Scene> scenes_;
};

}  // namespace render
