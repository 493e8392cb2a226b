/*
 * Turns the leaderboard asset into a settings object held in a service slot. Get() loads it on the
 * first call and hands the JSON to FromJson(), which checks the outer shape and then each entry,
 * dropping a bad one with a warning instead of failing. Callers therefore get an object in every
 * case, at worst with an empty list.
 */
#include "platform/game_services.hpp"

#include <memory>

#include "engine/log.hpp"
#include "engine/resources.hpp"
#include "engine/service_slots.hpp"

namespace platform {
namespace {

std::unique_ptr<GameServicesSettings>& Slot() { return engine::ServiceSlots::Of<GameServicesSettings>(); }

// A missing member and one of the wrong type both read as empty text, so an entry may lack a
// store's identifier and still be kept.
std::string Text(const nlohmann::json& entry, const char* member) {
  const auto it = entry.find(member);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

GameServicesSettings GameServicesSettings::FromJson(const nlohmann::json& data, const std::string& source) {
  GameServicesSettings s;
  const auto list = data.is_object() ? data.find("leaderboards") : data.end();
  if (!data.is_object() || list == data.end() || !list->is_array()) {
    engine::Log::Warning("Game services: " + source + " is not an object with a list \"leaderboards\"; no leaderboards");
    return s;
  }
  for (size_t i = 0; i < list->size(); ++i) {
    const nlohmann::json& e = (*list)[i];
    // Compares the accepted entries, not the position i, so skipped ones do not use up the limit.
    if (s.leaderboards.size() == kMaxLeaderboards) {
      engine::Log::Warning("Game services: " + source + " lists more than " + std::to_string(kMaxLeaderboards) +
                           " leaderboards; the rest are left out");
      break;
    }
    LeaderboardMetadata m;
    if (e.is_object()) m = {Text(e, "globalID"), Text(e, "iosID"), Text(e, "androidID")};
    if (m.globalID.empty()) {
      engine::Log::Warning("Game services: " + source + ": leaderboard " + std::to_string(i) +
                           " has no text \"globalID\"; left out");
      continue;
    }
    s.leaderboards.push_back(std::move(m));
  }
  return s;
}

const GameServicesSettings& GameServicesSettings::Get() {
  if (!Slot()) {
    // Filled before loading: a missing asset leaves the empty object in place, and later calls
    // neither load nor warn again.
    Slot() = std::make_unique<GameServicesSettings>();
    if (auto data = engine::Resources::LoadJson(kResourcePath))
      *Slot() = FromJson(*data, std::string(kResourcePath) + ".json");
    else
      engine::Log::Warning(std::string("Game services: no settings at ") + kResourcePath + ".json; no leaderboards");
  }
  return *Slot();
}

}  // namespace platform
