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

// Why a read gave nothing. Only an Unusable file was looked at and found wanting (a link, a
// pipe, a device, a folder, too large): a caller may keep it aside and start afresh. After an
// IoError (too many open files, an I/O error, no memory, no permission) nothing is known about
// the file: it must be left where it is and not written over.
enum class ReadFailure { None, Missing, Unusable, IoError };

struct FileRead {
  std::optional<std::string> bytes;  // the content; nothing on failure
  std::string error;                 // on failure: a line naming the file and the reason
  ReadFailure failure = ReadFailure::None;
};

// ReadFile, telling why it failed.
FileRead ReadFileChecked(const std::string& path, size_t maxBytes = kMaxReadBytes,
                         FinalLink link = FinalLink::Refuse);

// Copies of unusable files kept aside per file name; older ones are removed.
inline constexpr size_t kKeptAsideCopies = 5;

// Moves the unusable file at path to "<path>.corrupt-<unix time>" (with "-<n>" appended when that
// name is taken), where a person can look at it, then removes the oldest such copies of path
// beyond kKeptAsideCopies. When the file cannot be moved and bytes is given, the bytes are
// written under the new name instead. Answers the name it was kept as; nothing, with *error set
// to the reason, when it could be kept neither way.
std::optional<std::string> KeepAside(const std::string& path, const std::string* bytes = nullptr,
                                     std::string* error = nullptr);

// For tests: the next count reads (ReadFile, ReadFileChecked) fail with errno err as if the
// system refused them. err 0 ends it.
void FailReadsForTests(int err, int count = 1);

}  // namespace engine
