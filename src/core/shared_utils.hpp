// The common ground of the kit, the mediation library and the cross-promotion system: the shared
// project data copied in from the kit settings at start-up, the prefixed log lines behind one
// switch, the error-reply test of studio-server replies, and a few platform helpers.
// Main thread only; all state is class-level and unsynchronised.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/enums.hpp"
#include "core/records.hpp"

namespace VelmarInteractive::Shared {

class SharedUtils {
 public:
  // Kinds of project data the editor tools sync to the studio server.
  enum class SyncTypes : int32_t {
    Project = 0, Icon = 1, Interstitial = 2, Placements = 3, IdFetch = 4, NetworkData = 5, Video = 6, CPId = 7
  };

  SharedUtils() = default;  // does nothing; everything is class-level

  // Shared project data; written only by TSYSettings::OverrideSharedData.
  static inline int32_t ProjectID = -1;
  static inline std::string Signature;  // a credential: never log it
  static inline bool EnableLogs = false;  // off until the start-up sync first copies the settings in
  static inline bool TestAds = false;
  static inline Brands Brand = Brands::Vorlane;
  static inline Platforms Platform = Platforms::Google;  // never UDP once copied
  static inline ProjectCategory Category = ProjectCategory::Action;

  // Kit log lines: "Tessary: " + message at information level, only while EnableLogs is on.
  static void ShowMessage_TSY(std::string_view message);
  static void ShowWarning_TSY(std::string_view message);  // same output as ShowMessage_TSY
  static void ShowError_TSY(std::string_view message);    // same output as ShowMessage_TSY
  // Mediation, analytics, consent and cross-promotion lines: "Quorrel: " + message, same rules.
  static void ShowMessage_PL(std::string_view message);
  static void ShowWarning_PL(std::string_view message);
  static void ShowError_PL(std::string_view message);

  // True when the lower-cased reply contains "sorry", "invalid" or "mismatch", or "failed"
  // unless ignore is set. Plain substring containment; an empty reply is not an error reply.
  static bool HasError_TSY(std::string_view query, bool ignore);
  // True when the lower-cased reply contains "failed", "sorry", "invalid" or "mismatch".
  static bool HasError_PL(std::string_view query);

  static int32_t GetProjectId() { return ProjectID; }        // the shared ProjectID
  static Platforms GetCurrentPlatform() { return Platform; }  // the shared Platform
  // Portrait for a portrait or upside-down screen, else Landscape.
  static Orientation GameOrientation();
  // True only when the key-value store holds the integer 1 under "ConsentGiven".
  static bool GDPRConsent();
  // Opens the store page of appID for the shared Platform through the URL opener; UDP opens nothing.
  static void OpenAppURL(const std::string& appID);

  // Editor bookkeeping: "<parent of the data folder>/ProjectSettings/ProjectMeta.asset".
  static std::string GetSavePath();
  // The bookkeeping file parsed, or none when it is missing or unreadable (the latter is logged).
  static std::optional<ProjectMeta> GetMeta();
  // Whether the bookkeeping lists syncType for platform (AdCompleted when isInterstitial, else
  // CheckList); the entry's own IsSynced flag is not consulted. False without a file.
  static bool IsSynced(SyncTypes syncType, const std::string& platform, bool isInterstitial);

  // Puts the shared project data back to its values before the first copy.
  static void ResetForTests();
};

const char* NameOf(SharedUtils::SyncTypes v);
bool TryParse(std::string_view text, SharedUtils::SyncTypes& out);

}  // namespace VelmarInteractive::Shared
