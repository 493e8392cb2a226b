// Shared look-ups of the football components.
#include "football/scene_lookup.hpp"

#include <algorithm>
#include <climits>

#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "level/tsy_gameplay.hpp"

namespace football {

// Finds the level controller and progress record, and adds to counters without overflow; a
// controller being destroyed is passed over.
TSY_GamePlay* FindGamePlay() {
  if (TSY_GamePlay* gc = GameManager::Instance().GC.get())
    if (!gc->destroying()) return gc;
  return FindSceneComponent<TSY_GamePlay>();
}

SaveData& Progress() {
  if (!SaveData::Instance) GameManager::Instance().InitializeGame();
  // Reached only if initialising left no record, so the reference returned is valid.
  if (!SaveData::Instance) SaveData::Instance = std::make_unique<SaveData>();
  return *SaveData::Instance;
}

void AddSaturating(int32_t& value, int32_t amount) {
  // Summed in 64 bits, so the clamp sees the true total.
  const int64_t sum = int64_t(value) + int64_t(amount);
  value = int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

}  // namespace football
