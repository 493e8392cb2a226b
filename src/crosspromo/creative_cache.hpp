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

// True when link is a relative path of plain names ("1043/icon.png") whose first folder is the
// project id in decimal and which names a file below it: no absolute path, no empty, "." or ".."
// part, no backslash, no control character, and of a sane length.
bool IsSafeFileLink(std::string_view link, int32_t project);

// What the cache holds at root/link (link already accepted by IsSafeFileLink).
enum class EntryState {
  Missing,  // nothing there yet (the folders on the way are real folders or missing)
  File,     // a regular file, reached through real folders only
  Unsafe,   // a link, or something that is not a file or folder, on the way or at the end
};
// Looks at every part of the path with lstat, never following a link. *why says what is wrong
// for Unsafe (naming the path).
EntryState Inspect(const std::string& root, std::string_view link, std::string* why = nullptr);

// Creates the missing folders of root/link below root (not the file). False, with *why, when a
// part on the way is not a real folder or cannot be created.
bool MakeFolders(const std::string& root, std::string_view link, std::string* why = nullptr);

// The bytes of the cached file root/link: nothing (with *why) when it is missing, reached
// through a link, not a regular file, larger than maxBytes or unreadable.
std::optional<std::string> ReadEntry(const std::string& root, std::string_view link, size_t maxBytes,
                                     std::string* why = nullptr);

// Width and height from a PNG or JPEG header; nothing for anything else or a broken header.
std::optional<std::pair<int, int>> PictureSize(std::string_view bytes);

// Decodes a PNG or JPEG of at most kMaxPictureSide per side; nothing, with *why, otherwise. The
// size is read from the header first, so a huge picture is refused before anything is allocated.
std::shared_ptr<engine::Texture> DecodePicture(std::string_view bytes, const std::string& name,
                                               std::string* why = nullptr);

// link as a URL path: each part percent-encoded, the slashes kept.
std::string EncodePath(std::string_view link);

// The parts of text between the separators (one part more than there are separators).
std::vector<std::string_view> SplitAt(std::string_view text, char separator);

// text made safe for one log line: control characters become '?', cut at 200 bytes.
std::string Printable(std::string_view text);

}  // namespace creative_cache
