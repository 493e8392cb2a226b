// Cache paths checked part by part with lstat, and picture headers read before decoding.
#include "crosspromo/creative_cache.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "engine/file_util.hpp"
#include "engine/texture.hpp"
#include "engine/web_request.hpp"

namespace creative_cache {
namespace {

// Both limits count bytes, not characters, so a name in a multi-byte encoding reaches them sooner.
constexpr size_t kMaxLinkBytes = 1024;
constexpr size_t kMaxNameBytes = 255;

std::vector<std::string_view> Split(std::string_view link) { return SplitAt(link, '/'); }

// Callers that do not want a reason pass null for why.
void Say(std::string* why, const std::string& text) {
  if (why) *why = text;
}

// The text continues a message that starts with the path. A link is recognised only when st comes
// from lstat, since stat would describe its target.
std::string KindOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (S_ISREG(st.st_mode)) return "is a file";
  return "is not a regular file or folder";
}

uint32_t Big32(std::string_view b, size_t at) {
  // Each byte goes through uint8_t first, because a signed char of 0xFF would otherwise widen to
  // 0xFFFFFFFF and spoil the other bits. The caller must ensure that at + 3 lies within b.
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint32_t(uint8_t(b[at + 3]));
}

uint32_t Big16(std::string_view b, size_t at) { return uint32_t(uint8_t(b[at])) << 8 | uint32_t(uint8_t(b[at + 1])); }

std::optional<std::pair<int, int>> JpegSize(std::string_view b) {
  // The scan starts behind the two-byte start marker that PictureSize has already matched.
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
    // These are the frame headers that carry the picture size. C4, C8 and CC lie in the same range
    // but do not start a frame.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Nine bytes from i cover the marker, length, precision, height and width; the length counts
      // itself but not the marker, hence 7. Height is stored before width, so the pair is read in
      // reverse.
      if (i + 9 > b.size() || length < 7) return std::nullopt;
      return std::pair<int, int>{int(Big16(b, i + 7)), int(Big16(b, i + 5))};
    }
    // The length includes its own two bytes, so only the marker is added: a segment at 2 with
    // length 16 leads on to 20.
    i += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

bool IsSafeFileLink(std::string_view link, int32_t project) {
  if (link.empty() || link.size() > kMaxLinkBytes || link.front() == '/') return false;
  for (char ch : link) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  const std::vector<std::string_view> parts = Split(link);
  // The project is compared as text. For project 42, "42/a.png" passes, while "42" lacks a file
  // part and "042/a.png" has the wrong first part.
  if (parts.size() < 2 || parts.front() != std::to_string(project)) return false;
  // Doubled and trailing slashes show up as empty parts and are refused here.
  for (std::string_view part : parts)
    if (part.empty() || part == "." || part == ".." || part.size() > kMaxNameBytes) return false;
  return true;
}

EntryState Inspect(const std::string& root, std::string_view link, std::string* why) {
  // The form of the link is not examined here, and ".." would count as a folder, so IsSafeFileLink
  // has to come first.
  const std::vector<std::string_view> parts = Split(link);
  std::string path = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    path += '/';
    path += parts[i];
    struct stat st {};
    // lstat does not follow a link in the last part of its path, so growing the path one part at a
    // time exposes a link at any level below root. Root itself is not examined.
    if (::lstat(path.c_str(), &st) != 0) {
      // A missing folder on the way counts as Missing just like a missing file, and why is left
      // untouched.
      if (errno == ENOENT) return EntryState::Missing;
      Say(why, path + ": " + std::strerror(errno));
      return EntryState::Unsafe;
    }
    const bool last = i + 1 == parts.size();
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
  // The last part is the file name and is not created. Root must already exist, since mkdir makes
  // one level only. Folders made before a failure stay.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    path += '/';
    path += parts[i];
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      // EEXIST is accepted because something else may create the entry between the two calls. The
      // second lstat then fills st, so the folder test below judges what is really there.
      if (errno != ENOENT || (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)) {
        Say(why, "cannot create the folder " + path + ": " + std::strerror(errno));
        return false;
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
    // Inspect gives no reason for a missing entry, so it is added here; for Unsafe it has already
    // written one.
    case EntryState::Missing: Say(why, path + " is missing"); return std::nullopt;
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
    // Larger values would turn negative as int; clamping keeps them recognisable as too big for
    // DecodePicture.
    if (w > uint32_t(INT32_MAX) || h > uint32_t(INT32_MAX)) return std::pair<int, int>{INT32_MAX, INT32_MAX};
    return std::pair<int, int>{int(w), int(h)};
  }
  if (bytes.size() >= 4 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8) return JpegSize(bytes);
  return std::nullopt;
}

std::shared_ptr<engine::Texture> DecodePicture(std::string_view bytes, const std::string& name, std::string* why) {
  // The size comes from the header alone, so a small file that declares a huge picture is refused
  // before any pixels are decoded.
  const auto size = PictureSize(bytes);
  if (!size) {
    Say(why, name + " is not a PNG or JPEG picture");
    return nullptr;
  }
  const auto [w, h] = *size;
  if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
    Say(why, name + " is " + std::to_string(w) + " x " + std::to_string(h) + " pixels; the limit is " +
                 std::to_string(kMaxPictureSide) + " a side");
    return nullptr;
  }
  auto texture = engine::Texture::LoadFromMemory(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), name);
  if (!texture) Say(why, name + " does not decode");
  return texture;
}

std::string EncodePath(std::string_view link) {
  std::string out;
  bool first = true;
  // Parts are encoded one by one and the slashes put back between them, so Encode never sees a
  // separator.
  for (std::string_view part : Split(link)) {
    if (!first) out.push_back('/');
    first = false;
    out += engine::WebRequest::Encode(part);
  }
  return out;
}

// The parts are views into text, which must outlive them. Nothing is dropped: "a//b" gives "a", ""
// and "b", and an empty text gives one empty part.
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

std::string Printable(std::string_view text) {
  std::string out(text.substr(0, 200));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

}  // namespace creative_cache
