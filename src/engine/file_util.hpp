// Whole-file reads and crash-safe whole-file writes. A file written with WriteFileAtomic is,
// after a crash or power loss at any point, either the old file or the new one, never a mix.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Replaces path with bytes: writes "<path>.tmp" in the same folder, flushes it to disk, renames
// it over path and flushes the folder. On failure returns false, sets *error (if given) to a
// line naming the file and the reason, and leaves path as it was.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// The whole content of path; nothing (and *error set, if given) when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path, std::string* error = nullptr);

}  // namespace engine
