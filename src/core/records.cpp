// JSON forms of the shared records and the gameplay player's name.
#include "core/records.hpp"

#include <limits>

namespace {

// An enumeration stored as its integer value or, for hand-written files, as its name.
template <typename E>
E EnumFromJson(const nlohmann::json& j, const char* member) {
  const nlohmann::json& v = j.at(member);
  if (v.is_number_integer()) return static_cast<E>(v.get<int32_t>());
  if (v.is_string()) {
    E out{};
    if (TryParse(v.get_ref<const std::string&>(), out)) return out;
  }
  throw nlohmann::json::type_error::create(302, std::string(member) + " is not a known name or number", &v);
}

// A 32-bit integer member. Fractions in range are cut toward zero and booleans read as 0 or 1,
// as the JSON library reads them; a number outside the range is refused like a value of the
// wrong type (the library's own conversion of it would be undefined).
int32_t Int32FromJson(const nlohmann::json& j, const char* member) {
  const nlohmann::json& v = j.at(member);
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  bool inRange = true;
  if (v.is_number_unsigned()) inRange = v.get<uint64_t>() <= uint64_t(kMax);
  else if (v.is_number_integer()) inRange = v.get<int64_t>() >= kMin && v.get<int64_t>() <= kMax;
  else if (v.is_number_float()) inRange = v.get<double>() > double(kMin) - 1 && v.get<double>() < double(kMax) + 1;
  if (!inRange) throw nlohmann::json::type_error::create(302, std::string(member) + " is not a 32-bit integer", &v);
  return v.get<int32_t>();
}

}  // namespace

namespace VelmarInteractive::Tessary {

void to_json(nlohmann::json& j, const AdPlacements& v) {
  j = nlohmann::json{{"Use", v.Use},
                     {"PlacementName", static_cast<int32_t>(v.PlacementName)},
                     {"PlacementType", static_cast<int32_t>(v.PlacementType)}};
}

void from_json(const nlohmann::json& j, AdPlacements& v) {
  v.Use = j.at("Use").get<bool>();
  v.PlacementName = EnumFromJson<Shared::PlacementNames>(j, "PlacementName");
  v.PlacementType = EnumFromJson<Shared::PlacementTypes>(j, "PlacementType");
}

void to_json(nlohmann::json& j, const AdPlacementsServer& v) {
  j = nlohmann::json{{"Placement", v.Placement}, {"PlacementType", v.PlacementType}, {"Use", v.Use}};
}

void from_json(const nlohmann::json& j, AdPlacementsServer& v) {
  v.Placement = j.at("Placement").get<std::string>();
  v.PlacementType = j.at("PlacementType").get<std::string>();
  v.Use = Int32FromJson(j, "Use");
}

}  // namespace VelmarInteractive::Tessary

namespace VelmarInteractive::Tessary::GamePlay {

std::string PlayerAttributes::GetPlayerName() const {
  if (!PlayerObject) return "No Player Assigned !";
  return PlayerObject->name();
}

}  // namespace VelmarInteractive::Tessary::GamePlay

namespace VelmarInteractive::Shared {

void to_json(nlohmann::json& j, const ProjectMeta& v) {
  j = nlohmann::json{{"ProjectId", v.ProjectId}, {"ProjectVersion", v.ProjectVersion}, {"CheckList", v.CheckList}};
  if (v.AdCompleted) j["AdCompleted"] = *v.AdCompleted;
}

void to_json(nlohmann::json& j, const AdComplete& v) {
  j = nlohmann::json{{"Platform", v.Platform},
                     {"SyncType", v.SyncType},
                     {"IsSynced", v.IsSynced},
                     {"SyncCounter", v.SyncCounter},
                     {"FileName", v.FileName}};
}

void from_json(const nlohmann::json& j, AdComplete& v) {
  v.Platform = j.at("Platform").get<std::string>();
  v.SyncType = j.at("SyncType").get<std::string>();
  v.IsSynced = j.at("IsSynced").get<bool>();
  v.SyncCounter = Int32FromJson(j, "SyncCounter");
  v.FileName = j.at("FileName").get<std::vector<std::string>>();
}

void from_json(const nlohmann::json& j, ProjectMeta& v) {
  v.ProjectId = Int32FromJson(j, "ProjectId");
  v.ProjectVersion = j.at("ProjectVersion").get<std::string>();
  v.CheckList = j.value("CheckList", std::vector<ProjectComplete>{});
  if (auto it = j.find("AdCompleted"); it != j.end() && !it->is_null())
    v.AdCompleted = it->get<std::vector<AdComplete>>();
  else
    v.AdCompleted.reset();
}

}  // namespace VelmarInteractive::Shared
