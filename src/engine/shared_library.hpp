// Opening a shared library at run time and filling a table of its functions, for the libraries
// the game loads only when it first needs them.
#pragma once

#include <functional>
#include <string>

namespace engine {

// Opens `file` (its symbols kept to itself) and has `resolve` look up the caller's functions in
// `handle`, naming in `missing` the first one it did not find. On success the library stays open:
// the caller keeps pointers into it. On a failure it is closed again and `why` says what failed
// (the loader's message, or which function the file lacks).
bool OpenLibrary(const std::string& file, const std::function<void(void* handle, std::string& missing)>& resolve,
                 std::string& why);

}  // namespace engine
