// The run's recorder: what a run needs to be played again exactly (see README, "Recording and
// replay"). A window keeps a rolling recording on disk, so a bug report costs nothing until it is
// asked for.
//
// The frame loop calls in at fixed points: BeginFrame after the frame count rises, the input
// writes the backend makes while it polls (and those of the one component whose input counts as
// outside input, the bot), application pauses, the web requests sent and the replies delivered,
// and EndFrame once the frame is over, where every N frames a hash of the game's state goes in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/math.hpp"

namespace engine {

class Runtime;
class Component;
class Button;
class WebRequest;

// The parts of the game's state a recording checks, each a 64-bit hash.
struct StateHash {
  uint64_t transforms = 0;  // every object's local position, rotation and scale
  uint64_t scene = 0;       // scene names, object names, activity and hierarchy
  uint64_t save = 0;        // the progress record in memory
  uint64_t random = 0;      // draws taken from the random generator since its seed
  bool operator==(const StateHash&) const = default;
};

// The state of runtime now; save is what saveHash answers (0 without one).
StateHash ComputeStateHash(Runtime& runtime, const std::function<uint64_t()>& saveHash);
// FNV-1a over bytes, continuing from h.
uint64_t HashBytes(uint64_t h, const void* data, size_t size);

namespace rec {
// The file: kMagic, then records: type (1 byte), payload length (LEB128), payload, CRC-32 of the
// three. Record types:
inline constexpr char kMagic[8] = {'P', 'C', 'R', 'E', 'C', '\r', '\n', 0x1a};
inline constexpr uint32_t kFormat = 1;
enum Type : uint8_t {
  kHeader = 'V',      // JSON: format, version, seed, options, hashEvery
  kFile = 'f',        // data-folder file: path (string), bytes (the rest)
  kDelta = 'D',       // frame time of the frames that follow: f64
  kRun = 'R',         // n frames (LEB128) without events
  kFrame = 'F',       // one frame, its time in microseconds (LEB128) when it has a new one; its events follow
  kPointer = 'p',     // x, y (f32); upper case: written by the bot
  kButton = 'b',      // button (u8), down (u8)
  kKey = 'k',         // key (LEB128), down (u8)
  kAxis = 'a',        // name (string), value (f32)
  kClick = 'c',       // by the bot: object path (string)
  kSkip = 's',        // by the bot: random draws taken (LEB128)
  kFocus = 'g',       // paused (u8)
  kSize = 'z',        // screen size w, h (f32)
  kWebSend = 'w',     // seq (LEB128), method, address (strings)
  kWebReply = 'r',    // seq, flags (u8: 1 at send, 2 network error), status (LEB128), error, final address, body
  kOutcome = 'o',     // the bot counted a level: won (u8)
  kHash = 'H',        // frame (LEB128), transforms, scene, save, random (u64 each)
  kEnd = 'E',         // frames (LEB128), the run's summary (string; may be empty)
};
inline constexpr uint8_t kByBot = 0x20;  // 'p' ^ kByBot == 'P'
}  // namespace rec

struct RecorderOptions {
  std::string path;        // where the recording goes
  std::string headerJson;  // what the run was started with (the caller's JSON object)
  int hashEvery = 60;      // frames between state hashes
  double writeEverySeconds = 10;  // wall seconds between rewrites of the file while the run goes on
  bool makeFolder = false;        // make the file's folder when it is missing (the rolling recording's)
  size_t maxBytes = size_t(64) << 20;  // the recording stops growing beyond this
  // Frame times rounded to whole microseconds (a window's, which vary): the run uses the rounded
  // time, so its replay is exact. Off, frame times are kept exactly (a headless fixed step).
  bool microsecondFrames = false;
};

class Recorder {
 public:
  explicit Recorder(RecorderOptions options);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // The recorder of the running game; nullptr when nothing is recorded.
  static Recorder* Active();

  // Writes the recording so far as one that --replay can play.
  bool SaveRecent(const std::string& path, std::string* error);

  // Where a windowed run keeps its rolling recording on disk, so that it outlives a crash.
  static std::string RollingPath(const std::string& dataDir);

  // Before the first frame: a file of the data folder as the run found it.
  void AddFile(const std::string& relativePath, std::string_view bytes);
  // Every regular file of dataDir (links, pipes and the folders named in skip left out), each of
  // at most maxFileBytes; the files left out are logged.
  void AddDataFolder(const std::string& dataDir, const std::vector<std::string>& skip);

  // The game's hash of its progress record; the game's note at each frame's end.
  std::function<uint64_t()> saveHash;
  std::function<void()> onEndFrame;
  // The component whose input writes in Update count as outside input (the bot).
  void SetInjector(const Component* c) { injector_ = c; }
  const Component* injector() const { return injector_; }

  // Frame loop hooks.
  // Answers the frame time the frame runs with (rounded, with microsecondFrames).
  double BeginFrame(uint64_t frame, double realSeconds);
  void EndFrame(Runtime& runtime);
  void BeginPoll() { phase_ = Phase::Poll; }
  void EndPoll(Vec2 screenSize);
  void BeginInjected();
  void EndInjected();
  bool capturing() const { return phase_ != Phase::None && clickDepth_ == 0; }
  // Input writes (only those made while capturing() count).
  void NotePointer(Vec2 p);
  void NoteButton(int button, bool down);
  void NoteKey(int key, bool down);
  void NoteAxis(const std::string& name, float value);
  void NoteFocus(bool paused);
  // A click by the bot: the scope spans the button's handlers, whose own effects replay by themselves.
  void BeginClick(const Button& button);
  void EndClick();
  // Web: each request sent gets the next seq; a reply is noted when its request is done.
  void NoteWebSend(uint64_t seq, const std::string& method, const std::string& url);
  void NoteWebReply(uint64_t seq, const WebRequest& request, bool atSend);
  void NoteOutcome(bool won);

  // Ends the recording: the last frame's hash, the end record with summary, the file written.
  bool Finish(Runtime& runtime, const std::string& summary, std::string* error);
  uint64_t frames() const { return frame_; }
  size_t bytes() const { return body_.size(); }

 private:
  enum class Phase { None, Poll, Injected };
  void Event(uint8_t type, std::string_view payload);
  void FlushRun();
  // Notes the state's hash for the frame just recorded.
  void RecordHash(Runtime& runtime);
  void Record(std::string& out, uint8_t type, std::string_view payload) const;
  std::string Assemble(const std::string& endSummary) const;
  void NoteSkip();
  bool WriteTo(const std::string& path, std::string* error) const;
  // The periodic rewrite: the file's bytes go to a writer thread, so the frame never waits on the disk.
  void WriteInBackground();
  void StopWriter();

  RecorderOptions options_;
  std::string head_;   // magic, header and files
  std::string body_;   // frames
  std::string frameEvents_;  // this frame's events, encoded
  double delta_ = -1;  // the delta of the last frame written
  double frameDelta_ = 0;
  uint64_t run_ = 0;   // frames like the last one not yet written
  uint64_t frame_ = 0;
  uint64_t lastHashed_ = 0;
  Phase phase_ = Phase::None;
  int clickDepth_ = 0;
  uint64_t drawsSeen_ = 0;  // random draws at the last event of the bot
  Vec2 size_{-1, -1};
  const Component* injector_ = nullptr;
  bool full_ = false;
  bool finished_ = false;
  std::string summary_;
  std::chrono::steady_clock::time_point lastWrite_{};
  std::thread writer_;
  std::mutex writerMutex_;
  std::condition_variable writerWake_;
  std::string writerBytes_;  // the next file to write; empty: none
  bool writerStop_ = false;
};

}  // namespace engine
