// Bug reports (F9) and the note of a crashed run.
#include "game/app/bug_bundle.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/app.hpp"
#include "engine/backend.hpp"
#include "engine/file_util.hpp"
#include "engine/input.hpp"
#include "engine/json_parse.hpp"
#include "engine/log.hpp"
#include "engine/recorder.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"

namespace fs = std::filesystem;

namespace game {
namespace {

constexpr const char* kRecordingName = "recording.pcrec";
constexpr const char* kLogName = "log.txt";
constexpr const char* kPictureName = "screenshot.png";
constexpr const char* kAboutName = "about.txt";
// Length of the stamp that MakeReportFolder formats with "%Y-%m-%d_%H-%M-%S": ten characters of
// date, one "_" and eight of time. ReportOrder cuts names by this length, so the two change
// together.
constexpr size_t kStampLength = 19;  // "2027-01-03_03-45-12"

// The one notice of the process: NoteRunStart fills it, LastCrashNotice and BugBundleKey::Start
// read it.
CrashNotice& Crash() {
  static CrashNotice notice;
  return notice;
}
// The data folder this process marked as running, so that NoteRunEnd removes only its own mark.
std::string& MarkedFolder() {
  static std::string folder;
  return folder;
}

// Formats a time in the local zone. The result must fit in 63 characters, since strftime leaves
// the buffer undefined when it does not; the formats used here need 19 for a four-digit year.
std::string LocalTime(std::time_t when, const char* format) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// A real folder, not a link to one: the data folder is outside input.
bool IsRealFolder(const fs::path& p) {
  std::error_code ec;
  // symlink_status looks at the path itself, so a link to a folder gives false, and so does a path
  // that does not exist.
  return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

// The order of a report's name among its kind ("<kind>-<stamp>[-n]"); nothing for another name.
std::optional<std::pair<std::string, int>> ReportOrder(const std::string& name, const std::string& kind) {
  const std::string prefix = kind + "-";
  // The length test keeps both substr calls below inside the name: for kind "bug" at least 4 + 19
  // = 23 characters.
  if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + kStampLength) return std::nullopt;
  const std::string stamp = name.substr(prefix.size(), kStampLength);
  for (size_t i = 0; i < stamp.size(); ++i) {
    const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    // Gives the separator due at index i, or 0 where a digit is due. Only the shape is checked,
    // not the ranges, so a month of 99 would pass.
    const char sep = i == 4 || i == 7 ? '-' : i == 10 ? '_' : i == 13 || i == 16 ? '-' : 0;
    if (sep ? stamp[i] != sep : !digit) return std::nullopt;
  }
  const std::string rest = name.substr(prefix.size() + kStampLength);
  // A name without a suffix counts as number 1, which puts it before the "-2" of the same second.
  if (rest.empty()) return std::make_pair(stamp, 1);
  // A dash and one to three digits, so n stays at 999 or below, the same limit MakeReportFolder
  // counts to. "-12" gives 1, then 1 * 10 + 2 = 12.
  if (rest.size() < 2 || rest.size() > 4 || rest[0] != '-') return std::nullopt;
  int n = 0;
  for (size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] < '0' || rest[i] > '9') return std::nullopt;
    n = n * 10 + (rest[i] - '0');
  }
  // The stamp runs from year to second in fixed widths, so comparing it as text gives time order.
  // The number is compared as an int, so "-10" comes after "-9".
  return std::make_pair(stamp, n);
}

