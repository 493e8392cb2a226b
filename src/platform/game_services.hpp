// The native-services family's game-services settings: the leaderboards the game is set up
// with on the stores' game services, authored in the data asset "Platform/GameServices"
// ({"leaderboards": [{"globalID": ..., "iosID": ..., "androidID": ...}, ...]}).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

// One leaderboard as the settings list it: one global identifier the game uses everywhere and
// the identifiers each store's service knows it by.
struct LeaderboardMetadata {
  std::string globalID;
  std::string iosID;
  std::string androidID;
};

struct GameServicesSettings {
  static constexpr const char* kResourcePath = "Platform/GameServices";
  static constexpr size_t kMaxLeaderboards = 100;

  std::vector<LeaderboardMetadata> leaderboards;  // in authored order

  // The loaded asset (read on first use); empty lists when it is missing or broken (logged).
  static const GameServicesSettings& Get();
  // Entries that are not objects with a non-empty text "globalID" are skipped with a warning
  // naming `source` and the entry.
  static GameServicesSettings FromJson(const nlohmann::json& data, const std::string& source);
};

}  // namespace platform
