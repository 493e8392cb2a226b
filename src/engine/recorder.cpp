// The recorder: the run's outside input, frame by frame, and hashes of its state.
#include "engine/recorder.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/file_util.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "engine/record_format.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/web_request.hpp"

namespace fs = std::filesystem;

namespace engine {
namespace {
Recorder* g_active = nullptr;

// A click's object: "<scene>/<root>/<child>/...:<name>", by index, scenes in the runtime's order.
std::string ObjectPath(const SceneObject& object) {
  // Indices are gathered from the object upwards, then written back to front: child 2 of root 1 in
  // scene 0 collects 2, 1, 0 and gives "0/1/2:" plus the name.
  std::vector<size_t> indices;
  const SceneObject* o = &object;
  for (; o->parent(); o = o->parent()) {
    const SceneObject* p = o->parent();
    for (size_t i = 0; i < p->childCount(); ++i)
      if (p->child(i) == o) indices.push_back(i);
  }
  Runtime& rt = Runtime::Current();
  const std::vector<Scene*> scenes = rt.scenes();
  for (size_t s = 0; s < scenes.size(); ++s)
    for (size_t r = 0; r < scenes[s]->roots.size(); ++r)
      if (scenes[s]->roots[r].get() == o) {
        indices.push_back(r);
        indices.push_back(s);
      }
  std::string path;
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += std::to_string(*it);
  }
  return path + ":" + object.name();
}

// Feeds in the object and then its children, depth first, so order in the tree changes the result.
// The pose goes into transforms; name, active flag and child count go into scene, so a mismatch
// shows which side differs.
void HashObject(StateHash& h, const SceneObject& o) {
  const Transform& t = o.transform();
  float pose[10];
  std::memcpy(pose, &t.localPosition(), sizeof(float) * 3);
  std::memcpy(pose + 3, &t.localRotation(), sizeof(float) * 4);
  std::memcpy(pose + 7, &t.localScale(), sizeof(float) * 3);
  h.transforms = HashBytes(h.transforms, pose, sizeof pose);
  const std::string& name = o.name();
  h.scene = HashBytes(h.scene, name.data(), name.size());
  const uint8_t flags[2] = {uint8_t(o.activeSelf()), uint8_t(o.childCount() & 0xff)};
  h.scene = HashBytes(h.scene, flags, sizeof flags);
  for (size_t i = 0; i < o.childCount(); ++i) HashObject(h, *o.child(i));
}
}  // namespace

// FNV-1a: XOR in a byte, then multiply. The result can be passed back as h to go on, so hashing
// two pieces in turn equals hashing them joined.
uint64_t HashBytes(uint64_t h, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

StateHash ComputeStateHash(Runtime& runtime, const std::function<uint64_t()>& saveHash) {
  StateHash h;
  h.transforms = h.scene = 0xcbf29ce484222325ull;
  for (Scene* scene : runtime.scenes()) {
    h.scene = HashBytes(h.scene, scene->name.data(), scene->name.size());
    for (const auto& root : scene->roots) HashObject(h, *root);
  }
  h.save = saveHash ? saveHash() : 0;
  // Not a hash but the count of draws; after equal seeding, equal counts mean the generator is in
  // the same state.
  h.random = Random::Draws();
  return h;
}

// ---- Recorder ----

Recorder::Recorder(RecorderOptions options) : options_(std::move(options)) {
  // EndFrame takes the frame number modulo this, so zero must not get through.
  if (options_.hashEvery < 1) options_.hashEvery = 1;
  // head_ holds the magic, the header and the files, and body_ the frames. Keeping them apart puts
  // the files before the frames, as Parse demands, and lets Assemble count frames from where body_
  // starts.
  head_.append(rec::kMagic, sizeof rec::kMagic);
  Record(head_, rec::kHeader, options_.headerJson);
  lastWrite_ = std::chrono::steady_clock::now();
  g_active = this;
}

Recorder::~Recorder() {
  StopWriter();
  if (g_active == this) g_active = nullptr;
}

void Recorder::WriteInBackground() {
  // The file is assembled on the calling thread, since body_ goes on changing; the writer gets a
  // finished copy. If it is still busy, a newer copy replaces one that is waiting.
  std::string bytes = Assemble(summary_);
  {
    std::lock_guard<std::mutex> lock(writerMutex_);
    writerBytes_ = std::move(bytes);
  }
  writerWake_.notify_one();
  // One thread serves the later calls too. A notify sent before it exists is not lost, because
  // wait() tests the condition before sleeping.
  if (writer_.joinable()) return;
  writer_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(writerMutex_);
    for (;;) {
      writerWake_.wait(lock, [this] { return writerStop_ || !writerBytes_.empty(); });
      if (writerBytes_.empty()) return;  // stopped with nothing left to write
      const std::string file = std::move(writerBytes_);
      writerBytes_.clear();
      // The disk write runs unlocked, so a frame handing over new bytes does not wait for it.
      lock.unlock();
      std::error_code ec;
      const fs::path parent = fs::path(options_.path).parent_path();
      if (options_.makeFolder && !parent.empty()) fs::create_directories(parent, ec);
      std::string error;
      if (!WriteFileAtomic(options_.path, file, &error)) Log::Warning("Recording: " + error);
      lock.lock();
    }
  });
}

