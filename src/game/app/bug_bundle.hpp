// F9 in the window: the last minutes' recording, the log's tail and a screenshot, in one folder.
// A run that ended without closing is told about at the next start.
#pragma once

#include <string>

namespace game {

// Before the run: tells about a run on this data folder that crashed, and marks this one as running.
void NoteRunStart(const std::string& dataDir);
// After the run closed as it should: the mark goes.
void NoteRunEnd(const std::string& dataDir);
// In a window: F9 writes a bug bundle.
void InstallBugBundleKey(const std::string& dataDir);

}  // namespace game
