// Whole-file reads that outside files cannot turn against the game, and crash-safe whole-file
// writes. A file written with WriteFileAtomic is, after a crash or power loss at any point,
// either the old file or the new one, never a mix.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Bytes ReadFile reads at most unless told otherwise.
inline constexpr size_t kMaxReadBytes = size_t(16) << 20;

// Whether ReadFile follows a symbolic link at the path itself. Files in the data folder are
// never followed (a planted link could reach an endless device or a file outside the folder);
// authored assets may be links.
enum class FinalLink { Refuse, Follow };

// Replaces path with bytes: writes a temporary file beside it (created exclusively under a
// unique name, never through a link), flushes it to disk, renames it over path and flushes
// the folder. Temporary files that crashed runs left beside path are removed first. On failure returns false, sets *error (if given) to a line naming the file and
// the reason, and leaves path as it was.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// The whole content of path, read only when it is a regular file of at most maxBytes, opened
// without blocking (a named pipe or a device is refused, not waited on). Nothing, with *error
// set (if given) to a line naming the file and the reason, otherwise.
std::optional<std::string> ReadFile(const std::string& path, std::string* error = nullptr,
                                    size_t maxBytes = kMaxReadBytes, FinalLink link = FinalLink::Refuse);

}  // namespace engine