// Makes "<reports>/<kind>-<local time>" (with "-2", "-3" ... after the last of that second, so that
// names keep the order reports were made in, also after old ones were removed); empty with *error
// set when it cannot.
fs::path MakeReportFolder(const std::string& dataDir, const std::string& kind, std::string* error) {
  const fs::path reports = BugReportsFolder(dataDir);
  std::error_code ec;
  // Makes one level only, so the data folder must already exist. A reports folder that is already
  // there is no error; the test below decides, and ec only adds the reason to the message.
  fs::create_directory(reports, ec);
  if (!IsRealFolder(reports)) {
    *error = "cannot make the folder " + reports.string() + (ec ? ": " + ec.message() : ": it is not a folder");
    return {};
  }
  const std::string stamp = LocalTime(std::time(nullptr), "%Y-%m-%d_%H-%M-%S");
  const std::string stem = kind + "-" + stamp;
  int last = 0;
  // Finds the highest number used in this second. With "bug-S" and "bug-S-3" present, last is 3
  // and the new folder becomes "bug-S-4", even though "-2" is free.
  for (fs::directory_iterator it(reports, ec), end; !ec && it != end; it.increment(ec))
    if (const auto order = ReportOrder(it->path().filename().string(), kind); order && order->first == stamp)
      last = std::max(last, order->second);
  for (int n = last + 1; n <= 999; ++n) {
    const fs::path p = reports / (n == 1 ? stem : stem + "-" + std::to_string(n));
    // True only when this call made the folder. A folder that is already there gives false without
    // an error, and the loop tries the next number; a real error ends it.
    if (fs::create_directory(p, ec)) return p;
    if (ec) {
      *error = "cannot make the folder " + p.string() + ": " + ec.message();
      return {};
    }
  }
  *error = "too many reports named " + stem + " in " + reports.string();
  return {};
}

// Removes the oldest reports of a kind beyond kKeptBugReports, never `keep`. Only real folders named
// as this game names them go; anything else in the folder is left alone.
void Prune(const std::string& dataDir, const std::string& kind, const fs::path& keep) {
  const fs::path reports = BugReportsFolder(dataDir);
  std::vector<std::pair<std::pair<std::string, int>, fs::path>> found;
  std::error_code ec;
  for (fs::directory_iterator it(reports, ec), end; !ec && it != end; it.increment(ec)) {
    const auto order = ReportOrder(it->path().filename().string(), kind);
    if (order && IsRealFolder(it->path())) found.emplace_back(*order, it->path());
  }
  if (found.size() <= kKeptBugReports) return;
  // Oldest first, by the stamp and number in the name; the folders' own file times play no part.
  std::sort(found.begin(), found.end());
  // Written as a sum because the sizes are unsigned. With 7 found and 5 kept, i = 0 and i = 1 pass
  // and the two oldest go.
  for (size_t i = 0; i + kKeptBugReports < found.size(); ++i) {
    // After the clock was set back, the new report can sort among the oldest. It is skipped then,
    // and one report more than the limit stays.
    if (found[i].second == keep) continue;
    fs::remove_all(found[i].second, ec);  // links inside are removed, not followed
    // A folder that cannot be removed costs a warning only; the loop goes on with the next one.
    if (ec) engine::Log::Warning("Bug report: cannot remove the old " + found[i].second.string() + ": " + ec.message());
  }
}

// The command gives the recording's bare name, so it works from inside the report folder; from
// elsewhere the path has to be added.
std::string ReplayHint() {
  std::string hint = "play it with passchain --replay ";
  hint += kRecordingName;
  hint += " (add --headless to play it as fast as possible)";
  return hint;
}

std::string AboutText(const std::string& title, const std::vector<std::string>& lines) {
  std::string text = engine::App::productName() + " " + engine::App::version() + ", " + title + "\n\n";
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

}  // namespace

std::string BugReportsFolder(const std::string& dataDir) { return (fs::path(dataDir) / kBugReportsFolder).string(); }

