// Cache paths checked part by part with lstat, and picture headers read before decoding.
#include "crosspromo/creative_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "engine/file_util.hpp"
#include "engine/texture.hpp"
#include "engine/web_request.hpp"

namespace creative_cache {
namespace {

// Maps links such as "42/ads/a.png" to files below a root folder and vets the bytes found there.
// Inspect and MakeFolders walk a link part by part but do not refuse "..", so a link has to pass
// IsSafeFileLink first. ReadEntry opens a file only after Inspect reports one. DecodePicture runs
// from cheap to costly: header size, side limit, DataFitsHeader, then the engine's decoder.
// Failures show in the return value, and the optional why string receives the explanation.
constexpr size_t kMaxLinkBytes = 1024;
constexpr size_t kMaxNameBytes = 255;

std::vector<std::string_view> Split(std::string_view link) { return SplitAt(link, '/'); }

// Callers may pass a null why when they need no explanation; an earlier text is replaced, not
// extended.
void Say(std::string* why, const std::string& text) {
  if (why) *why = text;
}

// Gives the end of a sentence that starts with the path. The link case can only appear because
// callers fill st with lstat, which does not follow links.
std::string KindOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (S_ISREG(st.st_mode)) return "is a file";
  return "is not a regular file or folder";
}

// Reads four bytes, highest first: 00 00 01 2C gives 300. The uint8_t casts stop a signed char
// such as 0x89 from spreading its sign bit over the result. There is no bounds check, so callers
// must make sure that at + 4 lies within b.
uint32_t Big32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint32_t(uint8_t(b[at + 3]));
}

uint32_t Big16(std::string_view b, size_t at) { return uint32_t(uint8_t(b[at])) << 8 | uint32_t(uint8_t(b[at + 1])); }

std::optional<std::pair<int, int>> JpegSize(std::string_view b) {
  // Starts behind the two-byte FF D8 that the caller has already matched.
  size_t i = 2;
  while (i + 4 <= b.size()) {
    if (uint8_t(b[i]) != 0xFF) return std::nullopt;
    const uint8_t marker = uint8_t(b[i + 1]);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
      i += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before any frame header
    const uint32_t length = Big16(b, i + 2);
    if (length < 2) return std::nullopt;
    // C4, C8 and CC lie inside the frame range but are not frame headers; C4, for example, carries
    // Huffman tables.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // A length of 7 covers the length field itself (2), the sample precision (1), the height (2)
      // and the width (2). Height comes first in the file, so the pair is built from offset 7 and
      // then offset 5 to give width, height.
      if (i + 9 > b.size() || length < 7) return std::nullopt;
      return std::pair<int, int>{int(Big16(b, i + 7)), int(Big16(b, i + 5))};
    }
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 16 puts
    // the next marker at 20.
    i += 2 + length;
  }
  return std::nullopt;
}

// Bytes of unfiltered picture data a PNG of this header needs: one filter byte and the packed
// pixels per row, over the seven passes of an interlaced picture.
std::optional<uint64_t> PngRawBytes(std::string_view b) {
  // Reads up to byte 28, so the caller must supply at least 29 bytes. DecodePicture has limited
  // both sides before it gets here.
  const uint64_t w = Big32(b, 16), h = Big32(b, 20);
  const unsigned depth = uint8_t(b[24]), colour = uint8_t(b[25]), interlace = uint8_t(b[28]);
  unsigned channels = 0;
  switch (colour) {
    case 0: case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return std::nullopt;
  }
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return std::nullopt;
  const uint64_t bits = uint64_t(channels) * depth;
  // Each row is rounded up to whole bytes after its filter byte. At 32 bits per pixel a 10 x 10
  // picture needs 10 * (1 + 40) = 410 bytes; at 1 bit a row of 10 pixels takes 1 + 2 = 3. An empty
  // pass has no rows and so no filter bytes.
  auto rows = [&](uint64_t pw, uint64_t ph) { return pw == 0 || ph == 0 ? 0 : ph * (1 + (pw * bits + 7) / 8); };
  if (interlace == 0) return rows(w, h);
  // Each pass lists its first column, first row, column step and row step.
  static constexpr unsigned kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  uint64_t total = 0;
  for (const auto& p : kPass) {
    // Rounds up the number of columns the pass touches. In the second pass a width of 5 gives (5 -
    // 4 + 7) / 8 = 1, while a width of 4 gives 0; the test also keeps the unsigned subtraction
    // from wrapping.
    const uint64_t pw = w > p[0] ? (w - p[0] + p[2] - 1) / p[2] : 0;
    const uint64_t ph = h > p[1] ? (h - p[1] + p[3] - 1) / p[3] : 0;
    total += rows(pw, ph);
  }
  return total;
}

