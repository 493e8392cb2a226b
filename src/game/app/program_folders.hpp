// Where the game's folders are found: its own read-only folders (assets, rendered sounds) from
// the program, and the player's per-user data folder from the environment.
#pragma once

#include <optional>
#include <string>

namespace game {

// The folder `name` beside the running program (a build), one folder above it, or where an
// install puts it (<prefix>/share/passchain/<name>), the first that holds the folder `inside`
// (itself when `inside` is empty); nothing when none does.
std::optional<std::string> FindBesideProgram(const std::string& name, const std::string& inside = "");

// The studio's and the game's folders below the per-user data folder.
inline constexpr const char* kDataOrganisation = "VelmarInteractive";
inline constexpr const char* kDataApplication = "Pass Chain";

// The per-user data folder for the given environment values (nullptr: unset), ending in "/":
// "<XDG_DATA_HOME>/VelmarInteractive/Pass Chain/", or "<HOME>/.local/share/..." where
// XDG_DATA_HOME is unset, empty or not an absolute path (the XDG base directory rules). Nothing,
// with *why, when HOME is needed and is unset, empty or not absolute either.
std::optional<std::string> PerUserDataFolderFor(const char* xdgDataHome, const char* home, std::string* why);

// The per-user data folder of this process's environment, created (each new folder readable by
// its owner only) when missing. Nothing, with *why, when there is none or it cannot be made.
std::optional<std::string> PerUserDataFolder(std::string* why);

}  // namespace game