void Recorder::StopWriter() {
  {
    std::lock_guard<std::mutex> lock(writerMutex_);
    writerStop_ = true;
  }
  writerWake_.notify_one();
  // The writer returns only once writerBytes_ is empty, so bytes handed over before the stop still
  // get their write. After a join the thread is no longer joinable, so a second call does nothing.
  if (writer_.joinable()) writer_.join();
}

Recorder* Recorder::Active() { return g_active; }

std::string Recorder::RollingPath(const std::string& dataDir) {
  return (fs::path(dataDir) / "recordings" / "last-run.pcrec").string();
}

void Recorder::Record(std::string& out, uint8_t type, std::string_view payload) const {
  rec::AppendRecord(out, type, payload);
}

void Recorder::AddFile(const std::string& relativePath, std::string_view bytes) {
  std::string payload;
  rec::PutString(payload, relativePath);
  payload.append(bytes);
  Record(head_, rec::kFile, payload);
}

void Recorder::AddDataFolder(const std::string& dataDir, const std::vector<std::string>& skip) {
  std::error_code ec;
  const fs::path root(dataDir);
  size_t total = 0;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    const fs::path rel = it->path().lexically_relative(root);
    // skip is matched against the first path component, so "a" leaves out a file a or everything
    // under a folder a, but no such name deeper down.
    const std::string first = rel.begin() == rel.end() ? std::string() : rel.begin()->string();
    bool skipped = false;
    for (const auto& s : skip) skipped = skipped || first == s;
    std::error_code e2;
    if (skipped) {
      if (it->is_directory(e2)) it.disable_recursion_pending();
      continue;
    }
    // is_regular_file() follows links, so a link needs its own test.
    if (it->is_symlink(e2) || !it->is_regular_file(e2)) continue;
    if (!rec::SafeRelativePath(rel.generic_string())) {
      Log::Warning("Recording: " + rel.generic_string() + " in the data folder is left out (its name)");
      continue;
    }
    std::string why;
    auto bytes = ReadFile(it->path().string(), &why, rec::kMaxFileBytes);
    if (!bytes) {
      Log::Warning("Recording: a data-folder file is left out: " + why);
      continue;
    }
    if (total + bytes->size() > rec::kMaxFolderBytes) {
      Log::Warning("Recording: " + rel.generic_string() + " is left out: the data folder is over " +
                   std::to_string(rec::kMaxFolderBytes >> 20) + " MB");
      continue;
    }
    total += bytes->size();
    AddFile(rel.generic_string(), *bytes);
  }
}

void Recorder::Event(uint8_t type, std::string_view payload) {
  if (full_ || finished_) return;
  Record(frameEvents_, type, payload);
}

// A waiting run must be written before anything else goes into body_, or the records would stand
// out of frame order.
void Recorder::FlushRun() {
  if (run_ == 0) return;
  std::string p;
  rec::PutVarint(p, run_);
  Record(body_, rec::kRun, p);
  run_ = 0;
}

// Opens the frame; events noted before this call are cleared. frame must count 1, 2, 3 and so on,
// since Parse compares it with its own count at each hash. The caller should run the frame with
// the returned time, as that is what gets recorded: with microsecondFrames, 0.0166667 comes back
// as 0.016667.
double Recorder::BeginFrame(uint64_t frame, double realSeconds) {
  frame_ = frame;
  // A window's frame times vary from frame to frame: whole microseconds take a few bytes each.
  if (options_.microsecondFrames && realSeconds != delta_ && std::isfinite(realSeconds) && realSeconds >= 0 &&
      realSeconds < 3600)
    realSeconds = std::round(realSeconds * 1e6) / 1e6;
  frameDelta_ = realSeconds;
  frameEvents_.clear();
  return realSeconds;
}

