// The game's side of --record and --replay: what a recording's header holds of the run's options,
// the data folder a replay starts from, the hash of the progress record and the end of a replay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/record_format.hpp"
#include "game/app/command_line.hpp"

namespace engine {
class Recorder;
}

namespace game {

// Exit statuses of --replay beyond 0 and 1.
inline constexpr int kReplayUnusable = 2;  // the file cannot be used
inline constexpr int kReplayDiverged = 3;  // the run did not go as recorded

// How the recorded run ran, beyond its options.
struct RecordedRun {
  bool window = false;         // in a window (its keys were installed)
  bool drawn = false;          // frames were drawn (a window or offscreen)
  bool ioOnGameClock = false;  // web replies on the game clock
  double webLatency = 0.1;
};

// The header of a recording of a run with these options.
std::string RecordingHeader(const GameOptions& options, const RecordedRun& run, int hashEvery);
// The options a replay runs with: the recorded ones, with the replay's own window choice, log,
// assets folder and screenshots.
// False, with *error, when the header lacks what a replay needs.
bool OptionsFromRecording(std::string_view headerJson, const GameOptions& replayOptions, GameOptions* out,
                          RecordedRun* run, std::string* error);
// Writes the recording's data-folder files into dir (which must be empty or missing).
bool FillDataFolder(const engine::rec::Recording& recording, const std::string& dir, std::string* error);
// A hash of the progress record in memory (0 without one).
uint64_t SaveRecordHash();
// The recorder's game-side notes: the save hash, and the outcomes the running bot counts.
void WireRecorder(engine::Recorder& recorder);
// Where the summary a replay ends with differs from the recorded one ("" when they agree, or when
// the recording has none).
std::string CompareSummaries(std::string_view recorded, const std::string& replayed);
// What the data folder's snapshot leaves out: the lock, the run mark, recordings and bug reports.
const std::vector<std::string>& DataFolderSkips();

}  // namespace game
