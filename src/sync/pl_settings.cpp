// Loading the mediation settings asset, its getters, the key override and the editor checks.
#include "sync/pl_settings.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "core/settings_asset_reader.hpp"
#include "engine/app.hpp"

namespace VelmarInteractive::Pallora {
namespace {

// Turns the settings asset's JSON into one in-memory instance and answers from it. FromJson starts
// with construction values, and the Read helpers replace just the members that are present and
// well formed. The static getters and the key override share the instance held by Instance(), so
// an override is seen by later reads until ResetForTests drops it. The editor checks are member
// functions that test the object's own fields. The table here pairs banner sizes with their names
// for lookups in both directions.
constexpr std::array<std::pair<BannerSizes, const char*>, 4> kBannerSizes{{
    {BannerSizes::LARGE, "LARGE"},
    {BannerSizes::RECTANGLE, "RECTANGLE"},
    {BannerSizes::BANNER, "BANNER"},
    {BannerSizes::SMART, "SMART"},
}};

}  // namespace

const char* NameOf(BannerSizes v) {
  for (const auto& [value, name] : kBannerSizes)
    if (value == v) return name;
  // An empty string rather than null, so a caller can build a std::string from the result without
  // a test.
  return "";
}

// The match is exact, so "smart" is not SMART. On failure out keeps what the caller put there.
bool TryParse(std::string_view text, BannerSizes& out) {
  for (const auto& [value, name] : kBannerSizes) {
    if (text == name) {
      out = value;
      return true;
    }
  }
  return false;
}

}  // namespace VelmarInteractive::Pallora

namespace {

// Mediation-specific members. Values are never quoted in a warning: most members of this asset
// are credentials.
void ReadAdMob(SettingsAssetReader& r, const char* member, std::optional<PLSettings::AdMobIDs>& out) {
  // Three outcomes: an absent member changes nothing, null clears the record, and an object with a
  // string AppID replaces it. Anything else warns and leaves out as it was. An empty AppID string
  // is accepted.
  auto* v = r.Find(member);
  if (!v) return;
  if (v->is_null()) {
    // The contains test has to come before the lookup: operator[] with a missing key inserts a
    // null, or is undefined on a const object.
    out.reset();
  } else if (v->is_object() && v->contains("AppID") && (*v)["AppID"].is_string()) {
    out.emplace((*v)["AppID"].get<std::string>());
  } else {
    r.Warn(member, "is not null or an object with the string AppID");
  }
}

void ReadAnalytics(SettingsAssetReader& r, const char* member, std::optional<PLSettings::GameAnalyticsIDs>& out) {
  auto* v = r.Find(member);
  if (!v) return;
  if (v->is_null()) {
    out.reset();
  } else if (v->is_object() && v->contains("GameKey") && (*v)["GameKey"].is_string() && v->contains("SecretKey") &&
             (*v)["SecretKey"].is_string()) {
    // Both keys are needed together; an object with just one of them takes the warning branch, so
    // a half-filled record is never stored.
    out.emplace((*v)["GameKey"].get<std::string>(), (*v)["SecretKey"].get<std::string>());
  } else {
    r.Warn(member, "is not null or an object with the strings GameKey and SecretKey");
  }
}

void ReadIds(SettingsAssetReader& r, const char* member, PLSettings::AdIds& out) {
  auto* v = r.Find(member);
  if (!v) return;
  // The id sets are plain structs, not optionals, so null cannot mean "unset" here and is warned
  // about like any other non-object.
  if (!v->is_object()) return r.Warn(member, "is not an object");
  SettingsAssetReader inner = r.Nested(*v, member);
  inner.OptString("identifier", out.identifier);
  inner.OptString("platform", out.platform);
  inner.OptString("admobAppId", out.admobAppId);
  inner.OptString("facebookAppId", out.facebookAppId);
  inner.OptString("ironSourceAppKey", out.ironSourceAppKey);
  inner.OptString("gaGameKey", out.gaGameKey);
  inner.OptString("gaSecretKey", out.gaSecretKey);
  // Covers the members of this nested object; the outer reader makes its own call at the end of
  // FromJson.
  inner.WarnUnknown();
}

// The banner position as the SDK's name ("Top", "Bottom"), either case, or its number.
void ReadBannerPosition(SettingsAssetReader& r, platform::BannerPosition& out) {
  const nlohmann::json* v = r.Find("BannerPosition");
  if (!v) return;
  if (v->is_string()) {
    std::string text = v->get<std::string>();
    // The unsigned char parameter matters: tolower is undefined for a negative char, which a
    // non-ASCII byte can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (text == "top") return void(out = platform::BannerPosition::Top);
    if (text == "bottom") return void(out = platform::BannerPosition::Bottom);
  } else if (v->is_number_integer() && (v->get<int64_t>() == 0 || v->get<int64_t>() == 1)) {
    out = static_cast<platform::BannerPosition>(v->get<int32_t>());
    return;
  }
  // Reached by other texts, by integers other than 0 and 1, and by fractions: 1.0 is a float in
  // JSON terms and is refused although 1 is taken. The position keeps its earlier value.
  r.Warn("BannerPosition", "is not Top or Bottom");
}

}  // namespace

PLSettings& PLSettings::Instance() {
  // Later calls return the same object, so references to it are good until ResetForTests destroys
  // it.
  if (!instance) instance = LoadSettingsAsset<PLSettings>(kResourcePath);
  return *instance;
}

