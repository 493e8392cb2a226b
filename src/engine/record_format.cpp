// Encoding and checked reading of recordings.
#include "engine/record_format.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "engine/recorder.hpp"

namespace engine::rec {

// Writes seven bits per byte, lowest group first, with the top bit set while more bytes follow.
// 300 becomes 0xAC 0x02: 300 & 0x7f is 0x2C, plus the top bit, then 300 >> 7 is 2. Zero still
// takes one byte.
void PutVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(char(uint8_t(v) | 0x80));
    v >>= 7;
  }
  out.push_back(char(v));
}

void PutF32(std::string& out, float v) {
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}

void PutF64(std::string& out, double v) {
  char b[8];
  std::memcpy(b, &v, 8);
  out.append(b, 8);
}

void PutU64(std::string& out, uint64_t v) {
  char b[8];
  std::memcpy(b, &v, 8);
  out.append(b, 8);
}

void PutString(std::string& out, std::string_view s) {
  PutVarint(out, s.size());
  out.append(s);
}

// The reflected CRC-32 with polynomial 0xEDB88320, one table lookup per byte. The inversion on
// entry undoes the one on exit, so a result passed in as crc carries on over the next piece of
// data.
uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (char ch : bytes) crc = table[(crc ^ uint8_t(ch)) & 0xff] ^ (crc >> 8);
  return ~crc;
}

// A record is its type, the payload length as a varint, the payload, then four bytes of CRC. The
// sum covers the type and length too, so NextRecord also notices damage there.
void AppendRecord(std::string& out, uint8_t type, std::string_view payload) {
  const size_t start = out.size();
  out.push_back(char(type));
  PutVarint(out, payload.size());
  out.append(payload);
  const uint32_t crc = Crc32(std::string_view(out).substr(start));
  char b[4];
  std::memcpy(b, &crc, 4);
  out.append(b, 4);
}

bool SafeRelativePath(std::string_view path) {
  if (path.empty() || path.size() > 512 || path.front() == '/') return false;
  size_t start = 0;
  // The bound is <= so that a trailing slash is seen: for "a/" the second round starts at 2, finds
  // an empty part and refuses the path.
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char ch : part) {
      const auto c = static_cast<unsigned char>(ch);
      // Bytes from 0x80 up pass, so UTF-8 names are accepted; the unsigned cast keeps them from
      // comparing as negative. The backslash is refused because Windows takes it as a separator.
      if (c < 0x20 || c == 0x7f || c == '\\') return false;
    }
    start = end + 1;
  }
  return true;
}

// ---- Cursor ----

bool Cursor::Varint(uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (pos_ >= s_.size()) return false;
    const uint8_t b = uint8_t(s_[pos_++]);
    v |= uint64_t(b & 0x7f) << shift;
    // The tenth byte arrives at shift 63, where only one bit of a uint64_t is left, so it may be 0
    // or 1; anything larger would overflow and fails.
    if (!(b & 0x80)) return shift < 63 || b <= 1;
  }
  return false;
}

bool Cursor::U8(uint8_t& v) {
  if (pos_ >= s_.size()) return false;
  v = uint8_t(s_[pos_++]);
  return true;
}

bool Cursor::F32(float& v) {
  if (s_.size() - pos_ < 4) return false;
  std::memcpy(&v, s_.data() + pos_, 4);
  pos_ += 4;
  return true;
}

bool Cursor::F64(double& v) {
  if (s_.size() - pos_ < 8) return false;
  std::memcpy(&v, s_.data() + pos_, 8);
  pos_ += 8;
  return true;
}

bool Cursor::U64(uint64_t& v) {
  if (s_.size() - pos_ < 8) return false;
  std::memcpy(&v, s_.data() + pos_, 8);
  pos_ += 8;
  return true;
}