// Inflates the IDAT chunks of a PNG into a scratch buffer, stopping as soon as they give more
// than the header needs.
bool PngFits(std::string_view b, std::string* why) {
  const auto need = PngRawBytes(b);
  if (!need) return true;  // the decoder refuses such a header itself
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    Say(why, "cannot unpack the picture data");
    return false;
  }
  // The unpacked bytes are only counted, so each round overwrites the same buffer and memory use
  // stays fixed however much the data expands.
  static thread_local unsigned char scratch[64 * 1024];
  uint64_t produced = 0;
  bool ended = false, fits = true;
  // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte checksum, hence the 12 bytes beyond the data.
  for (size_t at = 8; at + 12 <= b.size() && !ended && fits;) {
    const uint32_t length = Big32(b, at);
    const std::string_view type = b.substr(at + 4, 4);
    if (length > b.size() - at - 12) break;  // a cut chunk: the decoder reports it
    if (type == "IEND") break;
    if (type == "IDAT") {
      // The IDAT chunks together form one zlib stream, so z keeps its state from chunk to chunk
      // and only its input moves on.
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data() + at + 8));
      z.avail_in = length;
      while (z.avail_in > 0 && !ended) {
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        const int r = inflate(&z, Z_NO_FLUSH);
        produced += sizeof scratch - z.avail_out;
        // Tested before the inflate result, so output counts even when the same call ends the
        // stream or fails. Data that yields less than needed still passes.
        if (produced > *need) {
          fits = false;
          break;
        }
        if (r == Z_STREAM_END) ended = true;
        else if (r != Z_OK) break;  // broken data: the decoder reports it
      }
      // Input left over without a stream end means inflate gave up, so later chunks are not tried.
      // The loop is left by break, never by return, so that inflateEnd still runs.
      if (!fits || (z.avail_in > 0 && !ended)) break;
    }
    at += 12 + size_t(length);
  }
  inflateEnd(&z);
  if (!fits)
    Say(why, "its picture data unpacks to more than the " + std::to_string(*need) + " bytes its size needs");
  return fits;
}

// Counts the start-of-scan markers of a JPEG. In the coded data a 0xFF byte is followed by 0 or
// a restart marker, so every 0xFF 0xDA is a scan (or lies inside a segment: counted too).
bool JpegFits(std::string_view b, std::string* why) {
  int scans = 0;
  // The search resumes one byte further on, not two, so in FF FF DA the second FF is still seen as
  // the start of a marker.
  for (size_t at = b.find('\xFF'); at != std::string_view::npos && at + 1 < b.size(); at = b.find('\xFF', at + 1)) {
    if (uint8_t(b[at + 1]) == 0xDA && ++scans > kMaxJpegScans) {
      Say(why, "it has more than " + std::to_string(kMaxJpegScans) + " scans");
      return false;
    }
  }
  return true;
}

// substr shortens the range when b is smaller than the prefix, so short input compares unequal
// instead of throwing.
bool StartsWith(std::string_view b, std::string_view prefix) { return b.substr(0, prefix.size()) == prefix; }

}  // namespace

