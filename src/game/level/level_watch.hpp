// --watch-levels: a window reloads a layout file that changes on disk and restarts the level
// in play with it.
#pragma once

namespace game {

// Starts watching the level index's layout files (call once the start scene is loaded).
void StartLevelWatch();

}  // namespace game