// Each part is tried on its own: a recording, picture or log that cannot be had leaves its flag
// false and the report goes on. Only a missing folder ends it early, with an empty folder name as
// the sign for the caller. The about list gets one line per file, and missing collects reasons for
// the note.
BugReport WriteBugReport(const std::string& dataDir) {
  BugReport report;
  std::string error;
  const fs::path folder = MakeReportFolder(dataDir, "bug", &error);
  if (folder.empty()) {
    engine::Log::Warning("Bug report: " + error);
    return report;
  }
  report.folder = folder.string();
  std::vector<std::string> about;
  std::vector<std::string> missing;

  const std::string recording = (folder / kRecordingName).string();
  // Stands when no recorder is active; otherwise the recorder's own reason replaces it. It is used
  // only if report.recording stays false.
  std::string noRecording = "nothing was being recorded";
  if (engine::Recorder* recorder = engine::Recorder::Active()) {
    std::string why;
    report.recording = recorder->SaveRecent(recording, &why);
    noRecording = why.empty() ? "it could not be written" : why;
  }
  if (report.recording)
    about.push_back(std::string(kRecordingName) + ": the run up to the moment F9 was pressed; " + ReplayHint());
  else
    about.push_back(std::string(kRecordingName) + ": none (" + noRecording + ")");
  if (!report.recording) missing.push_back("no recording: " + noRecording);

  const std::string picture = (folder / kPictureName).string();
  report.picture = engine::Runtime::Current().backend().Screenshot(picture);
  if (!report.picture) missing.push_back("no screenshot");
  about.push_back(std::string(kPictureName) +
                  (report.picture ? ": the frame on screen" : ": none (no frame could be saved)"));

  about.push_back(std::string(kLogName) + ": the last lines of the log");
  // Joins the reasons with "; ", for example "no recording: nothing was being recorded; no
  // screenshot".
  for (const std::string& m : missing) report.missing += (report.missing.empty() ? "" : "; ") + m;
  engine::Log::Info("Bug report written to " + report.folder + (missing.empty() ? "" : " (" + report.missing + ")"));
  // The tail goes last, so that it holds what the report itself logged.
  std::string why;
  report.log = engine::WriteFileAtomic((folder / kLogName).string(), engine::Log::Tail(), &why);
  if (!report.log) {
    engine::Log::Warning("Bug report: " + why);
    // Replaces the log's line, which was added before the write was tried. It must still be the
    // last entry here, so nothing may be pushed to the list in between.
    about.back() = std::string(kLogName) + ": none (" + why + ")";
  }
  engine::WriteFileAtomic((folder / kAboutName).string(),
                          AboutText("bug report of " + LocalTime(std::time(nullptr), "%Y-%m-%d %H:%M:%S"), about));
  // Runs once the new folder exists, so that folder counts as one of those kept.
  Prune(dataDir, "bug", folder);
  return report;
}

const CrashNotice& LastCrashNotice() { return Crash(); }

// Has to run before this run's recorder starts its rolling file. The order inside matters too: the
// old mark is read, the old recording is moved away, and only then is the mark overwritten. Every
// early return leaves the run unmarked.
void NoteRunStart(const std::string& dataDir) {
  Crash() = {};
  MarkedFolder().clear();
  const std::string mark = (fs::path(dataDir) / kRunMarkName).string();
  engine::FileRead read = engine::ReadFileChecked(mark, kMaxRunMarkBytes);
  if (read.failure == engine::ReadFailure::IoError) {
    // Nothing is known about it, so it stays as it is, and this run is not marked.
    engine::Log::Warning("passchain: cannot tell whether the last run closed: " + read.error);
    return;
  }
  if (read.failure == engine::ReadFailure::Unusable) {
    // Not a mark this game wrote (a link, a pipe, a folder, a huge file): kept aside, never followed.
    std::string why;
    const std::optional<std::string> kept = engine::KeepAside(mark, nullptr, &why);
    engine::Log::Warning("passchain: " + read.error + (kept ? "; kept aside as " + *kept : "; " + why));
    // Whatever could not be moved still occupies the mark's path, so no mark is written over it.
    // Once it is moved aside, the run is marked as usual, without a crash notice.
    if (!kept) return;
  } else if (read.bytes) {
    // The mark of a run that did not close.
    std::string started;
    // The presence of the mark is what tells of the crash. If its content cannot be parsed, only
    // the start time is left out of the messages.
    const nlohmann::json j = engine::ParseJsonOrDiscarded(*read.bytes);
    if (j.is_object() && j.contains("started") && j["started"].is_number_integer()) {
      const int64_t t = j["started"].get<int64_t>();
      // Keeps the time within what the conversion can handle: 2^40 seconds is roughly 34,800
      // years. Zero and negative values are dropped.
      if (t > 0 && t < (int64_t(1) << 40)) started = LocalTime(std::time_t(t), "%Y-%m-%d %H:%M:%S");
    }
    const std::string run = "the last run on this data folder" + (started.empty() ? "" : " (started " + started + ")");
    // The new run's rolling recording will take the crashed one's place: it moves into a report first.
    const fs::path rolling = engine::Recorder::RollingPath(dataDir);
    std::error_code ec;
    // Only a regular file is moved. For a link or a missing file the recording path stays empty,
    // and the notice says that none was kept.
    if (fs::symlink_status(rolling, ec).type() == fs::file_type::regular) {
      std::string error;
      const fs::path folder = MakeReportFolder(dataDir, "crash", &error);
      const fs::path moved = folder.empty() ? fs::path() : folder / kRecordingName;
      if (!folder.empty()) {
        fs::rename(rolling, moved, ec);
        if (ec) {
          error = "cannot move " + rolling.string() + " to " + moved.string() + ": " + ec.message();
          // Removes only an empty folder, which is what the failed move leaves behind. The message
          // is built first because this call overwrites ec.
          fs::remove(folder, ec);
        }
      }
      if (!error.empty()) {
        // It stays where it is, until this run records over it.
        engine::Log::Warning("passchain: cannot keep the crashed run's recording: " + error);
        Crash().recording = rolling.string();
      } else {
        Crash().recording = moved.string();
        engine::WriteFileAtomic((folder / kAboutName).string(),
                                AboutText("recording of a run that did not close" +
                                              (started.empty() ? std::string() : ", started " + started),
                                          {std::string(kRecordingName) + ": the run up to its last rolling save; " +
                                           ReplayHint()}));
        // Counts "crash" folders only, so crash recordings and F9 reports do not push each other
        // out.
        Prune(dataDir, "crash", folder);
      }
    }
    if (!Crash().recording.empty()) {
      engine::Log::Warning("passchain: " + run + " did not close; its recording is in " + Crash().recording);
      Crash().text = "The last run did not close properly. Its recording is in " + Crash().recording;
    } else {
      engine::Log::Warning("passchain: " + run + " did not close; no recording of it was kept");
      Crash().text = "The last run did not close properly (no recording of it was kept)";
    }
  }
  // Only "started" is read back above. The cast to int64_t makes it a JSON integer, which that
  // check asks for.
  const nlohmann::json markJson = {{"pid", int64_t(::getpid())},
                                   {"started", int64_t(std::time(nullptr))},
                                   {"version", engine::App::version()}};
  std::string why;
  if (!engine::WriteFileAtomic(mark, markJson.dump() + "\n", &why)) {
    engine::Log::Warning("passchain: cannot mark the run as going, a crash will go unnoticed: " + why);
    return;
  }
  MarkedFolder() = dataDir;
}