bool IsSafeFileLink(std::string_view link, int32_t project) {
  if (link.empty() || link.size() > kMaxLinkBytes || link.front() == '/') return false;
  for (char ch : link) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  const std::vector<std::string_view> parts = Split(link);
  // The first part must be the project number exactly as to_string writes it: for project 42,
  // "42/a.png" passes, but "042/a.png" and a bare "42" do not.
  if (parts.size() < 2 || parts.front() != std::to_string(project)) return false;
  // Empty parts come from doubled or trailing slashes, as in "42//a.png" or "42/ads/".
  for (std::string_view part : parts)
    if (part.empty() || part == "." || part == ".." || part.size() > kMaxNameBytes) return false;
  return parts.back().size() <= kMaxFileNameBytes;
}

// True only for a real folder holding a regular marker file. A symbolic link in either place
// fails, because lstat reports the link itself.
bool MadeByCache(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const std::string marker = folder + "/" + kMarkerName;
  return ::lstat(marker.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

EntryState Inspect(const std::string& root, std::string_view link, std::string* why) {
  const std::vector<std::string_view> parts = Split(link);
  std::string path = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    path += '/';
    path += parts[i];
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      // A missing folder on the way counts as Missing just like a missing file, and why is left
      // alone; ReadEntry adds its own text.
      if (errno == ENOENT) return EntryState::Missing;
      Say(why, path + ": " + std::strerror(errno));
      return EntryState::Unsafe;
    }
    const bool last = i + 1 == parts.size();
    // Every part before the last must be a folder and the last a regular file, so a symbolic link
    // at any level gives Unsafe.
    if (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) {
      Say(why, path + " " + KindOf(st));
      return EntryState::Unsafe;
    }
  }
  return EntryState::File;
}

bool MakeFolders(const std::string& root, std::string_view link, std::string* why) {
  const std::vector<std::string_view> parts = Split(link);
  std::string path = root;
  // Stops before the last part, which is the file name.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    path += '/';
    path += parts[i];
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      const bool created = errno == ENOENT && ::mkdir(path.c_str(), 0755) == 0;
      // EEXIST means something appeared between lstat and mkdir. That is accepted here, and the
      // second lstat below then checks what it is.
      if (!created && errno != EEXIST) {
        Say(why, "cannot create the folder " + path + ": " + std::strerror(errno));
        return false;
      }
      // Only a project folder created by this very call gets the marker. One that already existed
      // stays unmarked, so MadeByCache does not claim it.
      if (created && i == 0) {
        // The project folder is the cache's own: the clean-up may delete it later.
        static constexpr std::string_view kNote =
            "Pass Chain keeps a promoted game's house ads in this folder and deletes it when the game is no "
            "longer promoted.\n";
        const std::string marker = path + "/" + kMarkerName;
        const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && ::write(fd, kNote.data(), kNote.size()) == ssize_t(kNote.size());
        if (fd >= 0) ::close(fd);
        if (!written) {
          Say(why, "cannot mark the folder " + path + " as the cache's: " + std::strerror(errno));
          return false;
        }
      }
      if (::lstat(path.c_str(), &st) != 0) {
        Say(why, path + ": " + std::strerror(errno));
        return false;
      }
    }
    if (!S_ISDIR(st.st_mode)) {
      Say(why, path + " " + KindOf(st));
      return false;
    }
  }
  return true;
}

std::optional<std::string> ReadEntry(const std::string& root, std::string_view link, size_t maxBytes,
                                     std::string* why) {
  const std::string path = root + "/" + std::string(link);
  switch (Inspect(root, link, why)) {
    case EntryState::Missing: Say(why, path + " is missing"); return std::nullopt;
    // Inspect has already written the reason.
    case EntryState::Unsafe: return std::nullopt;
    case EntryState::File: break;
  }
  std::string error;
  std::optional<std::string> bytes = engine::ReadFile(path, &error, maxBytes);
  if (!bytes) Say(why, error);
  return bytes;
}

