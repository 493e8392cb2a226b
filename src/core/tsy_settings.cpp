// Loading the kit settings asset, its getters, the server overrides and the editor validators.
#include "core/tsy_settings.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "core/endpoints.hpp"
#include "core/settings_asset_reader.hpp"
#include "core/shared_utils.hpp"
#include "engine/app.hpp"

using VelmarInteractive::Shared::SharedUtils;
namespace Shared = VelmarInteractive::Shared;
namespace Tessary = VelmarInteractive::Tessary;

namespace {

// A placement row's enumeration member, given as its name or its value.
template <typename E>
bool RowEnum(const nlohmann::json& row, const char* key, E& out) {
  // A missing key and an unreadable value both answer false, and out is written only on success,
  // so the caller can cover both cases with one warning.
  auto it = row.find(key);
  if (it == row.end()) return false;
  auto value = SettingsAssetReader::AsEnum<E>(*it);
  if (value) out = *value;
  return value.has_value();
}

// The placement table; a malformed row is skipped with a warning, the others are kept.
void ReadPlacements(SettingsAssetReader& r, const char* member, std::vector<Tessary::AdPlacements>& out) {
  // An absent member leaves the table as it was without a word, while a member that is not a list
  // is warned about and also leaves the table alone.
  auto* v = r.Find(member);
  if (!v) return;
  if (!v->is_array()) return r.Warn(member, "is not a list of placement rows");
  // Rows are gathered here and replace the table only after the loop. A list that is empty, or
  // whose rows are all malformed, therefore still replaces the table, with an empty one.
  std::vector<Tessary::AdPlacements> rows;
  for (size_t i = 0; i < v->size(); ++i) {
    const auto& row = (*v)[i];
    const std::string where = std::string(member) + "[" + std::to_string(i) + "]";
    if (!row.is_object()) {
      r.WarnText(where + " is not an object; row skipped");
      continue;
    }
    auto use = row.find("Use");
    Shared::PlacementNames name{};
    Shared::PlacementTypes type{};
    // The checks stop at the first failure, so name and type hold row values only once the whole
    // condition has passed. Use has to be a JSON boolean; a 1 or "true" gets the row skipped.
    if (use == row.end() || !use->is_boolean() || !RowEnum(row, "PlacementName", name) ||
        !RowEnum(row, "PlacementType", type)) {
      r.WarnText(where + " needs Use (true or false), PlacementName and PlacementType (names or values); row skipped");
      continue;
    }
    rows.emplace_back(use->get<bool>(), name, type);
  }
  out = std::move(rows);
}

// Only the file name without its folder and last extension is searched, and case counts:
// "Icons/Blank_1.png" matches, while "Blank/icon.png" and "blank.png" do not.
bool HasBlank(const std::string& assetPath) {
  return std::filesystem::path(assetPath).stem().string().find("Blank") != std::string::npos;
}

}  // namespace

// The asset is loaded once and then shared: the static getters read this object and the static
// overrides write to it, so a change shows in the next getter call. The reference stays good until
// ResetForTests.
TSYSettings& TSYSettings::Instance() {
  if (!instance) instance = LoadSettingsAsset<TSYSettings>(kResourcePath);
  return *instance;
}

TSYSettings TSYSettings::FromJson(const nlohmann::json& data, const std::string& source) {
  TSYSettings s;
  // Data that fails this check yields an instance with its construction values, not an error.
  if (!SettingsAssetReader::CheckObject(data, source)) return s;
  SettingsAssetReader r(data, source);
  // Each member is read under its own name into its own field, so a field added to the class stays
  // at its construction value until it gets a line here. The Opt readers serve the fields that may
  // be unset; the links read with String start as "Not Fetched" instead.
  r.OptString("UserSignature", s.UserSignature);
  r.Int("ProjectID", s.ProjectID);
  r.OptString("ProjectName", s.ProjectName);
  r.OptString("CompanyName", s.CompanyName);
  r.OptString("BundleIdentifier", s.BundleIdentifier);
  r.OptString("AppleID", s.AppleID);
  r.OptString("ProjectVersion", s.ProjectVersion);
  r.Enum("Brand", s.Brand);
  r.Enum("Category", s.Category);
  r.Enum("Platform", s.Platform);
  r.OptString("Icon", s.Icon);
  r.Bool("EnableAdvertisements", s.EnableAdvertisements);
  r.Bool("EnableTestAds", s.EnableTestAds);
  r.Bool("EnableCrossPromo", s.EnableCrossPromo);
  r.Enum("CampaignType", s.CampaignType);
  r.Enum("ReceiveUniversalAds", s.ReceiveUniversalAds);
  r.Bool("EnableLogs", s.EnableLogs);
  r.String("RateUs_Google", s.RateUs_Google);
  r.String("RateUs_Amazon", s.RateUs_Amazon);
  r.String("RateUs_Apple", s.RateUs_Apple);
  r.String("MoreGames_Google", s.MoreGames_Google);
  r.String("MoreGames_Amazon", s.MoreGames_Amazon);
  r.String("MoreGames_Apple", s.MoreGames_Apple);
  r.String("SocialMedia_Facebook", s.SocialMedia_Facebook);
  r.String("SocialMedia_Instagram", s.SocialMedia_Instagram);
  r.String("SocialMedia_Youtube", s.SocialMedia_Youtube);
  r.OptString("PromoText_1", s.PromoText_1);
  r.OptString("PromoText_2", s.PromoText_2);
  r.OptString("PromoText_3", s.PromoText_3);
  r.OptStringList("InterstitialAds", s.InterstitialAds);
  r.OptStringList("VideoAds", s.VideoAds);
  r.Bool("FadeTransition", s.FadeTransition);
  r.Float("DefaultTimeScale", s.DefaultTimeScale);
  r.Float("PauseTimeScale", s.PauseTimeScale);
  r.Bool("LockLevels", s.LockLevels);
  r.Int("PlayableLevels", s.PlayableLevels);
  r.Bool("LockPlayers", s.LockPlayers);
  r.Int("TotalPlayers", s.TotalPlayers);
  ReadPlacements(r, "AdPlacement", s.AdPlacement);
  r.IntList("ProjectIDs", s.ProjectIDs);
  r.WarnUnknown();
  return s;
}

