// The recorder and the replay in one process: what a recording holds, that a replay gives the
// game the same input on the same frames, that a changed run is caught at the frame it changed,
// and that damaged, cut and foreign files are refused with a reason.
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "../scratch_folder.hpp"
#include "engine/component.hpp"
#include "engine/file_util.hpp"
#include "engine/headless_backend.hpp"
#include "engine/input.hpp"
#include "engine/random.hpp"
#include "engine/record_format.hpp"
#include "engine/recorder.hpp"
#include "engine/replay.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "engine/web_request.hpp"

namespace {

using engine::rec::Recording;

// A device that moves the pointer and presses a key on some frames, the way a window's events come.
class ScriptedBackend : public engine::HeadlessBackend {
 public:
  void PollInput(engine::Input& input) override {
    ++frame_;
    if (frame_ % 7 == 0) input.SetPointerPosition({float(frame_), float(frame_ * 2)});
    if (frame_ == 30) input.PressKey(engine::Key::Space);
    if (frame_ == 45) input.ReleaseKey(engine::Key::Space);
  }

 private:
  int frame_ = 0;
};

// Follows the pointer with its object and draws a random number when the key goes down, so the
// input shows in the state the recording hashes.
class Follower : public engine::Component {
 public:
  std::vector<std::string>* seen = nullptr;
  void Update() override {
    const engine::Vec2 p = engine::Input::Get().pointerPosition();
    transform().SetLocalPosition({p.x, p.y, 0});
    if (engine::Input::Get().GetKeyDown(engine::Key::Space)) (void)engine::Random::Value();
    if (seen)
      seen->push_back(std::to_string(p.x) + "," + std::to_string(engine::Input::Get().GetKey(engine::Key::Space)));
  }
};

constexpr int kFrames = 150;

// Records kFrames frames of the scripted run into path; what the follower saw each frame goes to seen.
void RecordRun(const std::string& path, std::vector<std::string>* seen) {
  engine::RecorderOptions o;
  o.path = path;
  o.headerJson = R"({"format":1,"version":"test"})";
  engine::Recorder recorder(o);
  recorder.AddFile("SavedGame.json", "{}");
  engine::RuntimeDesc desc;
  desc.backend = std::make_unique<ScriptedBackend>();
  engine::Runtime runtime(std::move(desc));
  engine::SceneObject::Create("Follower")->AddComponent<Follower>()->seen = seen;
  for (int i = 0; i < kFrames; ++i) runtime.StepFrame();
  std::string error;
  ASSERT_TRUE(recorder.Finish(runtime, "", &error)) << error;
}

// Replays path; extra() runs before the first frame (a change to the game). The divergence, if any.
std::string ReplayRun(const std::string& path, std::vector<std::string>* seen,
                      const std::function<void()>& extra = {}) {
  std::string error;
  auto bytes = engine::ReadFile(path, &error, engine::rec::kMaxRecordingBytes);
  EXPECT_TRUE(bytes) << error;
  auto rec = Recording::Parse(std::move(*bytes), "test", &error);
  EXPECT_TRUE(rec) << error;
  if (!rec) return "unreadable";
  engine::Replay replay(std::move(*rec));
  engine::RuntimeDesc desc;
  desc.backend = std::make_unique<engine::ReplayBackend>(replay, std::make_unique<engine::HeadlessBackend>(), false, true);
  engine::Runtime runtime(std::move(desc));
  engine::SceneObject::Create("Follower")->AddComponent<Follower>()->seen = seen;
  if (extra) extra();
  while (!replay.finished(runtime.frame()) && !replay.diverged()) runtime.StepFrame();
  EXPECT_GT(replay.hashesChecked(), 0u);
  return replay.divergence();
}

class RecordReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchFolder("record-replay");
    path_ = (dir_ / "run.pcrec").string();
    RecordRun(path_, &recorded_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Bytes() { return *engine::ReadFile(path_, nullptr, engine::rec::kMaxRecordingBytes); }

  std::filesystem::path dir_;
  std::string path_;
  std::vector<std::string> recorded_;
};

TEST_F(RecordReplayTest, TheRecordingHoldsTheFramesTheirInputAndTheFolder) {
  std::string error;
  auto rec = Recording::Parse(Bytes(), "test", &error);
  ASSERT_TRUE(rec) << error;
  EXPECT_EQ(rec->frameCount(), uint64_t(kFrames));
  ASSERT_EQ(rec->files().size(), 1u);
  EXPECT_EQ(rec->files()[0].path, "SavedGame.json");
  EXPECT_EQ(rec->files()[0].bytes, "{}");
  // Hashes every 60 frames and at the last one.
  ASSERT_EQ(rec->hashes().size(), 3u);
  EXPECT_EQ(rec->hashes().back().frame, uint64_t(kFrames));
  // The pointer moved on 21 frames; the key went down and up (plus the first frame's size).
  size_t pointer = 0, keys = 0;
  for (const auto& e : rec->events()) {
    pointer += e.type == engine::rec::kPointer;
    keys += e.type == engine::rec::kKey;
  }
  EXPECT_EQ(pointer, size_t(kFrames / 7));
  EXPECT_EQ(keys, 2u);
  // Frames without events cost a run record, not one each: the file stays small.
  EXPECT_LT(Bytes().size(), 1200u);
}

TEST_F(RecordReplayTest, AReplayGivesTheGameTheSameInputOnTheSameFrames) {
  std::vector<std::string> replayed;
  EXPECT_EQ(ReplayRun(path_, &replayed), "");
  EXPECT_EQ(replayed, recorded_);
}

TEST_F(RecordReplayTest, AChangedRunDivergesAtTheFirstHashNamingWhatDiffers) {
  // One more object: the scene differs from the first hashed frame on.
  const std::string scene = ReplayRun(path_, nullptr, [] { engine::SceneObject::Create("Extra"); });
  EXPECT_NE(scene.find("frame 60 "), std::string::npos) << scene;
  EXPECT_NE(scene.find("the scene"), std::string::npos) << scene;
  EXPECT_EQ(scene.find("random"), std::string::npos) << scene;
  // One more random draw: the random state differs.
  const std::string random = ReplayRun(path_, nullptr, [] { (void)engine::Random::Value(); });
  EXPECT_NE(random.find("frame 60 "), std::string::npos) << random;
  EXPECT_NE(random.find("the random state (2 draws, the recording has 1) differs"), std::string::npos) << random;
}

TEST_F(RecordReplayTest, DamagedCutAndForeignFilesAreRefusedWithAReason) {
  const std::string good = Bytes();
  std::mt19937 gen(23);
  std::string flipped = good;
  for (int i = 0; i < 64; ++i) {
    const size_t at = sizeof engine::rec::kMagic + gen() % (good.size() - sizeof engine::rec::kMagic);
    flipped[at] = char(flipped[at] ^ (1 + gen() % 255));
  }
  std::string otherVersion = good;
  otherVersion.replace(otherVersion.find("\"test\""), 6, "\"tesu\"");
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"64 bytes flipped", flipped, ""},
      {"cut in half", good.substr(0, good.size() / 2), "cut off"},
      {"the last byte missing", good.substr(0, good.size() - 1), "cut off"},
      {"its end record missing", good.substr(0, good.size() - 9), "end record is missing"},
      {"more after its end", good + good.substr(sizeof engine::rec::kMagic), "after its end"},
      {"another build", otherVersion, ""},
      {"not a recording", "{\"levels\":1}", "not a Pass Chain recording"},
      {"empty", "", "not a Pass Chain recording"},
  };
  // Hostile ones, well sealed: work a replay would take for ever over.
  auto made = [](const std::function<void(std::string&)>& body) {
    namespace rec = engine::rec;
    std::string out(rec::kMagic, sizeof rec::kMagic);
    rec::AppendRecord(out, rec::kHeader, R"({"format":1,"version":"test"})");
    std::string p;
    rec::PutF64(p, 1.0 / 60);
    rec::AppendRecord(out, rec::kDelta, p);
    body(out);
    return out;
  };
  const std::string draws = made([](std::string& out) {
    engine::rec::AppendRecord(out, engine::rec::kFrame, {});
    std::string p;
    engine::rec::PutVarint(p, 1'000'000);
    for (int i = 0; i < 101; ++i) engine::rec::AppendRecord(out, engine::rec::kSkip, p);
  });
  const std::string frames = made([](std::string& out) {
    std::string p;
    engine::rec::PutVarint(p, uint64_t(1) << 40);
    engine::rec::AppendRecord(out, engine::rec::kRun, p);
  });
  const std::string escape = made([](std::string& out) {
    std::string p;
    engine::rec::PutString(p, "../../outside");
    engine::rec::AppendRecord(out, engine::rec::kFile, p);
  });
  const Case hostile[] = {
      {"a hundred million random draws", draws, "more random draws than a run takes"},
      {"a trillion frames", frames, "a run of frames"},
      {"a file outside the folder", escape, "not a plain relative path"},
  };
  for (const Case& c : hostile) {
    std::string error;
    EXPECT_FALSE(Recording::Parse(c.bytes, "test", &error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Recording::Parse(c.bytes, "test", &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
  // A header changed in place fails its check sum; one written anew names the builds.
  engine::RecorderOptions o;
  o.headerJson = R"({"format":1,"version":"9.9.9"})";
  engine::Recorder other(o);
  {
    engine::Runtime runtime;
    runtime.StepFrame();
    other.Finish(runtime, "", nullptr);
  }
  std::string error;
  ASSERT_TRUE(other.SaveRecent((dir_ / "other.pcrec").string(), &error)) << error;
  EXPECT_FALSE(Recording::Parse(*engine::ReadFile((dir_ / "other.pcrec").string()), "test", &error));
  EXPECT_NE(error.find("recorded by passchain 9.9.9; this is passchain test"), std::string::npos) << error;
}

TEST_F(RecordReplayTest, TheFileOnDiskIsPlayableWhileTheRunGoesOn) {
  // As a window keeps its rolling recording: rewritten as the run goes, so a crash leaves it.
  const std::string rolling = (dir_ / "recordings" / "last-run.pcrec").string();
  engine::RecorderOptions o;
  o.path = rolling;
  o.makeFolder = true;
  o.headerJson = R"({"format":1,"version":"test"})";
  o.writeEverySeconds = 0;
  engine::Recorder recorder(o);
  engine::RuntimeDesc desc;
  desc.backend = std::make_unique<ScriptedBackend>();
  engine::Runtime runtime(std::move(desc));
  engine::SceneObject::Create("Follower")->AddComponent<Follower>();
  std::optional<Recording> rec;
  // It is written on a thread of its own: look for it a while.
  for (int i = 0; i < 1000 && !(rec && !rec->hashes().empty()); ++i) {
    runtime.StepFrame();
    if (i < 130) continue;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (auto bytes = engine::ReadFile(rolling, nullptr, engine::rec::kMaxRecordingBytes))
      rec = Recording::Parse(std::move(*bytes), "test", nullptr);
  }
  ASSERT_TRUE(rec) << "no playable file at " << rolling;
  EXPECT_GE(rec->frameCount(), 1u);
  EXPECT_FALSE(rec->hashes().empty());
  // And the recent part on demand, elsewhere.
  std::string error;
  ASSERT_TRUE(recorder.SaveRecent((dir_ / "bundle.pcrec").string(), &error)) << error;
  auto saved = Recording::Parse(*engine::ReadFile((dir_ / "bundle.pcrec").string()), "test", &error);
  ASSERT_TRUE(saved) << error;
  EXPECT_EQ(saved->frameCount(), runtime.frame());
  EXPECT_EQ(engine::Recorder::RollingPath(dir_.string()), rolling);
}

// A window's clock: every frame a little different.
class WallClockBackend : public ScriptedBackend {
 public:
  double NextFrameSeconds() override { return 1.0 / 60 + 0.0001234567 * double(++n_ % 7); }

 private:
  int n_ = 0;
};

TEST_F(RecordReplayTest, AWindowsFrameTimesAreKeptInMicrosecondsAndReplayExactly) {
  const std::string path = (dir_ / "window.pcrec").string();
  std::vector<double> times;
  {
    engine::RecorderOptions o;
    o.path = path;
    o.headerJson = R"({"format":1,"version":"test"})";
    o.microsecondFrames = true;
    engine::Recorder recorder(o);
    engine::RuntimeDesc desc;
    desc.backend = std::make_unique<WallClockBackend>();
    engine::Runtime runtime(std::move(desc));
    engine::SceneObject::Create("Follower")->AddComponent<Follower>();
    for (int i = 0; i < kFrames; ++i) {
      runtime.StepFrame();
      times.push_back(runtime.unscaledTime());
    }
    ASSERT_TRUE(recorder.Finish(runtime, "", nullptr));
  }
  // The frames ran with the rounded times.
  EXPECT_EQ(times[0], std::round((1.0 / 60 + 0.0001234567) * 1e6) / 1e6);
  const std::string bytes = *engine::ReadFile(path);
  EXPECT_LT(bytes.size(), size_t(kFrames) * 12 + 1200) << "a frame costs more than a dozen bytes";
  auto rec = Recording::Parse(bytes, "test", nullptr);
  ASSERT_TRUE(rec);
  engine::Replay replay(std::move(*rec));
  engine::RuntimeDesc desc;
  desc.backend = std::make_unique<engine::ReplayBackend>(replay, std::make_unique<engine::HeadlessBackend>(), false, false);
  engine::Runtime runtime(std::move(desc));
  engine::SceneObject::Create("Follower")->AddComponent<Follower>();
  std::vector<double> replayed;
  while (!replay.finished(runtime.frame()) && !replay.diverged()) {
    runtime.StepFrame();
    replayed.push_back(runtime.unscaledTime());
  }
  EXPECT_EQ(replay.divergence(), "");
  EXPECT_EQ(replayed, times);
}

// Sends one GET on frame 3 and notes the frame its reply comes on and what it says.
class Asker : public engine::Component {
 public:
  std::string url;
  uint64_t doneAt = 0;
  std::string said;
  void Update() override {
    if (engine::Time::frame() == 3) {
      request = engine::WebRequest::Get(url);
      request->Send();
    }
    if (request && request->isDone() && !doneAt) {
      doneAt = engine::Time::frame();
      said = request->error();
    }
  }
  std::shared_ptr<engine::WebRequest> request;
};

TEST_F(RecordReplayTest, WebRepliesComeFromTheRecordingOnTheirFramesAndAnotherRequestDiverges) {
  // Nothing listens on port 1: the reply is a refusal, on the frame the network gave it.
  const std::string path = (dir_ / "web.pcrec").string();
  uint64_t recordedAt = 0;
  std::string recordedSaid;
  {
    engine::RecorderOptions o;
    o.path = path;
    o.headerJson = R"({"format":1,"version":"test"})";
    engine::Recorder recorder(o);
    engine::Runtime runtime;
    auto* asker = engine::SceneObject::Create("Asker")->AddComponent<Asker>();
    asker->url = "http://127.0.0.1:1/campaign";
    for (int i = 0; i < 300 && !asker->doneAt; ++i) {
      runtime.StepFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 5; ++i) runtime.StepFrame();
    ASSERT_NE(asker->doneAt, 0u);
    recordedAt = asker->doneAt;
    recordedSaid = asker->said;
    ASSERT_TRUE(recorder.Finish(runtime, "", nullptr));
  }
  for (const char* url : {"http://127.0.0.1:1/campaign", "http://127.0.0.1:1/another"}) {
    SCOPED_TRACE(url);
    auto rec = Recording::Parse(*engine::ReadFile(path), "test", nullptr);
    ASSERT_TRUE(rec);
    engine::Replay replay(std::move(*rec));
    engine::RuntimeDesc desc;
    desc.backend = std::make_unique<engine::ReplayBackend>(replay, std::make_unique<engine::HeadlessBackend>(), false, true);
    engine::Runtime runtime(std::move(desc));
    auto* asker = engine::SceneObject::Create("Asker")->AddComponent<Asker>();
    asker->url = url;
    while (!replay.finished(runtime.frame()) && !replay.diverged()) runtime.StepFrame();
    if (std::string(url).ends_with("campaign")) {
      EXPECT_EQ(replay.divergence(), "");
      EXPECT_EQ(asker->doneAt, recordedAt);
      EXPECT_EQ(asker->said, recordedSaid);
    } else {
      EXPECT_NE(replay.divergence().find("frame 3 "), std::string::npos) << replay.divergence();
      EXPECT_NE(replay.divergence().find("the recording has GET http://127.0.0.1:1/campaign"), std::string::npos)
          << replay.divergence();
    }
  }
}

TEST(RecordFormatTest, DataFolderNamesStayInsideTheFolder) {
  for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "a//b", "./a", "a/.", "a\\b", "a\nb"})
    EXPECT_FALSE(engine::rec::SafeRelativePath(bad)) << bad;
  for (const char* good : {"SavedGame.json", "house-ads/proj/video 1.mp4", "..a", "a..b/c"})
    EXPECT_TRUE(engine::rec::SafeRelativePath(good)) << good;
}

}  // namespace
