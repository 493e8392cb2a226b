// The start-up sync: asks the studio server for this project's record, then for its placement
// table and mediation keys (those two at the same time), and lets the answers override the
// authored settings for the rest of the run. Starts the mediation facade once the key reply
// has been handled.
//
// Put it on a root object of the first scene: when it starts it keeps its object across scene
// changes so that no reply is lost to a scene load, and once every reply has been handled it
// removes itself (and its object, when the object carries nothing else). Requests end within
// the engine's request timeouts; a server that never answers takes the failure path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/enums.hpp"
#include "engine/component.hpp"
#include "engine/routine.hpp"
#include "engine/web_request.hpp"

class TSY_Initializer : public engine::Component {
 public:
  // The project record as the server sends it; a member left out keeps the value given here.
  struct TSYVariables {
    bool TestAds = false;
    bool ShowAds = true;
    bool ShowCrossPromo = false;
    bool EnableLog = false;
    // Stored as received, without a range check.
    ::VelmarInteractive::Tessary::CampaignType CampaignType = ::VelmarInteractive::Tessary::CampaignType::LocalCampaign;
    ::VelmarInteractive::Tessary::CampaignType CampaignOverride =
        ::VelmarInteractive::Tessary::CampaignType::LocalCampaign;

    // Reads a reply: none unless it is one JSON object whose listed members have their types
    // (booleans, and integers in 32-bit range for the two campaign values). Other members are ignored.
    static std::optional<TSYVariables> FromJson(std::string_view text);
  };

  // Network-list record kept for the kit's other games; no request here reads it.
  struct NetworkServerDataFetch {
    std::string Placement;
    std::string IterationType;
    int32_t Adtype = 0;
    int32_t SortIndex = 0;
    std::string Network;
    int32_t NetworkListId = 0;
  };

  // Request paths after the studio server's base address.
  static constexpr const char* kProjectPath = "/tsy/fetchproject.php";
  static constexpr const char* kPlacementsPath = "/tsy/fetchadplacements.php";
  static constexpr const char* kMediationPath = "/pl/fetchMediationData.php";

  // Copies the settings into the shared data (the log switch follows the asset from here on)
  // and starts FetchProjectData.
  void Start() override;

  // Project record; on success applies it and starts the two routines below in the same step.
  engine::Routine FetchProjectData();
  // Placement table; replaces the authored table as a whole when the reply reads entirely.
  engine::Routine FetchProjectPlacements();
  // Mediation keys; hands them to the mediation settings and starts the facade.
  engine::Routine FetchMediationIDs();

  // True once every routine it started has ended (replies handled or dropped).
  bool finished() const { return finished_; }

 private:
  engine::Routine ProjectDataSteps();
  engine::Routine PlacementSteps();
  engine::Routine MediationSteps();
  void RoutineEnded();
  // Calls Initialize() on the live facade; a missing facade is an engine warning.
  static void StartFacade();
  // "<id> - Platform: <name>", the tail of every message that names the project.
  static std::string IdAndPlatform();
  static std::string StudioUrl(const char* path);
  // The placement or mediation-key request: project id, signature and platform, in that order.
  static std::shared_ptr<engine::WebRequest> ProjectRequest(const char* path);

  int running_ = 0;
  bool finished_ = false;
};