// The folder is compared as text, so it must be spelled as it was for NoteRunStart: "data" and
// "data/" do not match, and the mark would stay.
void NoteRunEnd(const std::string& dataDir) {
  if (MarkedFolder().empty() || MarkedFolder() != dataDir) return;
  MarkedFolder().clear();
  std::error_code ec;
  // A mark that is already gone is not an error here, so it brings no warning.
  fs::remove(fs::path(dataDir) / kRunMarkName, ec);
  if (ec)
    engine::Log::Warning("passchain: cannot remove " + (fs::path(dataDir) / kRunMarkName).string() + ": " +
                         ec.message());
}

// Reads the notice once, so NoteRunStart must have run before this component starts.
void BugBundleKey::Start() {
  if (!Crash().text.empty()) note_.Show(gameObject(), "BugReportNote", Crash().text, crashNoteSeconds);
}

void BugBundleKey::Update() {
  if (engine::Input::Get().GetKeyDown(engine::Key::F9)) {
    const BugReport report = WriteBugReport(dataDir);
    std::string text;
    if (report.folder.empty())
      text = "The bug report could not be saved";
    else if (report.missing.empty())
      text = "Bug report saved to " + report.folder;
    else
      text = "Bug report saved to " + report.folder + " (" + report.missing + ")";
    note_.Show(gameObject(), "BugReportNote", text, noteSeconds);
  }
  // Outside the key test, so that the note from Start is also updated in frames without a key
  // press.
  note_.Update();
}

void InstallBugBundleKey(const std::string& dataDir) {
  // A second call only changes the folder of the existing key. Two key objects would write two
  // reports for one press.
  if (auto* existing = engine::SceneObject::FindComponent<BugBundleKey>()) {
    existing->dataDir = dataDir;
    return;
  }
  engine::SceneObject* o = engine::SceneObject::Create("BugBundleKey");
  o->KeepAcrossScenes();
  o->AddComponent<BugBundleKey>()->dataDir = dataDir;
}

}  // namespace game
