// A small scene of the engine's own: what the game runs when no game content is registered.
#pragma once

namespace game {

inline constexpr const char* kEngineDemoScene = "EngineDemo";
// Registers the demo scene with the scene loader.
void RegisterEngineDemo();

}  // namespace game
