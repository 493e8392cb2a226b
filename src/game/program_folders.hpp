// Where the game's own read-only folders (assets, rendered sounds) are found from the program.
#pragma once

#include <optional>
#include <string>

namespace game {

// The folder `name` beside the running program (a build), one folder above it, or where an
// install puts it (<prefix>/share/passchain/<name>), the first that holds the folder `inside`
// (itself when `inside` is empty); nothing when none does.
std::optional<std::string> FindBesideProgram(const std::string& name, const std::string& inside = "");

}  // namespace game
