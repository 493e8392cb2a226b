// Shared project data, prefixed logging, the error-reply test and the platform helpers.
#include "core/shared_utils.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <utility>

#include "core/endpoints.hpp"
#include "engine/app.hpp"
#include "engine/file_util.hpp"
#include "engine/json_parse.hpp"
#include "engine/key_value_store.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"

namespace VelmarInteractive::Shared {
namespace {

// Logs prefixed lines, spots error replies by keyword and answers questions about the device, the
// store page and the editor's bookkeeping. The six Show functions end in WritePrefixed, which
// reads EnableLogs, and OpenAppURL switches on Platform, so both follow the class-level values at
// the moment of the call. IsSynced calls GetMeta, which calls GetSavePath; nothing is cached, so
// each query reads the file again. Warnings from GetMeta go straight to the engine log and ignore
// EnableLogs.
constexpr std::string_view kKitPrefix = "Tessary: ";
constexpr std::string_view kLibraryPrefix = "Quorrel: ";

void WritePrefixed(std::string_view prefix, std::string_view message) {
  if (!SharedUtils::EnableLogs) return;
  std::string line;
  line.reserve(prefix.size() + message.size());
  line.append(prefix).append(message);
  engine::Log::Info(line);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// The search is case-sensitive, so callers pass text already run through Lower and words in lower
// case.
bool ContainsAny(const std::string& text, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

using ST = SharedUtils::SyncTypes;
// One table serves both directions. IsSynced compares these names with the text in the bookkeeping
// file, so renaming one stops existing entries from matching. A new kind needs a row here and a
// larger array size.
constexpr std::array<std::pair<ST, const char*>, 8> kSyncTypes{{{ST::Project, "Project"},
                                                                 {ST::Icon, "Icon"},
                                                                 {ST::Interstitial, "Interstitial"},
                                                                 {ST::Placements, "Placements"},
                                                                 {ST::IdFetch, "IdFetch"},
                                                                 {ST::NetworkData, "NetworkData"},
                                                                 {ST::Video, "Video"},
                                                                 {ST::CPId, "CPId"}}};

}  // namespace

const char* NameOf(SharedUtils::SyncTypes v) {
  for (const auto& [value, name] : kSyncTypes)
    if (value == v) return name;
  // An empty string rather than null, because IsSynced builds a std::string from the result.
  return "";
}

// Matches the whole name with its case: "Icon" gives ST::Icon, while "icon" returns false and
// leaves out untouched.
bool TryParse(std::string_view text, SharedUtils::SyncTypes& out) {
  for (const auto& [value, name] : kSyncTypes) {
    if (text == name) {
      out = value;
      return true;
    }
  }
  return false;
}

void SharedUtils::ShowMessage_TSY(std::string_view message) { WritePrefixed(kKitPrefix, message); }
void SharedUtils::ShowWarning_TSY(std::string_view message) { WritePrefixed(kKitPrefix, message); }
void SharedUtils::ShowError_TSY(std::string_view message) { WritePrefixed(kKitPrefix, message); }
void SharedUtils::ShowMessage_PL(std::string_view message) { WritePrefixed(kLibraryPrefix, message); }
void SharedUtils::ShowWarning_PL(std::string_view message) { WritePrefixed(kLibraryPrefix, message); }
void SharedUtils::ShowError_PL(std::string_view message) { WritePrefixed(kLibraryPrefix, message); }

bool SharedUtils::HasError_TSY(std::string_view query, bool ignore) {
  const std::string text = Lower(query);
  if (ContainsAny(text, {"sorry", "invalid", "mismatch"})) return true;
  // With ignore set, "Upload failed" is no error, but "Failed: invalid id" still is, because the
  // words above are tested first.
  return !ignore && text.find("failed") != std::string::npos;
}

bool SharedUtils::HasError_PL(std::string_view query) {
  return ContainsAny(Lower(query), {"failed", "sorry", "invalid", "mismatch"});
}

Orientation SharedUtils::GameOrientation() {
  switch (engine::Screen::orientation()) {
    case engine::ScreenOrientation::Portrait:
    case engine::ScreenOrientation::PortraitUpsideDown:
      return Orientation::Portrait;
    default:
      return Orientation::Landscape;
  }
}

// A missing key reads as 0, so a player who was never asked counts as not consenting.
bool SharedUtils::GDPRConsent() { return engine::KeyValueStore::Get().GetInt("ConsentGiven", 0) == 1; }

// appID is appended unchanged, so it must be in the form the current Platform's store uses.
void SharedUtils::OpenAppURL(const std::string& appID) {
  const Endpoints& ep = Endpoints::Get();
  switch (Platform) {
    case Platforms::Google:
      engine::App::OpenURL(ep.GooglePlayPrefix + appID);
      break;
    case Platforms::Apple:
      engine::App::OpenURL(ep.AppStoreAppPrefix + appID);
      break;
    case Platforms::Amazon:
      engine::App::OpenURL(ep.AmazonAppstorePrefix + appID);
      break;
    case Platforms::UDP:
      break;
  }
}

std::string SharedUtils::GetSavePath() {
  namespace fs = std::filesystem;
  fs::path data(engine::App::dataPath());
  // "assets/" and "assets" name the same folder; its parent is the project folder.
  if (!data.has_filename()) data = data.parent_path();
  // "/game/assets/" was cut to "/game/assets" above, so its parent "/game" gives
  // "/game/ProjectSettings/ProjectMeta.asset". Without that cut the path would start inside the
  // assets folder.
  return (fs::path(data.parent_path().string() + "/ProjectSettings") / "ProjectMeta.asset").string();
}

std::optional<ProjectMeta> SharedUtils::GetMeta() {
  const std::string path = GetSavePath();
  std::error_code ec;
  // The error_code overload does not throw; a failed check counts as a missing file and is not
  // logged.
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  std::string error;
  const auto text = engine::ReadFile(path, &error, engine::kMaxReadBytes, engine::FinalLink::Follow);
  if (!text) {
    engine::Log::Warning(error);
    return std::nullopt;
  }
  try {
    // The conversion to ProjectMeta sits inside the try as well, so well-formed JSON of the wrong
    // shape also ends in a warning and no value.
    return engine::ParseJson(*text).get<ProjectMeta>();
  } catch (const nlohmann::json::exception& e) {
    engine::Log::Warning("Project bookkeeping file " + path + " is not valid: " + e.what());
    return std::nullopt;
  }
}

bool SharedUtils::IsSynced(SyncTypes syncType, const std::string& platform, bool isInterstitial) {
  const auto meta = GetMeta();
  if (!meta) return false;
  const std::string type = NameOf(syncType);
  if (isInterstitial) {
    // AdCompleted is optional; an absent list means nothing was synced.
    if (!meta->AdCompleted) return false;
    return std::any_of(meta->AdCompleted->begin(), meta->AdCompleted->end(),
                       [&](const AdComplete& a) { return a.SyncType == type && a.Platform == platform; });
  }
  return std::any_of(meta->CheckList.begin(), meta->CheckList.end(),
                     [&](const ProjectComplete& p) { return p.SyncType == type && p.Platform == platform; });
}

// Repeats the initial values from the class definition, so a new or changed shared field must be
// updated here too.
void SharedUtils::ResetForTests() {
  ProjectID = -1;
  Signature.clear();
  EnableLogs = false;
  TestAds = false;
  Brand = Brands::Vorlane;
  Platform = Platforms::Google;
  Category = ProjectCategory::Action;
}

}  // namespace VelmarInteractive::Shared
