// The recording file's encoding (see recorder.hpp for the records) and its reader. A recording is
// outside input: the reader checks every record before anything plays, bounds what it keeps in
// memory by the file's size, and says what is wrong with a file it refuses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::rec {

inline constexpr size_t kMaxRecordingBytes = size_t(128) << 20;  // larger files are refused
inline constexpr size_t kMaxFileBytes = size_t(16) << 20;         // one data-folder file
inline constexpr size_t kMaxFolderBytes = size_t(64) << 20;       // all of them
inline constexpr uint64_t kMaxFrames = 20'000'000;                // about 90 hours at 60 frames a second
inline constexpr uint64_t kMaxSkippedDraws = 100'000'000;  // random draws a replay takes for the bot, in all
inline constexpr size_t kMaxFiles = 4096;

void PutVarint(std::string& out, uint64_t v);
void PutF32(std::string& out, float v);
void PutF64(std::string& out, double v);
void PutU64(std::string& out, uint64_t v);
void PutString(std::string& out, std::string_view s);
void AppendRecord(std::string& out, uint8_t type, std::string_view payload);
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);
// Frames in a stream of records that holds no header (runs and frames); 0 if it cannot be read.
uint64_t CountFrames(std::string_view records);
// A relative path of plain names: no "..", no leading '/', no empty or odd component.
bool SafeRelativePath(std::string_view path);

// Reads a payload; every read fails (and stays failed) past the end.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  bool Varint(uint64_t& v);
  bool U8(uint8_t& v);
  bool F32(float& v);
  bool F64(double& v);
  bool U64(uint64_t& v);
  bool String(std::string_view& v);
  std::string_view Rest() {
    std::string_view r = s_.substr(pos_);
    pos_ = s_.size();
    return r;
  }
  bool AtEnd() const { return pos_ == s_.size(); }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

// One event of a frame, decoded.
struct RecEvent {
  uint8_t type = 0;
  float x = 0, y = 0;    // pointer, size; axis value in x
  uint64_t n = 0;        // key, button, skip count, seq, status
  uint8_t flag = 0;      // down, paused, won, reply flags
  std::string_view a, b, c;  // axis name / click path / method, address / error, final address
  std::string_view body;     // reply body
};
bool DecodeEvent(uint8_t type, std::string_view payload, RecEvent& out);

// A whole recording, checked.
class Recording {
 public:
  // Reads bytes as a recording of format kFormat made by build `version`; nothing, with *error
  // saying why, when it is damaged, cut off, of another format or version, or beyond the limits.
  // An empty version takes a recording of any build (for tools that only read it).
  static std::optional<Recording> Parse(std::string bytes, const std::string& version, std::string* error);

  struct File {
    std::string_view path, bytes;
  };
  struct EventRef {
    uint32_t offset, size;  // the payload in bytes()
    uint8_t type;
  };
  struct FrameEvents {
    uint64_t frame;
    uint32_t first, count;  // in events()
  };
  struct DeltaChange {
    uint64_t fromFrame;
    double delta;
  };
  struct Hash {
    uint64_t frame;
    uint64_t transforms, scene, save, random;
  };

  const std::string& bytes() const { return *bytes_; }
  std::string_view headerJson() const { return header_; }
  const std::vector<File>& files() const { return files_; }
  const std::vector<EventRef>& events() const { return events_; }
  const std::vector<FrameEvents>& frames() const { return frames_; }
  const std::vector<DeltaChange>& deltas() const { return deltas_; }
  const std::vector<Hash>& hashes() const { return hashes_; }
  uint64_t frameCount() const { return frameCount_; }
  std::string_view summary() const { return summary_; }
  bool Decode(const EventRef& e, RecEvent& out) const {
    return DecodeEvent(e.type, std::string_view(*bytes_).substr(e.offset, e.size), out);
  }

 private:
  std::shared_ptr<const std::string> bytes_;  // the views below point into it
  std::string_view header_;
  std::vector<File> files_;
  std::vector<EventRef> events_;
  std::vector<FrameEvents> frames_;
  std::vector<DeltaChange> deltas_;
  std::vector<Hash> hashes_;
  uint64_t frameCount_ = 0;
  std::string_view summary_;
};

}  // namespace engine::rec
