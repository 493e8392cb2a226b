// Start-up of the game process: data and asset folders, logging, the runtime and its backend,
// the registered scenes, the run itself and what it prints at the end.
#pragma once

#include "game/app/command_line.hpp"

namespace game {

const char* VersionString();
// Runs the game with these options; returns the process exit status. Without a display a run
// that is neither headless nor asked to draw offscreen (--screenshot, --autoplay) says so and
// returns 1 at once.
int RunGame(const GameOptions& options);
// The command-line values that replace authored configuration for this run: server addresses,
// the store channel (in the kit's settings and in the mediation settings) and the orientation.
void ApplyOverrides(const GameOptions& options);
// The assets folder beside the executable (or in the source tree for a build folder).
std::string FindAssetsDir();

}  // namespace game
