// Bug reports: F9 writes one dated folder with the log's tail, the frame on screen and the
// recording (or says why there is none), keeps only the newest few, and refuses a planted link;
// a start after a run that did not close says where that run's recording went.
#include "game/app/bug_bundle.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/file_util.hpp"
#include "engine/headless_backend.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/recorder.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"

namespace fs = std::filesystem;

namespace {

// Drives the bug-report key and the run mark against real folders under /tmp, then checks what
// lands on disk, in the log and in the on-screen note. The BugBundle tests share a headless
// runtime whose backend writes a fixed picture: they install the key, step a frame, press F9 and
// read back the folders that Reports finds. The RunMark tests call NoteRunStart and NoteRunEnd in
// the orders a closed, crashed or killed run would give, then read LastCrashNotice. Order is the
// point there: a start that follows another start with no end between them counts as a crash.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// Parent folders are made first because a test may name a path whose folder does not exist yet.
// The stream is a temporary, so the file is flushed and closed by the end of the statement and a
// Slurp straight after sees all the bytes.
void Put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A headless backend whose frames can be "saved": it writes a stand-in picture.
class PictureBackend : public engine::HeadlessBackend {
 public:
  // The fixed bytes let a test tell that a report's screenshot.png came through this backend.
  bool Screenshot(const std::string& path) override {
    Put(path, "picture");
    return true;
  }
};

struct TempFolder {
  fs::path path;
  TempFolder() {
    char tmpl[] = "/tmp/passchain-bug-XXXXXX";
    // mkdtemp fills in the X's in place and returns the same buffer, so the array must be
    // writable, and path has to copy it before the constructor returns.
    path = ::mkdtemp(tmpl);
  }
  // remove_all deletes a symbolic link itself and not what it points to, so links that a test
  // plants in here do not take their targets along.
  ~TempFolder() { fs::remove_all(path); }
};

// The report folders of a kind: "<kind>-2027-01-03_03-45-12", then maybe "-2", "-3" ...
std::vector<fs::path> Reports(const fs::path& data, const std::string& kind) {
  std::vector<fs::path> out;
  // With the error_code form a missing reports folder gives an empty range, and so an empty
  // result, instead of an exception.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(data / game::kBugReportsFolder, ec)) {
    const std::string name = e.path().filename().string();
    // For the kind "bug" this is 3 letters, 1 dash and the 19 characters of "2027-01-03_03-45-12",
    // which makes 23.
    const size_t stamp = kind.size() + 1 + 19;
    // Takes the bare stamp, or the stamp with a dash and at most two digits after it. For "bug"
    // that means up to 26 characters: "bug-2027-01-03_03-45-12-10" passes, while
    // "bug-2001-01-01_00-00-00-notes" has 29 and is left out.
    const bool named = name.rfind(kind + "-20", 0) == 0 && name.size() >= stamp &&
                       (name.size() == stamp || (name[stamp] == '-' && name.size() <= stamp + 3 &&
                                                 name.find_first_not_of("0123456789", stamp + 1) == std::string::npos));
    // is_directory follows links, so a link to a folder would pass it; the is_symlink test is what
    // keeps planted links out of the list.
    if (named && e.is_directory() && !e.is_symlink()) out.push_back(e.path());
  }
  // Directory order is unspecified. Sorting as text puts the stamps in time order, but within one
  // second "-10" comes before "-2".
  std::sort(out.begin(), out.end());
  return out;
}

// Each test installs the key itself, so it can first prepare the reports folder the way it needs.
class BugBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::SetStderr(false);
    engine::RuntimeDesc d;
    d.dataDir = data.path.string();
    d.backend = std::make_unique<PictureBackend>();
    runtime = std::make_unique<engine::Runtime>(std::move(d));
  }
  void TearDown() override {
    // The runtime goes while the data folder still exists, and before standard error is switched
    // back on, so what it logs on the way out stays off the test output.
    runtime.reset();
    engine::Log::SetStderr(true);
  }
  // One frame with the key down and one with it up, so that the next call is a new press and not a
  // key still held.
  void PressF9() {
    runtime->input().PressKey(engine::Key::F9);
    runtime->Step(1.0 / 60);
    runtime->input().ReleaseKey(engine::Key::F9);
    runtime->Step(1.0 / 60);
  }
  // Gives a bracketed marker when the key object is missing, or the note is absent or hidden, so a
  // failed comparison says which it was. OneKeyNoteAtATime relies on "(no note)" for a hidden
  // note.
  std::string NoteText() {
    engine::SceneObject* key = engine::SceneObject::Find("BugBundleKey");
    if (!key) return "(no key)";
    engine::SceneObject* note = key->FindChild("BugReportNote");
    if (!note || !note->activeSelf()) return "(no note)";
    return note->FindPath("Pill/Text")->GetComponent<engine::Text>()->text;
  }

  // Declared before the runtime: members are destroyed in reverse order, so the folder is removed
  // last.
  TempFolder data;
  std::unique_ptr<engine::Runtime> runtime;
};

