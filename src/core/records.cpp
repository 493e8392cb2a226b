// JSON forms of the shared records and the gameplay player's name.
#include "core/records.hpp"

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
  v.Use = j.at("Use").get<int32_t>();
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

void from_json(const nlohmann::json& j, ProjectMeta& v) {
  v.ProjectId = j.at("ProjectId").get<int32_t>();
  v.ProjectVersion = j.at("ProjectVersion").get<std::string>();
  v.CheckList = j.value("CheckList", std::vector<ProjectComplete>{});
  if (auto it = j.find("AdCompleted"); it != j.end() && !it->is_null())
    v.AdCompleted = it->get<std::vector<AdComplete>>();
  else
    v.AdCompleted.reset();
}

}  // namespace VelmarInteractive::Shared
