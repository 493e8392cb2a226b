// The run's recorder: what a run needs to be played again exactly (see README, "Recording and
// replay"). A window keeps a rolling recording of the last minutes, so a bug report costs nothing
// until it is asked for.
#pragma once

#include <string>

namespace engine {

class Recorder {
 public:
  // The recorder of the running game; nullptr when nothing is recorded.
  static Recorder* Active();

  // Writes the last minutes of the run as a recording that --replay can play.
  bool SaveRecent(const std::string& path, std::string* error);

  // Where a windowed run keeps its rolling recording on disk, so that it outlives a crash.
  static std::string RollingPath(const std::string& dataDir);
};

}  // namespace engine
