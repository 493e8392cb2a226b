// The small records shared by the kit, the mediation library and the cross-promotion system:
// placement rows, links, the gameplay player and reward records, the mediation-key record and
// the editor bookkeeping records. Plain data; JSON member names are the field names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/enums.hpp"
#include "engine/object.hpp"
#include "engine/scene_object.hpp"

namespace VelmarInteractive::Tessary {

// One row of the placement table: whether the screen shows an ad, and of which kind.
struct AdPlacements {
  bool Use = false;
  Shared::PlacementNames PlacementName = Shared::PlacementNames::MainMenu;
  Shared::PlacementTypes PlacementType = Shared::PlacementTypes::Network;

  AdPlacements() = default;
  AdPlacements(bool use, Shared::PlacementNames placementName, Shared::PlacementTypes placementType)
      : Use(use), PlacementName(placementName), PlacementType(placementType) {}
  friend bool operator==(const AdPlacements&, const AdPlacements&) = default;
};

// The studio server's form of a placement row: names as text, Use non-zero means on.
struct AdPlacementsServer {
  std::string Placement;      // a PlacementNames name
  std::string PlacementType;  // a PlacementTypes name
  int32_t Use = 0;

  AdPlacementsServer() = default;
  AdPlacementsServer(std::string placement, std::string placementType, int32_t use)
      : Placement(std::move(placement)), PlacementType(std::move(placementType)), Use(use) {}
  friend bool operator==(const AdPlacementsServer&, const AdPlacementsServer&) = default;
};

// A store link per channel (kept for the kit's other games).
struct MoreFunURL {
  std::string Platform;
  std::string Link;
};

// A named social link (kept for the kit's other games).
struct SocialMediaURL {
  std::string SMName;
  std::string Link;
};

// Enumerations travel as their integer values, as the settings assets store them.
void to_json(nlohmann::json& j, const AdPlacements& v);
void from_json(const nlohmann::json& j, AdPlacements& v);  // throws nlohmann::json::exception on bad input
void to_json(nlohmann::json& j, const AdPlacementsServer& v);
void from_json(const nlohmann::json& j, AdPlacementsServer& v);  // throws on bad input
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(MoreFunURL, Platform, Link)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(SocialMediaURL, SMName, Link)

}  // namespace VelmarInteractive::Tessary

namespace VelmarInteractive::Tessary::GamePlay {

// One playable character of a level: the character object the level activates.
struct PlayerAttributes {
  engine::Ref<engine::SceneObject> PlayerObject;

  // The character object's name, or "No Player Assigned !" when none is set.
  std::string GetPlayerName() const;
};

// The level reward: what currency, how much, and whether and by what it is multiplied.
struct RewardData {
  CurrencyTypes RewardType = CurrencyTypes::Coins;
  int32_t BaseAmount = 0;
  bool EnableRewardMultiplier = false;
  RewardMultipliers MultiplierCondition = RewardMultipliers::Level;

  bool IsMultiplierEnabled() const { return EnableRewardMultiplier; }  // EnableRewardMultiplier
};

}  // namespace VelmarInteractive::Tessary::GamePlay

namespace VelmarInteractive::Shared {

// One mediation app key for one store channel, as the studio server sends it.
struct MediationData {
  std::string MediationKey;  // a credential: never log it
  std::string Platform;      // a Platforms name

  MediationData() = default;
  MediationData(std::string mediationKey, std::string platform)
      : MediationKey(std::move(mediationKey)), Platform(std::move(platform)) {}
  friend bool operator==(const MediationData&, const MediationData&) = default;
};

// Editor bookkeeping: whether one kind of project data was synced for one channel.
struct ProjectComplete {
  std::string Platform;  // a Platforms name
  std::string SyncType;  // a SharedUtils::SyncTypes name
  bool IsSynced = false;

  ProjectComplete() = default;
  ProjectComplete(std::string platform, std::string syncType, bool isSynced)
      : Platform(std::move(platform)), SyncType(std::move(syncType)), IsSynced(isSynced) {}
};

// Editor bookkeeping of uploaded house-ad material for one channel and kind.
struct AdComplete {
  std::string Platform;
  std::string SyncType;
  bool IsSynced = false;
  int32_t SyncCounter = 0;
  std::vector<std::string> FileName;

  AdComplete() = default;
  AdComplete(std::string platform, std::string syncType, bool isSynced)
      : Platform(std::move(platform)), SyncType(std::move(syncType)), IsSynced(isSynced) {}
};

// The editor bookkeeping file's content ("ProjectMeta.asset").
struct ProjectMeta {
  int32_t ProjectId = 0;
  std::string ProjectVersion;
  std::vector<ProjectComplete> CheckList;
  std::optional<std::vector<AdComplete>> AdCompleted;  // unset by the two-value constructor

  ProjectMeta() = default;
  ProjectMeta(int32_t projectId, std::string projectVersion, std::vector<ProjectComplete> checkList,
              std::vector<AdComplete> adCompleted)
      : ProjectId(projectId), ProjectVersion(std::move(projectVersion)), CheckList(std::move(checkList)),
        AdCompleted(std::move(adCompleted)) {}
  ProjectMeta(int32_t projectId, std::string projectVersion)
      : ProjectId(projectId), ProjectVersion(std::move(projectVersion)) {}
};

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(MediationData, MediationKey, Platform)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ProjectComplete, Platform, SyncType, IsSynced)
void to_json(nlohmann::json& j, const AdComplete& v);
void from_json(const nlohmann::json& j, AdComplete& v);  // throws nlohmann::json::exception on bad input
// AdCompleted is written only when set and read when present (null or absent leaves it unset).
void to_json(nlohmann::json& j, const ProjectMeta& v);
void from_json(const nlohmann::json& j, ProjectMeta& v);  // throws nlohmann::json::exception on bad input

}  // namespace VelmarInteractive::Shared