bool Cursor::String(std::string_view& v) {
  uint64_t n = 0;
  // Comparing n with what is left, not pos_ + n with the size, keeps a huge length from
  // overflowing.
  if (!Varint(n) || n > s_.size() - pos_) return false;
  v = s_.substr(pos_, size_t(n));
  pos_ += size_t(n);
  return true;
}

// ---- events ----

bool DecodeEvent(uint8_t type, std::string_view payload, RecEvent& e) {
  e = RecEvent{};
  e.type = type;
  Cursor c(payload);
  // Input from the bot carries its type XORed with kByBot. Undoing that gives the plain type to
  // switch on, while the listed record types are left as they are. e.type keeps the stored form.
  const uint8_t base = (type >= 'A' && type <= 'Z' && type != kDelta && type != kRun && type != kFrame &&
                        type != kHash && type != kEnd && type != kHeader)
                           ? uint8_t(type ^ kByBot)
                           : type;
  bool ok = false;
  switch (base) {
    case kPointer:
    case kSize:
      // AtEnd() refuses trailing bytes, and a NaN or infinite coordinate makes the whole event
      // fail.
      ok = c.F32(e.x) && c.F32(e.y) && c.AtEnd() && std::isfinite(e.x) && std::isfinite(e.y);
      break;
    case kButton: {
      uint8_t b = 0;
      ok = c.U8(b) && c.U8(e.flag) && c.AtEnd() && b < 3;
      e.n = b;
      break;
    }
    case kKey:
      ok = c.Varint(e.n) && c.U8(e.flag) && c.AtEnd() && e.n <= 0xffffffffu;
      break;
    case kAxis:
      ok = c.String(e.a) && c.F32(e.x) && c.AtEnd() && std::isfinite(e.x) && e.a.size() <= 64;
      break;
    case kClick:
      // The base == type test refuses a kByBot form of this event; clicks are recorded without
      // that mark.
      ok = base == type && c.String(e.a) && c.AtEnd() && e.a.size() <= 4096;
      break;
    case kSkip:
      ok = base == type && c.Varint(e.n) && c.AtEnd() && e.n <= 1'000'000;
      break;
    case kFocus:
    case kOutcome:
      ok = base == type && c.U8(e.flag) && c.AtEnd();
      break;
    case kWebSend:
      ok = base == type && c.Varint(e.n) && c.String(e.a) && c.String(e.b) && c.AtEnd();
      break;
    case kWebReply:
      ok = base == type;
      break;
    default:
      return false;
  }
  // The reply is read by a second cursor. The body has no length of its own, being whatever
  // follows the final address, so there is no AtEnd() test.
  if (ok && base == kWebReply) {
    // seq, flags, status, error, final address, body
    Cursor r(payload);
    uint64_t status = 0;
    ok = r.Varint(e.n) && r.U8(e.flag) && r.Varint(status) && status < 1000 && r.String(e.a) && r.String(e.b);
    if (ok) {
      e.x = float(status);
      e.body = r.Rest();
    }
  }
  return ok;
}

// ---- reading ----

namespace {
struct RawRecord {
  uint8_t type;
  std::string_view payload;
  size_t offset;  // of the payload in the file
};

// The next record at pos, checked; an error names the byte where it went wrong.
bool NextRecord(std::string_view file, size_t& pos, RawRecord& out, std::string* error) {
  const size_t start = pos;
  Cursor c(file.substr(pos));
  uint8_t type = 0;
  uint64_t len = 0;
  if (!c.U8(type) || !c.Varint(len)) {
    *error = "cut off at byte " + std::to_string(start) + " (a record's header)";
    return false;
  }
  // Header bytes: type plus the length's LEB128.
  size_t headerBytes = 1;
  // The header's size is worked out from the shortest encoding of len: 300 takes two bytes, so
  // headerBytes ends at 3.
  for (uint64_t v = len; ; v >>= 7) {
    ++headerBytes;
    if (v < 0x80) break;
  }
  // The header was just read, so the first subtraction cannot wrap; len is tested before it is
  // subtracted, so the second cannot either. The last 4 is the size of the CRC.
  if (len > file.size() - start - headerBytes || file.size() - start - headerBytes - len < 4) {
    *error = "cut off at byte " + std::to_string(start) + " (a record of " + std::to_string(len) +
             " bytes runs past the end of the file)";
    return false;
  }
  const std::string_view whole = file.substr(start, headerBytes + size_t(len));
  uint32_t crc = 0;
  std::memcpy(&crc, file.data() + start + whole.size(), 4);
  if (Crc32(whole) != crc) {
    *error = "damaged at byte " + std::to_string(start) + " (the check sum of a record does not match)";
    return false;
  }
  out.type = type;
  out.offset = start + headerBytes;
  out.payload = file.substr(out.offset, size_t(len));
  pos = start + whole.size() + 4;
  return true;
}
}  // namespace

