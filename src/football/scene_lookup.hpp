// Look-ups the football components share: components of the loaded scenes whether or not they
// are enabled right now, the level controller and the current progress record.
#pragma once

#include <cstdint>

#include "engine/scene_object.hpp"

class TSY_GamePlay;
class SaveData;

namespace football {

// The first component of type T (in creation order) on an object of a loaded scene, enabled
// or not, that is not being destroyed; nullptr if there is none. The pass chain's controller is
// disabled during every kick, so "the scene's controller" cannot be a search of live ones.
template <typename T>
T* FindSceneComponent() {
  return engine::FirstComponentOfType<T>(
      [](const engine::Component* c) { return !c->destroying() && !c->gameObject().destroying(); });
}

// The level controller: the game manager's, else the one in the loaded scenes; may be nullptr.
TSY_GamePlay* FindGamePlay();

// The current progress record. When start-up has not created it yet, the start-up contract
// loads it now (so the save file is never shadowed by an empty record).
SaveData& Progress();

// value += amount, held at the int32 limits (saved counters come from a file and may be huge).
void AddSaturating(int32_t& value, int32_t amount);

}  // namespace football
