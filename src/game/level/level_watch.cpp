#include "game/level/level_watch.hpp"

#include "engine/log.hpp"

namespace game {

void StartLevelWatch() { engine::Log::Warning("passchain: --watch-levels is not available in this build"); }

}  // namespace game