std::optional<std::string> TSYSettings::GetRateUsURL() {
  const TSYSettings& s = Instance();
  // The choice follows the asset's own Platform, not the shared copy. A UDP build thus gets its
  // own answer here, although OverrideSharedData copies it as Google.
  switch (s.Platform) {
    case Platforms::Google: return s.RateUs_Google;
    case Platforms::Apple: return s.RateUs_Apple;
    case Platforms::Amazon: return s.RateUs_Amazon;
    case Platforms::UDP: return std::string("UPD RateUs");
  }
  // Reached only when Platform holds a value outside the four cases.
  return std::nullopt;
}

std::optional<std::string> TSYSettings::GetMoreGamesURL() {
  const TSYSettings& s = Instance();
  switch (s.Platform) {
    case Platforms::Google: return s.MoreGames_Google;
    case Platforms::Apple: return s.MoreGames_Apple;
    case Platforms::Amazon: return s.MoreGames_Amazon;
    case Platforms::UDP: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<TSYSettings::AdPlacements> TSYSettings::GetPlacementByName(PlacementNames name) {
  // The match is on the name alone, so a row whose Use is false is returned too. The caller gets a
  // copy, which a later OverridePlacements does not change.
  for (const auto& row : Instance().AdPlacement)
    if (row.PlacementName == name) return row;
  return std::nullopt;
}

void TSYSettings::OverrideProjectSettings(bool enableTestAds, bool enableAdvertismenets, bool enableCrosspromo,
                                          bool enableLogs, Tessary::CampaignType campaignType,
                                          Tessary::CampaignType campaignOverride) {
  // Only the asset changes here. SharedUtils holds its own copies of the log and test-ad switches,
  // and these keep their old values until OverrideSharedData runs again.
  TSYSettings& s = Instance();
  s.EnableTestAds = enableTestAds;
  s.EnableAdvertisements = enableAdvertismenets;
  s.EnableCrossPromo = enableCrosspromo;
  s.EnableLogs = enableLogs;
  s.CampaignType = campaignType;
  s.ReceiveUniversalAds = campaignOverride;
}

void TSYSettings::OverridePlacements(std::vector<AdPlacements> list) { Instance().AdPlacement = std::move(list); }

void TSYSettings::OverrideSharedData() {
  // This is a one-time copy, not a link: later changes to the asset reach SharedUtils only through
  // another call. It has to follow any override that the shared data should reflect.
  const TSYSettings& s = Instance();
  SharedUtils::ProjectID = s.ProjectID;
  // An unset signature is copied as an empty string, so users of the shared copy cannot tell unset
  // from empty.
  SharedUtils::Signature = s.UserSignature.value_or("");
  SharedUtils::EnableLogs = s.EnableLogs;
  SharedUtils::TestAds = s.EnableTestAds;
  SharedUtils::Brand = s.Brand;
  // The shared data serves store links and server requests, which know no UDP channel.
  SharedUtils::Platform = s.Platform == Platforms::UDP ? Platforms::Google : s.Platform;
  SharedUtils::Category = s.Category;
}

// The count is stored as given, with no range check, and lasts only as long as the loaded
// instance.
void TSYSettings::SetTotalPlayers(int32_t count) { Instance().TotalPlayers = count; }

void TSYSettings::SetRateUsURLs() {
  const Endpoints& ep = Endpoints::Get();
  // The identifier comes from the running app, not from the asset's BundleIdentifier field. Google
  // and Amazon links are built on it, while the Apple link needs AppleID and is the bare prefix
  // when that is unset.
  const std::string bundle = engine::App::bundleIdentifier();
  RateUs_Google = ep.GooglePlayPrefix + bundle;
  RateUs_Amazon = ep.AmazonAppstorePrefix + bundle;
  RateUs_Apple = ep.AppStoreWebPrefix + AppleID.value_or("");
}

bool TSYSettings::ValidateSignature(const std::string& signature, std::string& message) const {
  if (signature.empty()) {
    message = "Please provide your user signature !";
    return false;
  }
  const size_t length = UserSignature ? UserSignature->size() : 0;
  if (length < 35 || length > 55) {
    message = "Please provide a valid user signature !";
    return false;
  }
  return true;
}

bool TSYSettings::IsBundleIDValid() const {
  const std::string bundle = engine::App::bundleIdentifier();
  // An empty identifier could not contain a brand name anyway; the early return just settles that
  // before the name is looked up.
  if (bundle.empty()) return false;
  std::string brand = NameOf(Brand);
  // Without this return an unknown brand would pass, because searching for an empty string
  // succeeds at position 0.
  if (brand.empty()) return false;  // outside the four brands
  // The parameter is unsigned char because tolower is undefined for negative char values.
  std::transform(brand.begin(), brand.end(), brand.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  // Only the brand name was lower-cased, so the identifier must already carry it in lower case:
  // for a brand named Vorlane, "com.vorlane.game" passes and "com.Vorlane.game" fails.
  return bundle.find(brand) != std::string::npos;
}

bool TSYSettings::ValidateBundleIdentifier(Brands brand, std::string& message) const {
  (void)brand;  // the check is made against this asset's own Brand
  if (IsBundleIDValid()) return true;
  message = "Please enter a valid bundle identifier (containing your brand name in lower case) in the Player Settings !";
  return false;
}

bool TSYSettings::ValidateAppleID(const std::string& id, std::string& message) const {
  if (id.empty()) {
    message = "Please enter your Apple ID as the iOS store identifier in the native services settings !";
    return false;
  }
  message.clear();
  return true;
}

bool TSYSettings::ValidateIcon(const std::optional<std::string>& icon) const { return icon && !HasBlank(*icon); }

bool TSYSettings::VerifyIcon(const std::optional<std::string>& icon, std::string& message) const {
  if (ValidateIcon(icon)) return true;
  // The check has already failed here, so an icon that is set must have "Blank" in its name;
  // otherwise there is no icon at all.
  message = icon ? "Please delete Blank file and copy this game's Icon in Assets/_Meta/Icon"
                 : "Please copy this game's Icon in Assets/_Meta/Icon";
  return false;
}

bool TSYSettings::VerifyStatements(const std::string& statement, std::string& message) const {
  if (!statement.empty()) return true;
  message = "Promo text statement cannot be empty !";
  return false;
}

bool TSYSettings::ValidateInterstitial(const std::vector<std::optional<std::string>>& list) const {
  // none_of is true for an empty list, so the empty case has to be refused first.
  if (list.empty()) return false;
  // Unset entries are passed over: an unset entry beside "a.png" passes, but a single "Blank.png"
  // fails the whole list.
  return std::none_of(list.begin(), list.end(), [](const auto& e) { return e && HasBlank(*e); });
}

bool TSYSettings::VerifyInterstitialAds(const std::vector<std::optional<std::string>>& list,
                                        std::string& message) const {
  if (ValidateInterstitial(list)) return true;
  message = list.empty() ? "Please copy this game's Interstitial Ads in Assets/_Meta/Interstitial"
                         : "Please delete Blank files and copy this game's Interstitial Ads in Assets/_Meta/Interstitial";
  return false;
}

bool TSYSettings::ValidateVideo(const std::vector<std::optional<std::string>>& list) const {
  // all_of is true for an empty list, hence the separate test. Unlike the interstitial check, one
  // unset entry is enough to fail here.
  if (list.empty()) return false;
  return std::all_of(list.begin(), list.end(), [](const auto& e) { return e.has_value(); });
}

bool TSYSettings::VerifyVideoAds(const std::vector<std::optional<std::string>>& list, std::string& message) const {
  if (ValidateVideo(list)) return true;
  message = list.empty() ? "Please copy this game's Video in Assets/_Meta/Video"
                         : "Please delete Blank files and copy this game's Video in Assets/_Meta/Video";
  return false;
}

bool TSYSettings::VerifyCrossPromos(const std::vector<int32_t>& ids, std::string& message) const {
  bool ok = true;
  // The search for duplicates still runs after a zero is found, and its message replaces this one:
  // 0, 5, 5 reports 5 as defined multiple times. An empty list passes both checks.
  if (std::find(ids.begin(), ids.end(), 0) != ids.end()) {
    message = "CrossPromo ID: 0 is forbidden !";
    ok = false;
  }
  // Groups in order of first appearance: the first value seen twice is the one reported.
  std::vector<int32_t> order;
  for (int32_t id : ids)
    if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
  // With 7, 5, 5, 7 the order is 7, 5, so 7 is reported although the second 5 comes before the
  // second 7.
  for (int32_t id : order) {
    if (std::count(ids.begin(), ids.end(), id) > 1) {
      message = "CrossPromo ID: \"" + std::to_string(id) + "\" is defined multiple times !";
      return false;
    }
  }
  return ok;
}

// References obtained from Instance() dangle after this call, and unsaved overrides are lost. The
// copies in SharedUtils stay; they have their own reset.
void TSYSettings::ResetForTests() { instance.reset(); }
