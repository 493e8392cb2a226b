#include "engine/service_slots.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

struct ServiceSlots::Registry {
  std::unordered_map<std::type_index, size_t> byType;
  std::vector<std::pair<std::type_index, std::unique_ptr<SlotBase>>> slots;  // in the order made

  static Registry& The() {
    static Registry registry;
    return registry;
  }

  ~Registry() {
    // Newest first; a destructor that reaches for another service still finds a sound registry.
    while (!slots.empty()) {
      auto last = std::move(slots.back());
      slots.pop_back();
      byType.erase(last.first);
      last.second.reset();
    }
  }
};

ServiceSlots::SlotBase& ServiceSlots::Find(std::type_index type, std::unique_ptr<SlotBase> (*make)()) {
  Registry& r = Registry::The();
  if (auto it = r.byType.find(type); it != r.byType.end()) return *r.slots[it->second].second;
  r.byType.emplace(type, r.slots.size());
  r.slots.emplace_back(type, make());
  return *r.slots.back().second;
}

}  // namespace engine