// What a report holds: the log's tail, the picture, an about.txt, and the recording when a recorder
// runs, or a word that there is none.
TEST_F(BugBundle, F9WritesTheRecordingTheLogTailAndThePictureAndSaysWhere) {
  for (const bool recording : {false, true}) {
    SCOPED_TRACE(recording ? "recording" : "not recording");
    // Both passes share one data folder; without this the second would find the first one's report
    // as well, and the count of one below would fail.
    fs::remove_all(data.path / game::kBugReportsFolder);
    std::unique_ptr<engine::Recorder> recorder;
    if (recording) {
      engine::RecorderOptions ro;
      ro.path = (data.path / "run.pcrec").string();
      ro.headerJson = "{}";
      // Lives to the end of this pass, so it is still running when F9 is pressed. The key is
      // handed only the data folder and has to find the recorder by itself.
      recorder = std::make_unique<engine::Recorder>(std::move(ro));
    }
    game::InstallBugBundleKey(data.path.string());
    runtime->Step(1.0 / 60);
    // Logged before the key is pressed, so finding it in log.txt shows that the report reaches
    // back to earlier lines.
    engine::Log::Info("the ball went through the defender");
    engine::LogCapture log;
    PressF9();

    const std::vector<fs::path> reports = Reports(data.path, "bug");
    ASSERT_EQ(reports.size(), 1u);
    const fs::path folder = reports[0];
    // "bug-2027-01-03_03-45-12": sorts by the local time it was made.
    const std::string name = folder.filename().string();
    EXPECT_EQ(name.size(), 23u) << name;
    EXPECT_EQ(name.substr(0, 6), "bug-20") << name;
    // "bug-" takes positions 0 to 3 and the date 4 to 13, so the underscore stands at 14.
    EXPECT_EQ(name[14], '_') << name;
    const std::string tail = Slurp(folder / "log.txt");
    EXPECT_NE(tail.find("the ball went through the defender\n"), std::string::npos) << tail;
    // The report's own line is expected inside its log.txt, which holds only if that file is
    // finished after the line has been logged.
    EXPECT_NE(tail.find("Bug report written to " + folder.string()), std::string::npos) << tail;
    EXPECT_EQ(Slurp(folder / "screenshot.png"), "picture");
    EXPECT_NE(Slurp(folder / "about.txt").find("log.txt"), std::string::npos);
    if (!recording) {
      EXPECT_FALSE(fs::exists(folder / "recording.pcrec"));
      EXPECT_TRUE(log.Contains("Bug report written to " + folder.string() + " (no recording: nothing was being recorded)"));
      EXPECT_EQ(NoteText(), "Bug report saved to " + folder.string() + " (no recording: nothing was being recorded)");
    } else {
      const std::string bytes = Slurp(folder / "recording.pcrec");
      ASSERT_GE(bytes.size(), sizeof engine::rec::kMagic);
      // The string is built from a pointer and a length, so a zero byte in the magic would not cut
      // the comparison short.
      EXPECT_EQ(bytes.substr(0, sizeof engine::rec::kMagic), std::string(engine::rec::kMagic, sizeof engine::rec::kMagic));
      EXPECT_NE(Slurp(folder / "about.txt").find("--replay recording.pcrec"), std::string::npos);
      EXPECT_EQ(NoteText(), "Bug report saved to " + folder.string());
    }
  }
}