std::optional<std::pair<int, int>> PictureSize(std::string_view bytes) {
  static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
  if (bytes.size() >= 24 && bytes.substr(0, 8) == kPng) {
    if (bytes.substr(12, 4) != "IHDR") return std::nullopt;
    const uint32_t w = Big32(bytes, 16), h = Big32(bytes, 20);
    // Sides beyond the int range are reported as INT32_MAX, since a plain cast could turn them
    // negative.
    if (w > uint32_t(INT32_MAX) || h > uint32_t(INT32_MAX)) return std::pair<int, int>{INT32_MAX, INT32_MAX};
    return std::pair<int, int>{int(w), int(h)};
  }
  if (bytes.size() >= 4 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8) return JpegSize(bytes);
  return std::nullopt;
}

bool DataFitsHeader(std::string_view bytes, std::string* why) {
  if (bytes.size() >= 29 && StartsWith(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8))) return PngFits(bytes, why);
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8) return JpegFits(bytes, why);
  // Other formats, and a PNG too short for a full header, have nothing to compare and pass on.
  return true;
}

bool LooksLikeCreative(int32_t adType, std::string_view b, std::string* why) {
  // Type 4 is the video case; all other types must be pictures. Only leading bytes are examined,
  // so a pass does not mean the file decodes.
  if (adType != 4) {
    if (PictureSize(b)) return true;
    Say(why, "it is not a PNG or JPEG picture");
    return false;
  }
  // ISO media (MP4, QuickTime): a box size, then a box type of the file's start.
  if (b.size() >= 12) {
    const std::string_view box = b.substr(4, 4);
    if (box == "ftyp" || box == "moov" || box == "mdat" || box == "free" || box == "wide" || box == "skip")
      return true;
  }
  if (StartsWith(b, "\x1A\x45\xDF\xA3")) return true;  // Matroska, WebM
  // RIFF also holds other formats such as WAV, so the form type at byte 8 must match too,
  // including its trailing space.
  if (b.size() >= 12 && StartsWith(b, "RIFF") && b.substr(8, 4) == "AVI ") return true;
  Say(why, "it is not an MP4, QuickTime, Matroska, WebM or AVI video");
  return false;
}

std::shared_ptr<engine::Texture> DecodePicture(std::string_view bytes, const std::string& name, std::string* why) {
  const auto size = PictureSize(bytes);
  if (!size) {
    Say(why, name + " is not a PNG or JPEG picture");
    return nullptr;
  }
  const auto [w, h] = *size;
  // PictureSize passes zero sides through, so they are refused here, before any picture data is
  // unpacked.
  if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
    Say(why, name + " is " + std::to_string(w) + " x " + std::to_string(h) + " pixels; the limit is " +
                 std::to_string(kMaxPictureSide) + " a side");
    return nullptr;
  }
  std::string problem;
  if (!DataFitsHeader(bytes, &problem)) {
    Say(why, name + " is refused: " + problem);
    return nullptr;
  }
  auto texture = engine::Texture::Decode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), name, &problem);
  if (!texture) Say(why, name + " does not decode");
  return texture;
}

std::string EncodePath(std::string_view link) {
  std::string out;
  bool first = true;
  for (std::string_view part : Split(link)) {
    // A flag instead of out.empty() keeps the slash after an empty first part. Encoding part by
    // part leaves the separators themselves unencoded.
    if (!first) out.push_back('/');
    first = false;
    out += engine::WebRequest::Encode(part);
  }
  return out;
}

// Gives one part more than there are separators: "a//b" yields "a", "" and "b", and empty text
// yields one empty part. The parts are views into text, which must outlive them.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Keeps at most 200 bytes and turns control characters into '?', so "a\nb" stays on one line as
// "a?b".
std::string Printable(std::string_view text) {
  std::string out(text.substr(0, 200));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

}  // namespace creative_cache
