// The house-ad cache on disk: where a creative's file lives under the persistent data folder,
// which file links from the server are acceptable, and reading and writing cache files without
// ever following a symbolic link. Pictures are checked (kind and size) before they are decoded.
// Plain functions; main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class Texture;
}

namespace creative_cache {

// Largest width or height of a house-ad picture, in pixels.
inline constexpr int kMaxPictureSide = 4096;
// Most scans a JPEG may have: a progressive picture needs about ten, and every scan costs a pass
// over the whole picture.
inline constexpr int kMaxJpegScans = 256;
// Longest file name of a creative: the name and the suffix of the temporary file it is written
// under first must fit in a file system's 255 bytes.
inline constexpr size_t kMaxFileNameBytes = 200;
// The file the cache writes into every project folder it creates; only folders holding it are
// ever deleted.
inline constexpr const char* kMarkerName = ".house-ad-cache";

// True when link is a relative path of plain names ("1043/icon.png") whose first folder is the
// project id in decimal and which names a file below it: no absolute path, no empty, "." or ".."
// part, no backslash, no control character, a file name of at most kMaxFileNameBytes, and of a
// sane length.
bool IsSafeFileLink(std::string_view link, int32_t project);

// Whether the project folder root/<first part of link> was made by the cache (holds the marker,
// a regular file, and is a real folder).
bool MadeByCache(const std::string& folder);

// What the cache holds at root/link (link already accepted by IsSafeFileLink).
enum class EntryState {
  Missing,  // nothing there yet (the folders on the way are real folders or missing)
  File,     // a regular file, reached through real folders only
  Unsafe,   // a link, or something that is not a file or folder, on the way or at the end
};
// Looks at every part of the path with lstat, never following a link. *why says what is wrong
// for Unsafe (naming the path).
EntryState Inspect(const std::string& root, std::string_view link, std::string* why = nullptr);

// Creates the missing folders of root/link below root (not the file), writing the marker into
// the project folder when it creates that one. False, with *why, when a part on the way is not a
// real folder or cannot be created.
bool MakeFolders(const std::string& root, std::string_view link, std::string* why = nullptr);

// The bytes of the cached file root/link: nothing (with *why) when it is missing, reached
// through a link, not a regular file, larger than maxBytes or unreadable.
std::optional<std::string> ReadEntry(const std::string& root, std::string_view link, size_t maxBytes,
                                     std::string* why = nullptr);

// Width and height from a PNG or JPEG header; nothing for anything else or a broken header.
std::optional<std::pair<int, int>> PictureSize(std::string_view bytes);

// Whether a PNG's picture data inflates to no more than its header's size needs, and a JPEG
// has at most kMaxJpegScans scans: a small picture whose data would take seconds to unpack is
// refused after unpacking what the picture needs. *why says what is wrong. Other bytes pass.
bool DataFitsHeader(std::string_view bytes, std::string* why = nullptr);

// Decodes a PNG or JPEG of at most kMaxPictureSide per side whose data fits its header; nothing,
// with *why, otherwise. The size is read from the header first, so a huge picture is refused
// before anything is allocated. Writes no log line, so it may run on any thread.
std::shared_ptr<engine::Texture> DecodePicture(std::string_view bytes, const std::string& name,
                                               std::string* why = nullptr);

// Whether bytes are what a creative of the kind (1 icon, 2 interstitial picture: a PNG or JPEG;
// 4 video: an MP4 / QuickTime, Matroska / WebM or AVI file) must hold; *why says what they are
// not. An HTML page sent with status 200 is none of them.
bool LooksLikeCreative(int32_t adType, std::string_view bytes, std::string* why = nullptr);

// link as a URL path: each part percent-encoded, the slashes kept.
std::string EncodePath(std::string_view link);

// The parts of text between the separators (one part more than there are separators).
std::vector<std::string_view> SplitAt(std::string_view text, char separator);

// text made safe for one log line: control characters become '?', cut at 200 bytes.
std::string Printable(std::string_view text);

}  // namespace creative_cache