// Presses F9 three times more often than the limit allows. With the planted old report that makes
// the limit plus four, so four must go, the old one among them, while the look-alike, the player's
// folder and the link stay.
TEST_F(BugBundle, KeepsTheNewestFewAndLeavesEverythingElseAlone) {
  const fs::path reports = data.path / game::kBugReportsFolder;
  // An old report holding a link out of the folder, a look-alike and a folder of the player's.
  const fs::path outside = data.path / "outside.txt";
  Put(outside, "keep me");
  fs::create_directories(reports / "bug-2001-01-01_00-00-00");
  // Pruning the old report must remove this link and leave its target; the check of outside.txt
  // below depends on it.
  fs::create_symlink(outside, reports / "bug-2001-01-01_00-00-00" / "log.txt");
  fs::create_directories(reports / "bug-2001-01-01_00-00-00-notes");
  fs::create_directories(reports / "mine");
  // A link with a well-formed report name, older than the rest. It leads to the data folder
  // itself, so a deletion that went through it would take outside.txt too.
  fs::create_directory_symlink(data.path, reports / "bug-2000-01-01_00-00-00");

  game::InstallBugBundleKey(data.path.string());
  runtime->Step(1.0 / 60);
  std::vector<std::string> written;
  for (size_t i = 0; i < game::kKeptBugReports + 3; ++i) {
    PressF9();
    const std::string text = NoteText();
    ASSERT_EQ(text.rfind("Bug report saved to ", 0), 0u) << text;
    // "Bug report saved to " is 20 characters long. The path runs from there to the " (" that
    // opens the reason for the missing recording, which is present because no recorder runs in
    // this test.
    written.push_back(text.substr(20, text.find(" (") - 20));
  }
  const std::vector<fs::path> kept = Reports(data.path, "bug");
  ASSERT_EQ(kept.size(), game::kKeptBugReports);
  // The newest stay, whether or not the clock's second went round between presses.
  for (size_t i = 0; i < written.size(); ++i)
    EXPECT_EQ(fs::exists(written[i]), i >= written.size() - game::kKeptBugReports) << written[i];
  EXPECT_EQ(Slurp(outside), "keep me");
  EXPECT_TRUE(fs::is_directory(reports / "bug-2001-01-01_00-00-00-notes"));
  EXPECT_TRUE(fs::is_directory(reports / "mine"));
  EXPECT_TRUE(fs::is_symlink(reports / "bug-2000-01-01_00-00-00"));
  EXPECT_TRUE(fs::exists(data.path / "outside.txt"));
}

// F12's note and F9's stand in the same place: the newer one hides the other.
TEST_F(BugBundle, OneKeyNoteAtATime) {
  // Pictures saved to the user's pictures folder land in the temporary one for the length of this
  // test.
  setenv("XDG_PICTURES_DIR", data.path.c_str(), 1);
  game::ScreenshotKey* shot = game::InstallScreenshotKey(data.path.string());
  game::InstallBugBundleKey(data.path.string());
  runtime->Step(1.0 / 60);
  const auto press = [&](engine::Key key) {
    runtime->input().PressKey(key);
    runtime->Step(1.0 / 60);
    runtime->input().ReleaseKey(key);
    runtime->Step(1.0 / 60);
  };
  const auto shotNoteShown = [&] {
    engine::SceneObject* note = shot->gameObject().FindChild("ScreenshotNote");
    return note && note->activeSelf();
  };
  press(engine::Key::F12);
  EXPECT_TRUE(shotNoteShown());
  press(engine::Key::F9);
  EXPECT_FALSE(shotNoteShown());
  EXPECT_EQ(NoteText().rfind("Bug report saved to ", 0), 0u) << NoteText();
  // Going back to F12 tests the hiding in both directions, and not only for the key installed
  // last.
  press(engine::Key::F12);
  EXPECT_TRUE(shotNoteShown());
  EXPECT_EQ(NoteText(), "(no note)");
  unsetenv("XDG_PICTURES_DIR");
}

// The name of the reports folder is taken by a link to a folder that could be written to. The
// refusal has to show in three places: the target stays empty, the note tells the player, and the
// log gives the reason.
TEST_F(BugBundle, APlantedLinkForTheReportsFolderIsNotFollowed) {
  TempFolder elsewhere;
  fs::create_directory_symlink(elsewhere.path, data.path / game::kBugReportsFolder);
  game::InstallBugBundleKey(data.path.string());
  runtime->Step(1.0 / 60);
  engine::LogCapture log;
  PressF9();
  EXPECT_TRUE(fs::is_empty(elsewhere.path));
  EXPECT_EQ(NoteText(), "The bug report could not be saved");
  EXPECT_TRUE(log.ContainsPart("it is not a folder"));
}

// The start after a run that did not close.
class RunMark : public ::testing::Test {
 protected:
  void SetUp() override { engine::Log::SetStderr(false); }
  void TearDown() override { engine::Log::SetStderr(true); }
  fs::path Mark() const { return data.path / game::kRunMarkName; }
  fs::path Rolling() const { return engine::Recorder::RollingPath(data.path.string()); }
  TempFolder data;
};

TEST_F(RunMark, AClosedRunLeavesNoMarkAndNoNotice) {
  game::NoteRunStart(data.path.string());
  EXPECT_TRUE(fs::is_regular_file(Mark()));
  game::NoteRunEnd(data.path.string());
  EXPECT_FALSE(fs::exists(Mark()));
  engine::LogCapture log;
  game::NoteRunStart(data.path.string());
  EXPECT_EQ(game::LastCrashNotice().text, "");
  EXPECT_FALSE(log.ContainsPart("did not close"));
  game::NoteRunEnd(data.path.string());
}

