// Starting a desktop helper program (the browser opener, the notification sender) without a
// shell: the program is looked up on PATH and receives its arguments as a list, so no text
// handed to it can become a command. Children are reaped without blocking by later calls.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Starts argv[0] (looked up on PATH) with argv as its argument list and stdin from /dev/null.
// Returns the child's id, or nothing when argv is empty or the start failed (then *error, if
// given, holds the reason). A caller may wait for the returned id itself.
std::optional<pid_t> SpawnProgram(const std::vector<std::string>& argv, std::string* error = nullptr);

// Whether `program` names an executable file on PATH (or, with a '/', that file).
bool ProgramOnPath(const std::string& program);

}  // namespace platform