uint64_t CountFrames(std::string_view records) {
  uint64_t frames = 0;
  size_t pos = 0;
  std::string error;
  RawRecord r;
  while (pos < records.size() && NextRecord(records, pos, r, &error)) {
    // A frame with events has its own kFrame record, and a quiet stretch is one kRun holding a
    // count: a kRun of 5 and then a kFrame make 6.
    if (r.type == kFrame) ++frames;
    if (r.type == kRun) {
      uint64_t n = 0;
      Cursor c(r.payload);
      if (c.Varint(n)) frames += n;
    }
  }
  return frames;
}

std::optional<Recording> Recording::Parse(std::string bytes, const std::string& version, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  auto fail = [&](std::string why) {
    *error = std::move(why);
    return std::nullopt;
  };
  if (bytes.size() > kMaxRecordingBytes)
    return fail("the file is larger than " + std::to_string(kMaxRecordingBytes >> 20) + " MB");
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return fail("it is not a Pass Chain recording (its first bytes are not a recording's)");
  Recording rec;
  // The bytes sit behind a shared_ptr so that they stay at one address when the Recording is moved
  // or copied; otherwise the views in header_, files_ and summary_ could be left dangling.
  rec.bytes_ = std::make_shared<const std::string>(std::move(bytes));
  const std::string_view file(*rec.bytes_);
  size_t pos = sizeof kMagic;
  RawRecord r;
  std::string why;
  if (!NextRecord(file, pos, r, &why)) return fail("the header is " + why);
  if (r.type != kHeader) return fail("the header is missing");
  {
    const nlohmann::json h = nlohmann::json::parse(r.payload, nullptr, false);
    if (!h.is_object() || !h.contains("format") || !h["format"].is_number_unsigned())
      return fail("the header is not a recording's header");
    const uint64_t format = h["format"].get<uint64_t>();
    if (format != kFormat)
      return fail("it is of recording format " + std::to_string(format) + "; this build reads format " +
                  std::to_string(kFormat));
    if (!h.contains("version") || !h["version"].is_string() ||
        (!version.empty() && h["version"].get<std::string>() != version))
      return fail("it was recorded by passchain " +
                  (h.contains("version") && h["version"].is_string() ? h["version"].get<std::string>() : "(unknown)") +
                  "; this is passchain " + version + ", and a replay needs the same build");
    rec.header_ = r.payload;
  }
  // inFrame is true from a kFrame until a delta, run or hash record, and events are taken only
  // while it holds. frames counts those read so far, which makes it also the number of the latest
  // frame, from 1.
  bool inFrame = false, ended = false;
  uint64_t frames = 0, skipped = 0;
  while (pos < file.size()) {
    if (ended) return fail("damaged: there is more after its end record (byte " + std::to_string(pos) + ")");
    if (!NextRecord(file, pos, r, &why)) return fail(why);
    Cursor c(r.payload);
    auto bad = [&](const char* what) {
      return fail(std::string("damaged at byte ") + std::to_string(r.offset) + " (" + what + ")");
    };
    switch (r.type) {
      case kFile: {
        std::string_view path;
        if (frames > 0 || inFrame || !c.String(path)) return bad("a data-folder file out of place");
        if (!SafeRelativePath(path)) return bad("a data-folder file with a name that is not a plain relative path");
        if (rec.files_.size() >= kMaxFiles) return bad("too many data-folder files");
        rec.files_.push_back({path, c.Rest()});
        break;
      }
      case kDelta: {
        double d = 0;
        if (!c.F64(d) || !c.AtEnd() || !(d >= 0) || d > 3600) return bad("a frame time");
        // The time holds from the next frame until another change: read after 10 frames, it starts
        // at frame 11.
        rec.deltas_.push_back({frames + 1, d});
        inFrame = false;
        break;
      }
      case kRun: {
        uint64_t n = 0;
        // frames is at most kMaxFrames, so the subtraction cannot wrap and frames + n cannot
        // overflow.
        if (!c.Varint(n) || !c.AtEnd() || n == 0 || n > kMaxFrames - frames) return bad("a run of frames");
        if (rec.deltas_.empty()) return bad("frames before their frame time");
        frames += n;
        inFrame = false;
        break;
      }
      case kFrame:
        if (frames >= kMaxFrames) return bad("a frame");
        if (!c.AtEnd()) {
          uint64_t us = 0;
          if (!c.Varint(us) || !c.AtEnd() || us > 3'600'000'000ull) return bad("a frame's time");
          // A kFrame payload, when present, is the frame's time in microseconds: 16667 gives
          // 0.016667 s. Recorder::EndFrame checks this same division, so the replay gets the exact
          // double.
          rec.deltas_.push_back({frames + 1, double(us) / 1e6});
        }
        if (rec.deltas_.empty()) return bad("frames before their frame time");
        ++frames;
        rec.frames_.push_back({frames, uint32_t(rec.events_.size()), 0});
        inFrame = true;
        break;
      case kHash: {
        Hash h{};
        // A hash belongs to the latest frame read, and one frame has at most one.
        if (!c.Varint(h.frame) || !c.U64(h.transforms) || !c.U64(h.scene) || !c.U64(h.save) || !c.U64(h.random) ||
            !c.AtEnd() || h.frame != frames || (!rec.hashes_.empty() && rec.hashes_.back().frame >= h.frame))
          return bad("a state hash");
        rec.hashes_.push_back(h);
        inFrame = false;
        break;
      }
      case kEnd: {
        uint64_t n = 0;
        std::string_view summary;
        if (!c.Varint(n) || !c.String(summary) || !c.AtEnd()) return bad("the end record");
        if (n != frames) return bad("the end record counts other frames than the file holds");
        rec.summary_ = summary;
        ended = true;
        break;
      }
      default: {
        RecEvent e;
        if (!inFrame) return bad("an event outside a frame");
        // The event is decoded here just as a check; only its place is kept, and Recording::Decode
        // reads it again later.
        if (!DecodeEvent(r.type, r.payload, e)) return bad("an event that cannot be read");
        // skipped adds up over the whole file. DecodeEvent caps each event at 1,000,000, so the
        // sum passes the limit long before it could overflow.
        if (r.type == kSkip && (skipped += e.n) > kMaxSkippedDraws) return bad("more random draws than a run takes");
        if (rec.events_.size() >= 0xffffffffu) return bad("too many events");
        // Offsets fit in 32 bits because Parse refuses files over 128 MB.
        rec.events_.push_back({uint32_t(r.offset), uint32_t(r.payload.size()), r.type});
        ++rec.frames_.back().count;
        break;
      }
    }
  }
  if (!ended) return fail("it is cut off: its end record is missing (it holds " + std::to_string(frames) + " frames)");
  rec.frameCount_ = frames;
  return rec;
}

}  // namespace engine::rec