TEST_F(RunMark, ACrashedRunsRecordingIsKeptAndNamed) {
  game::NoteRunStart(data.path.string());  // and no end: the run crashed
  Put(Rolling(), "the crashed run");
  engine::LogCapture log;
  game::NoteRunStart(data.path.string());
  // Used only until the next NoteRunStart below, which brings a notice of its own.
  const game::CrashNotice& notice = game::LastCrashNotice();
  const std::vector<fs::path> crashes = Reports(data.path, "crash");
  ASSERT_EQ(crashes.size(), 1u);
  // Moved out of the way of this run's own rolling recording.
  EXPECT_EQ(notice.recording, (crashes[0] / "recording.pcrec").string());
  EXPECT_EQ(Slurp(notice.recording), "the crashed run");
  EXPECT_FALSE(fs::exists(Rolling()));
  EXPECT_EQ(notice.text, "The last run did not close properly. Its recording is in " + notice.recording);
  EXPECT_TRUE(log.ContainsPart("did not close; its recording is in " + notice.recording));
  EXPECT_TRUE(log.ContainsPart("(started 20"));
  // The start that reports the old crash must also leave a fresh mark, or a crash of this run
  // would go untold.
  EXPECT_TRUE(fs::is_regular_file(Mark()));

  // The window shows it to the player.
  {
    engine::RuntimeDesc d;
    d.dataDir = data.path.string();
    engine::Runtime runtime(std::move(d));
    // Installed after NoteRunStart, so the notice is already there when the key takes its first
    // step.
    game::InstallBugBundleKey(data.path.string());
    runtime.Step(1.0 / 60);
    engine::SceneObject* note = engine::SceneObject::Find("BugBundleKey")->FindChild("BugReportNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->activeSelf());
    EXPECT_EQ(note->FindPath("Pill/Text")->GetComponent<engine::Text>()->text, notice.text);
  }
  game::NoteRunEnd(data.path.string());

  // Without a recording it says so.
  game::NoteRunStart(data.path.string());
  // Two starts in a row stand for a crash again. The earlier recording was moved away and none was
  // put in its place, so there is nothing to keep.
  game::NoteRunStart(data.path.string());
  EXPECT_EQ(game::LastCrashNotice().text, "The last run did not close properly (no recording of it was kept)");
  EXPECT_EQ(game::LastCrashNotice().recording, "");
  game::NoteRunEnd(data.path.string());
}

TEST_F(RunMark, AMarkThatIsNoPlainSmallFileIsKeptAsideNotFollowed) {
  const fs::path outside = data.path / "outside.txt";
  // Things that may stand where the mark belongs. Each must be renamed aside and replaced by a
  // fresh mark, with no crash notice and the rolling recording left in place. The huge file is one
  // byte over the limit, the smallest size that is too big.
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"a link", [&](const fs::path& p) { fs::create_symlink(outside, p); }},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
      {"a huge file", [](const fs::path& p) { Put(p, std::string(game::kMaxRunMarkBytes + 1, '{')); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The link case points here. Unchanged text afterwards shows that the new mark was not written
    // through the link.
    Put(outside, "{\"started\": 1}");
    Put(Rolling(), "a recording");
    c.make(Mark());
    engine::LogCapture log;
    game::NoteRunStart(data.path.string());  // returns: a pipe is not waited on
    EXPECT_EQ(game::LastCrashNotice().text, "");
    EXPECT_TRUE(log.ContainsPart("kept aside as " + Mark().string() + ".corrupt-")) << c.what;
    EXPECT_EQ(Slurp(outside), "{\"started\": 1}");
    EXPECT_EQ(Slurp(Rolling()), "a recording");
    // symlink_status looks at the entry itself, so a link still in place fails here even if it
    // leads to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Mark())));
    game::NoteRunEnd(data.path.string());
    EXPECT_FALSE(fs::exists(fs::symlink_status(Mark())));
  }
}

// A real crash: a process that marks its run and is killed.
TEST_F(RunMark, AKilledRunIsToldAboutAtTheNextStart) {
  // Through this pipe the child tells the parent that its mark and recording are written; killed
  // any earlier, it might leave neither.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    game::NoteRunStart(data.path.string());
    Put(Rolling(), "killed mid-run");
    const char c = 1;
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    // The child must not leave the test body, or it would run the fixture's clean-up and the
    // remaining tests as a second process.
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child has been reaped by now, and a death by signal shows that it did not end in an
  // orderly way.
  ASSERT_TRUE(WIFSIGNALED(status));

  // The mark found here was made by another process, so the crash is known from the files alone
  // and not from anything kept in memory.
  game::NoteRunStart(data.path.string());
  ASSERT_NE(game::LastCrashNotice().recording, "");
  EXPECT_EQ(Slurp(game::LastCrashNotice().recording), "killed mid-run");
  game::NoteRunEnd(data.path.string());
}

}  // namespace