void Recorder::EndPoll(Vec2 screenSize) {
  if (screenSize != size_) {
    size_ = screenSize;
    std::string p;
    rec::PutF32(p, screenSize.x);
    rec::PutF32(p, screenSize.y);
    Event(rec::kSize, p);
  }
  phase_ = Phase::None;
}

void Recorder::BeginInjected() {
  phase_ = Phase::Injected;
  drawsSeen_ = Random::Draws();
}

// Records the draws the bot took since drawsSeen_, so a replay can skip as many: 100 seen and 107
// now gives a skip of 7. It is called before each injected event is noted, which keeps draws and
// input in order.
void Recorder::NoteSkip() {
  const uint64_t draws = Random::Draws();
  if (draws != drawsSeen_) {
    std::string p;
    rec::PutVarint(p, draws - drawsSeen_);
    Event(rec::kSkip, p);
    drawsSeen_ = draws;
  }
}

void Recorder::EndInjected() {
  NoteSkip();
  phase_ = Phase::None;
}

static uint8_t ByPhase(uint8_t type, bool bot) { return bot ? uint8_t(type ^ rec::kByBot) : type; }

void Recorder::NotePointer(Vec2 p) {
  if (!capturing()) return;
  const bool bot = phase_ == Phase::Injected;
  if (bot) NoteSkip();
  std::string s;
  rec::PutF32(s, p.x);
  rec::PutF32(s, p.y);
  Event(ByPhase(rec::kPointer, bot), s);
}

void Recorder::NoteButton(int button, bool down) {
  if (!capturing()) return;
  const bool bot = phase_ == Phase::Injected;
  if (bot) NoteSkip();
  const char s[2] = {char(button), char(down)};
  Event(ByPhase(rec::kButton, bot), std::string_view(s, 2));
}

void Recorder::NoteKey(int key, bool down) {
  if (!capturing()) return;
  const bool bot = phase_ == Phase::Injected;
  if (bot) NoteSkip();
  std::string s;
  // Going through uint32_t keeps a negative key in 32 bits: -1 is written as 4294967295, which
  // DecodeEvent accepts. Widened directly it would be over the limit.
  rec::PutVarint(s, uint64_t(uint32_t(key)));
  s.push_back(char(down));
  Event(ByPhase(rec::kKey, bot), s);
}

void Recorder::NoteAxis(const std::string& name, float value) {
  if (!capturing()) return;
  const bool bot = phase_ == Phase::Injected;
  if (bot) NoteSkip();
  std::string s;
  rec::PutString(s, name);
  rec::PutF32(s, value);
  Event(ByPhase(rec::kAxis, bot), s);
}

void Recorder::NoteFocus(bool paused) {
  if (phase_ != Phase::Poll) return;
  Event(rec::kFocus, std::string(1, char(paused)));
}

void Recorder::BeginClick(const Button& button) {
  // Only the outermost click is recorded; one set off inside it just raises the depth.
  if (phase_ == Phase::Injected && clickDepth_ == 0) {
    NoteSkip();
    std::string s;
    rec::PutString(s, ObjectPath(button.gameObject()));
    Event(rec::kClick, s);
  }
  ++clickDepth_;
}

void Recorder::EndClick() {
  // Draws made during the click are not counted as the bot's: the mark moves past them and the
  // next kSkip leaves them out.
  if (clickDepth_ > 0 && --clickDepth_ == 0 && phase_ == Phase::Injected) drawsSeen_ = Random::Draws();
}

void Recorder::NoteWebSend(uint64_t seq, const std::string& method, const std::string& url) {
  std::string s;
  rec::PutVarint(s, seq);
  rec::PutString(s, method);
  rec::PutString(s, WebAddressForLog(url));
  Event(rec::kWebSend, s);
}

void Recorder::NoteWebReply(uint64_t seq, const WebRequest& r, bool atSend) {
  std::string s;
  rec::PutVarint(s, seq);
  s.push_back(char((atSend ? 1 : 0) | (r.isNetworkError() ? 2 : 0)));
  // A negative code is written as 0; cast as it is, it would become huge and be refused by
  // DecodeEvent.
  rec::PutVarint(s, uint64_t(std::max(0L, r.responseCode())));
  rec::PutString(s, r.error());
  rec::PutString(s, r.finalUrl());
  s.append(reinterpret_cast<const char*>(r.bytes().data()), r.bytes().size());
  Event(rec::kWebReply, s);
}

