// The start-up sync's three routines and the reading of the project record.
#include "sync/tsy_initializer.hpp"

#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/endpoints.hpp"
#include "core/records.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "engine/app.hpp"
#include "engine/json_parse.hpp"
#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "engine/web_request.hpp"
#include "monetization/pallora.hpp"
#include "sync/json_helper.hpp"
#include "sync/pl_settings.hpp"

using VelmarInteractive::Shared::MediationData;
using VelmarInteractive::Shared::PlacementNames;
using VelmarInteractive::Shared::PlacementTypes;
using VelmarInteractive::Shared::SharedUtils;
using VelmarInteractive::Tessary::AdPlacements;
using VelmarInteractive::Tessary::AdPlacementsServer;
using VelmarInteractive::Tessary::CampaignType;

namespace {

constexpr const char* kNoProjectId = "Project Id hasn't been assigned. Please sync this project !";

// An absent member counts as success and leaves `out` as it was, so the caller's default stands. A
// member that is present must be a real JSON boolean: 1, "true" or null returns false, which makes
// TSYVariables::FromJson reject the whole record.
bool ReadBool(const nlohmann::json& object, const char* member, bool& out) {
  const auto it = object.find(member);
  if (it == object.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// Absent members are treated as in ReadBool. A present one must be an integer that fits int32_t,
// because get<int32_t>() narrows silently: 4294967297 would otherwise arrive as 1. A fraction or a
// number written as 1.0 is refused too. The range tested is that of int32_t, not the list of
// enumerators.
bool ReadCampaign(const nlohmann::json& object, const char* member, CampaignType& out) {
  const auto it = object.find(member);
  if (it == object.end()) return true;
  // Unsigned values are tested first because is_number_integer() is true for them as well. Read as
  // int64_t, a value above the signed range such as 18446744073709551615 would turn into -1 and
  // pass the check below.
  if (it->is_number_unsigned()) {
    if (it->get<uint64_t>() > uint64_t(std::numeric_limits<int32_t>::max())) return false;
  } else if (it->is_number_integer()) {
    const int64_t v = it->get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  } else {
    return false;
  }
  out = static_cast<CampaignType>(it->get<int32_t>());
  return true;
}

// The form fields every sync request starts with.
std::string ProjectIdText() { return std::to_string(TSYSettings::GetProjectID()); }
// An unset signature is sent as an empty field, so the form has the same fields either way.
std::string SignatureText() { return TSYSettings::GetSignature().value_or(""); }
std::string PlatformText() { return VelmarInteractive::Shared::NameOf(TSYSettings::GetPlatform()); }

// The placement rows of a server table, or none when any text is not an enumerator name.
std::optional<std::vector<AdPlacements>> ToPlacements(const std::vector<AdPlacementsServer>& rows) {
  std::vector<AdPlacements> list;
  list.reserve(rows.size());
  for (const auto& row : rows) {
    // TryParse reports failure through its result, so the value-initialized name and type never
    // reach the list. Rows keep the server's order, and duplicates are passed on as they are.
    PlacementNames name{};
    PlacementTypes type{};
    if (!VelmarInteractive::Shared::TryParse(row.Placement, name)) return std::nullopt;
    if (!VelmarInteractive::Shared::TryParse(row.PlacementType, type)) return std::nullopt;
    // Any non-zero Use, not just 1, switches the row on.
    list.emplace_back(row.Use != 0, name, type);
  }
  return list;
}

}  // namespace

std::optional<TSY_Initializer::TSYVariables> TSY_Initializer::TSYVariables::FromJson(std::string_view text) {
  const nlohmann::json parsed = engine::ParseJsonOrDiscarded(text);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  TSYVariables v;
  // Reading stops at the first bad member. The values read so far sit only in the local `v`, so a
  // rejected reply changes nothing. An empty object {} is accepted and yields the construction
  // values of TSYVariables, not the settings currently in force.
  if (!ReadBool(parsed, "TestAds", v.TestAds) || !ReadBool(parsed, "ShowAds", v.ShowAds) ||
      !ReadBool(parsed, "ShowCrossPromo", v.ShowCrossPromo) || !ReadBool(parsed, "EnableLog", v.EnableLog) ||
      !ReadCampaign(parsed, "CampaignType", v.CampaignType) ||
      !ReadCampaign(parsed, "CampaignOverride", v.CampaignOverride))
    return std::nullopt;
  return v;
}

void TSY_Initializer::Start() {
  // A scene change must not cut the replies off: the object outlives the scene that holds it.
  if (gameObject().parent() == nullptr) {
    gameObject().KeepAcrossScenes();
  } else {
    engine::Log::Warning("TSY_Initializer on '" + gameObject().name() +
                         "' is not on a root object; a scene change before its replies arrive drops them");
  }
  TSYSettings::OverrideSharedData();
  // Only the project record is requested here. ProjectDataSteps starts the other two routines once
  // that record has been read and applied.
  StartRoutine(FetchProjectData());
}

engine::Routine TSY_Initializer::FetchProjectData() {
  // The count goes up before the first suspension and comes down after the steps, whichever
  // co_return they left by. That is why the steps are separate coroutines: an early exit in them
  // cannot skip RoutineEnded(). In a full run the count goes 1, then 3 when the project steps
  // start the other two, then 2 when this routine ends, and reaches 0 with the later of the two
  // replies.
  ++running_;
  co_await ProjectDataSteps();
  RoutineEnded();
}

engine::Routine TSY_Initializer::FetchProjectPlacements() {
  ++running_;
  co_await PlacementSteps();
  RoutineEnded();
}

engine::Routine TSY_Initializer::FetchMediationIDs() {
  ++running_;
  co_await MediationSteps();
  RoutineEnded();
}

engine::Routine TSY_Initializer::ProjectDataSteps() {
  // -1 marks a project without an id. The test comes before the request is built, so nothing is
  // sent.
  if (TSYSettings::GetProjectID() == -1) {
    SharedUtils::ShowError_TSY(kNoProjectId);
    co_return;
  }
  auto request = engine::WebRequest::Post(StudioUrl(kProjectPath), {{"ProjectId", ProjectIdText()},
                                                                    {"Signature", SignatureText()},
                                                                    {"Version", engine::App::version()},
                                                                    {"Platform", PlatformText()}});
  co_await request->Send();
  if (request->isNetworkError() || request->isHttpError()) {
    SharedUtils::ShowError_TSY(request->error());
    co_return;
  }
  const std::string& reply = request->text();
  if (SharedUtils::HasError_TSY(reply, false)) {
    SharedUtils::ShowError_TSY("Project record not synced to server for Project ID: " + IdAndPlatform());
    co_return;
  }
  const auto record = TSYVariables::FromJson(reply);
  // An unreadable record ends the sync here: the settings stay as they were and neither follow-up
  // routine starts.
  if (!record) co_return;
  TSYSettings::OverrideProjectSettings(record->TestAds, record->ShowAds, record->ShowCrossPromo, record->EnableLog,
                                       record->CampaignType, record->CampaignOverride);
  // Still under the log switch as it was before this reply; the next line hands the new one on.
  SharedUtils::ShowMessage_TSY("Project record fetched from server for Project ID: " + IdAndPlatform());
  // `reply` may refer to text held by the request, so it must not be used once the request is
  // released below.
  TSYSettings::OverrideSharedData();
  request.reset();
  // Both start here and send at once; their replies may be handled in either order.
  StartRoutine(FetchProjectPlacements());
  StartRoutine(FetchMediationIDs());
}

// Shared by the placement and mediation steps, which send no Version field. The caller holds the
// returned pointer across its co_await, which keeps the request alive until the reply has been
// read.
std::shared_ptr<engine::WebRequest> TSY_Initializer::ProjectRequest(const char* path) {
  return engine::WebRequest::Post(
      StudioUrl(path), {{"ProjectId", ProjectIdText()}, {"Signature", SignatureText()}, {"Platform", PlatformText()}});
}

engine::Routine TSY_Initializer::PlacementSteps() {
  if (TSYSettings::GetProjectID() == -1) {
    SharedUtils::ShowError_TSY(kNoProjectId);
    co_return;
  }
  auto request = ProjectRequest(kPlacementsPath);
  co_await request->Send();
  if (request->isNetworkError() || request->isHttpError()) {
    SharedUtils::ShowError_TSY(request->error());
    co_return;
  }
  const std::string& reply = request->text();
  if (SharedUtils::HasError_TSY(reply, true)) {
    SharedUtils::ShowError_TSY("Project ad placements were not synced to server for Project ID: " + IdAndPlatform());
    co_return;
  }
  // The reply is taken whole or not at all: one unreadable row keeps the authored table.
  const auto rows = JsonHelper::FromJson<AdPlacementsServer>(reply);
  if (!rows) co_return;
  auto list = ToPlacements(*rows);
  if (!list) co_return;
  // A reply with an empty Data array gets this far as well and hands over an empty list.
  TSYSettings::OverridePlacements(std::move(*list));
  SharedUtils::ShowMessage_TSY("Project ad placements fetched from server for Project ID: " + IdAndPlatform());
}

engine::Routine TSY_Initializer::MediationSteps() {
  if (TSYSettings::GetProjectID() == -1) {
    SharedUtils::ShowError_TSY(kNoProjectId);
    co_return;
  }
  auto request = ProjectRequest(kMediationPath);
  co_await request->Send();
  if (request->isNetworkError() || request->isHttpError()) {
    SharedUtils::ShowError_TSY(request->error());
    co_return;
  }
  const std::string& reply = request->text();
  if (SharedUtils::HasError_TSY(reply, true)) {
    // The facade starts with the keys already in the settings, since none were replaced.
    StartFacade();
    SharedUtils::ShowError_TSY("Failed to fetch project mediation keys from server for Project ID" + IdAndPlatform());
    co_return;
  }
  // The empty reply needs its own branch: JsonHelper::FromJson reads it as none, and the return
  // below would then leave without starting the facade.
  if (reply.empty()) {
    SharedUtils::ShowError_TSY("Project mediation keys are not present on server for Project ID: " + IdAndPlatform());
    StartFacade();
    co_return;
  }
  const auto keys = JsonHelper::FromJson<MediationData>(reply);
  if (!keys) co_return;
  PLSettings::OverrideMediationKeys(*keys);
  // Must follow the override, so that the facade initializes with the server's keys in place.
  StartFacade();
  SharedUtils::ShowMessage_TSY("Project mediation keys fetched from server for Project ID: " + IdAndPlatform());
}

void TSY_Initializer::RoutineEnded() {
  if (--running_ > 0) return;
  // Every reply has been handled (routines started later bump the count before this one ends).
  finished_ = true;
  // An object already being torn down must not be destroyed a second time.
  if (destroying()) return;
  engine::SceneObject& object = gameObject();
  // The one component counted is this one. With a child or a second component present, only this
  // component is removed and the object stays for the others.
  const bool onlyThis = object.childCount() == 0 && object.components().size() == 1;
  if (onlyThis)
    engine::Destroy(&object);
  else
    engine::Destroy(this);
}

void TSY_Initializer::StartFacade() {
  if (Pallora::Instance) {
    Pallora::Instance->Initialize();
  } else {
    engine::Log::Warning("Start-up sync: no mediation facade exists to start");
  }
}

std::string TSY_Initializer::IdAndPlatform() { return ProjectIdText() + " - Platform: " + PlatformText(); }

// The two parts are joined without a separator, so the slash between them has to come from the
// server address or the path.
std::string TSY_Initializer::StudioUrl(const char* path) { return Endpoints::Get().StudioServer + path; }
