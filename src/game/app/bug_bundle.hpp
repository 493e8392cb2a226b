// F9 in the window: the last minutes' recording, the log's tail and a screenshot, in one folder.
// A run that ended without closing is told about at the next start.
#pragma once

#include <cstddef>
#include <string>

#include "engine/component.hpp"
#include "game/app/screenshot_key.hpp"

namespace game {

// Before the run: tells about a run on this data folder that crashed, and marks this one as running.
void NoteRunStart(const std::string& dataDir);
// After the run closed as it should: the mark goes.
void NoteRunEnd(const std::string& dataDir);
// In a window: F9 writes a bug bundle.
void InstallBugBundleKey(const std::string& dataDir);

// The mark of a running game in its data folder, beside the lock file.
inline constexpr const char* kRunMarkName = "passchain.running";
// Where bug reports go: "<dataDir>/bug-reports", one folder each, named by the local time they
// were made ("bug-2027-01-03_03-45-12"; "crash-..." for a crashed run's recording).
inline constexpr const char* kBugReportsFolder = "bug-reports";
std::string BugReportsFolder(const std::string& dataDir);
// Bug reports of each kind kept; older ones are removed as a new one is written.
inline constexpr size_t kKeptBugReports = 5;
// Bytes a run mark may have; a larger one is not a mark this game wrote.
inline constexpr size_t kMaxRunMarkBytes = 4096;

struct BugReport {
  std::string folder;  // empty when none could be made
  bool recording = false, log = false, picture = false;
  std::string missing;  // what it lacks and why, for the note ("no recording: ...")
};
// Writes a bug report now, logs where, and prunes the oldest beyond kKeptBugReports.
BugReport WriteBugReport(const std::string& dataDir);

// What NoteRunStart found of a run that did not close: its notice (empty when the last run
// closed) and where its recording went (empty when there was none).
struct CrashNotice {
  std::string text;
  std::string recording;
};
const CrashNotice& LastCrashNotice();

class BugBundleKey final : public engine::Component {
 public:
  std::string dataDir;
  float noteSeconds = 6;         // real seconds the F9 note stays
  float crashNoteSeconds = 12;   // and the note about a crashed run
  void Start() override;
  void Update() override;

 private:
  KeyNote note_;
};

}  // namespace game
