// The desktop window's place between runs: "window.json" in the data folder holds where the
// window stood, its size and whether it filled the screen when the last windowed run ended.
// The file is outside input: an unreadable or odd one is reported and ignored.
#pragma once

#include <optional>
#include <string>

#include "render/sdl_backend.hpp"

namespace game {

inline constexpr const char* kWindowFile = "window.json";

// The placement kept in dataDir, or nothing (a warning names the fault when the file is there
// but unusable).
std::optional<render::WindowPlacement> LoadWindowPlacement(const std::string& dataDir);
// Keeps the placement for the next run; false (with a warning) when it cannot be written.
bool SaveWindowPlacement(const std::string& dataDir, const render::WindowPlacement& placement);

}  // namespace game