PLSettings PLSettings::FromJson(const nlohmann::json& data, const std::string& source) {
  PLSettings s;
  // Data that fails this check gives the construction values for every member.
  if (!SettingsAssetReader::CheckObject(data, source)) return s;
  SettingsAssetReader r(data, source);
  r.Bool("EnablePlugin", s.EnablePlugin);
  r.OptString("UserSignature", s.UserSignature);
  r.OptString("BundleIdentifier", s.BundleIdentifier);
  // Any lets numbers outside the enumeration through for Brand, Platform and BannerSize, so code
  // that switches on them or asks for their names needs a fallback.
  r.Enum("Brand", s.Brand, SettingsAssetReader::EnumNumbers::Any);
  r.Enum("Platform", s.Platform, SettingsAssetReader::EnumNumbers::Any);
  r.OptString("MEDKEY_Google", s.MEDKEY_Google);
  r.OptString("MEDKEY_Amazon", s.MEDKEY_Amazon);
  r.OptString("MEDKEY_Apple", s.MEDKEY_Apple);
  ReadAdMob(r, "AdmobIDs_Google", s.AdmobIDs_Google);
  ReadAdMob(r, "AdmobIDs_Amazon", s.AdmobIDs_Amazon);
  ReadAdMob(r, "AdmobIDs_Apple", s.AdmobIDs_Apple);
  r.OptString("Facebook_AppID", s.Facebook_AppID);
  ReadAnalytics(r, "GameAnalyticsIDs_Google", s.GameAnalyticsIDs_Google);
  ReadAnalytics(r, "GameAnalyticsIDs_Amazon", s.GameAnalyticsIDs_Amazon);
  ReadAnalytics(r, "GameAnalyticsIDs_Apple", s.GameAnalyticsIDs_Apple);
  ReadIds(r, "Google_IDs", s.Google_IDs);
  ReadIds(r, "Amazon_IDs", s.Amazon_IDs);
  ReadIds(r, "Apple_IDs", s.Apple_IDs);
  r.OptString("error", s.error);
  r.Enum("BannerSize", s.BannerSize, SettingsAssetReader::EnumNumbers::Any);
  ReadBannerPosition(r, s.BannerPosition);
  r.Bool("Logs", s.Logs);
  r.Bool("Validation", s.Validation);
  r.WarnUnknown();
  return s;
}

std::string PLSettings::GetAdmobAppID() {
  const PLSettings& s = Instance();
  const std::optional<AdMobIDs>* ids = nullptr;
  switch (s.Platform) {
    case Platforms::Google:
    case Platforms::Amazon: ids = &s.AdmobIDs_Google; break;
    case Platforms::Apple: ids = &s.AdmobIDs_Apple; break;
    default: break;
  }
  // The pointer is null for a channel without a record, and the optional is empty for a record
  // that is not set; both must be tested before AppID is read.
  return ids && *ids ? (*ids)->AppID : std::string();
}

platform::BannerSize PLSettings::GetBannerSize() {
  switch (Instance().BannerSize) {
    case BannerSizes::LARGE: return platform::BannerSize::LARGE;
    case BannerSizes::RECTANGLE: return platform::BannerSize::RECTANGLE;
    case BannerSizes::BANNER: return platform::BannerSize::BANNER;
    case BannerSizes::SMART: return platform::BannerSize::SMART;
  }
  // Reached when the asset holds a number outside the enumeration: a stored 7 matches no case and
  // gives the smart banner.
  return platform::BannerSize::SMART;
}

void PLSettings::OverrideMediationKeys(const std::vector<MediationData>& keys) {
  PLSettings& s = Instance();
  for (const MediationData& entry : keys) {
    // Channels that keys does not mention keep the key they have, so an empty list changes
    // nothing.
    if (entry.Platform == "Google") s.MEDKEY_Google = entry.MediationKey;
    else if (entry.Platform == "Amazon") s.MEDKEY_Amazon = entry.MediationKey;
    else if (entry.Platform == "Apple") s.MEDKEY_Apple = entry.MediationKey;
    // "UDP" and texts that are no channel name have no key of their own.
  }
}

bool PLSettings::CanGetIDs() {
  // The size is in bytes, and 35 and 55 themselves pass. A signature that fails returns before
  // error is touched, so error keeps its earlier content.
  if (!UserSignature || UserSignature->empty() || UserSignature->size() < 35 || UserSignature->size() > 55)
    return false;
  std::string message;
  if (!ValidateBrand(Brand, message)) {
    error = message;
    return false;
  }
  return true;
}

bool PLSettings::CanSyncMediationKey() const {
  // An unset key and an empty one count the same: neither can be synced.
  auto has = [](const std::optional<std::string>& key) { return key && !key->empty(); };
  return has(MEDKEY_Google) || has(MEDKEY_Amazon) || has(MEDKEY_Apple);
}

bool PLSettings::ValidateSignature(const std::string& signature, std::string& message) const {
  (void)signature;  // the check is of the asset's own field
  if (!UserSignature || UserSignature->empty()) {
    message = "Please provide your user signature !";
    return false;
  }
  if (UserSignature->size() < 35 || UserSignature->size() > 55) {
    message = "Please provide a valid user signature !";
    return false;
  }
  return true;
}

bool PLSettings::ValidateBrand(Brands brand, std::string& message) const {
  (void)brand;  // the check is of the asset's own field
  const char* name = VelmarInteractive::Shared::NameOf(Brand);
  // Must come before the search: an empty name is found in every non-empty bundle identifier, so
  // an unknown Brand would pass.
  if (*name == '\0') return false;
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  const std::string bundle = engine::App::bundleIdentifier();
  // Just the brand name is lower-cased, not the identifier. A name such as Vorlane is found in
  // "com.vorlane.game" but not in "com.Vorlane.game".
  if (bundle.empty() || bundle.find(lower) == std::string::npos) {
    message = "Please choose corret Brand for this project !";
    return false;
  }
  return true;
}

void PLSettings::ResetForTests() { instance.reset(); }