void Recorder::NoteOutcome(bool won) { Event(rec::kOutcome, std::string(1, char(won))); }

void Recorder::EndFrame(Runtime& runtime) {
  // The callback runs first, so events it notes still join this frame, and a Finish() it calls is
  // seen by the next test.
  if (onEndFrame) onEndFrame();
  if (finished_) return;
  if (!full_) {
    // A frame with no events and an unchanged time only raises run_, which ends up as one small
    // kRun record.
    if (frameEvents_.empty() && frameDelta_ == delta_) {
      ++run_;
    } else {
      FlushRun();
      const double q = std::round(frameDelta_ * 1e6);
      // The short form is used only if the reader's division gives back exactly frameDelta_;
      // otherwise a changed time goes into a kDelta as a full eight-byte double.
      if (frameDelta_ != delta_ && options_.microsecondFrames && q / 1e6 == frameDelta_) {
        // The frame with its time in microseconds.
        std::string p;
        rec::PutVarint(p, uint64_t(q));
        Record(body_, rec::kFrame, p);
        body_ += frameEvents_;
        delta_ = frameDelta_;
      } else {
        if (frameDelta_ != delta_) {
          std::string p;
          rec::PutF64(p, frameDelta_);
          Record(body_, rec::kDelta, p);
          delta_ = frameDelta_;
        }
        if (frameEvents_.empty()) {
          ++run_;
        } else {
          Record(body_, rec::kFrame, {});
          body_ += frameEvents_;
        }
      }
    }
    frameEvents_.clear();
    if (frame_ % uint64_t(options_.hashEvery) == 0) RecordHash(runtime);
    // Tested after a whole frame, so the body ends on a frame boundary and may go a little over
    // maxBytes.
    if (head_.size() + body_.size() > options_.maxBytes) {
      full_ = true;
      Log::Warning("Recording: " + std::to_string(options_.maxBytes >> 20) + " MB reached at frame " +
                   std::to_string(frame_) + "; the recording ends there");
    }
  }
  const auto now = std::chrono::steady_clock::now();
  if (!options_.path.empty() && now - lastWrite_ > std::chrono::duration<double>(options_.writeEverySeconds)) {
    lastWrite_ = now;
    WriteInBackground();
  }
}

void Recorder::RecordHash(Runtime& runtime) {
  // The pending run goes first, because Parse wants the hash's frame to equal the frames read so
  // far.
  FlushRun();
  const StateHash h = ComputeStateHash(runtime, saveHash);
  std::string p;
  rec::PutVarint(p, frame_);
  for (uint64_t v : {h.transforms, h.scene, h.save, h.random}) rec::PutU64(p, v);
  Record(body_, rec::kHash, p);
  lastHashed_ = frame_;
}

std::string Recorder::Assemble(const std::string& endSummary) const {
  std::string out = head_;
  out += body_;
  // The pending run goes into the copy only; run_ is kept, so recording can go on after a save.
  if (run_) {
    std::string p;
    rec::PutVarint(p, run_);
    Record(out, rec::kRun, p);
  }
  // The frames the recording holds: those up to the last one written.
  const uint64_t frames = rec::CountFrames(std::string_view(out).substr(head_.size()));
  std::string p;
  rec::PutVarint(p, frames);
  rec::PutString(p, endSummary);
  Record(out, rec::kEnd, p);
  return out;
}

bool Recorder::WriteTo(const std::string& path, std::string* error) const {
  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  if (options_.makeFolder && path == options_.path && !parent.empty()) fs::create_directories(parent, ec);
  return WriteFileAtomic(path, Assemble(summary_), error);
}

bool Recorder::SaveRecent(const std::string& path, std::string* error) { return WriteTo(path, error); }

bool Recorder::Finish(Runtime& runtime, const std::string& summary, std::string* error) {
  // Only the first call closes the recording; a later one just writes the file again. A full
  // recording gets no last hash, as its body stopped at an earlier frame.
  if (!finished_) {
    // The last frame's state, unless it was hashed already.
    if (!full_ && frame_ > 0 && lastHashed_ != frame_) RecordHash(runtime);
    FlushRun();
    summary_ = summary;
    finished_ = true;
  }
  if (options_.path.empty()) return true;
  StopWriter();  // its last file is older than this one
  return WriteTo(options_.path, error);
}

}  // namespace engine
