// Loading the kit settings asset, its getters, the server overrides and the editor validators.
#include "core/tsy_settings.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>

#include "core/endpoints.hpp"
#include "core/shared_utils.hpp"
#include "engine/app.hpp"
#include "engine/log.hpp"
#include "engine/resources.hpp"

using VelmarInteractive::Shared::SharedUtils;
namespace Shared = VelmarInteractive::Shared;
namespace Tessary = VelmarInteractive::Tessary;

namespace {

// Reads one asset's members, warning about each one it cannot take.
class AssetReader {
 public:
  AssetReader(const nlohmann::json& data, const std::string& source) : data_(data), source_(source) {}

  void Warn(const std::string& member, const std::string& why) const {
    engine::Log::Warning("Settings file " + source_ + ": member \"" + member + "\" " + why + "; keeping its default");
  }

  const nlohmann::json* Find(const char* member) {
    seen_.insert(member);
    auto it = data_.find(member);
    return it == data_.end() ? nullptr : &*it;
  }

  void Bool(const char* member, bool& out) {
    if (auto* v = Find(member)) {
      if (v->is_boolean()) out = v->get<bool>();
      else Warn(member, "is not true or false");
    }
  }

  void Int(const char* member, int32_t& out) {
    if (auto* v = Find(member)) {
      if (auto i = AsInt(*v)) out = *i;
      else Warn(member, "is not a 32-bit integer");
    }
  }

  void Float(const char* member, float& out) {
    if (auto* v = Find(member)) {
      if (v->is_number() && std::isfinite(v->get<double>()) && v->get<double>() >= 0.0 &&
          v->get<double>() <= double(std::numeric_limits<float>::max()))
        out = float(v->get<double>());
      else
        Warn(member, "is not a non-negative number");
    }
  }

  void String(const char* member, std::string& out) {
    if (auto* v = Find(member)) {
      if (v->is_string()) out = v->get<std::string>();
      else Warn(member, "is not a string");
    }
  }

  // A string that may be absent: null clears it.
  void OptString(const char* member, std::optional<std::string>& out) {
    if (auto* v = Find(member)) {
      if (v->is_string()) out = v->get<std::string>();
      else if (v->is_null()) out.reset();
      else Warn(member, "is not a string or null");
    }
  }

  void OptStringList(const char* member, std::vector<std::optional<std::string>>& out) {
    auto* v = Find(member);
    if (!v) return;
    if (!v->is_array()) return Warn(member, "is not a list of strings");
    std::vector<std::optional<std::string>> list;
    for (const auto& e : *v) {
      if (e.is_string()) list.emplace_back(e.get<std::string>());
      else if (e.is_null()) list.emplace_back(std::nullopt);
      else return Warn(member, "holds an entry that is not a string or null");
    }
    out = std::move(list);
  }

  void IntList(const char* member, std::vector<int32_t>& out) {
    auto* v = Find(member);
    if (!v) return;
    if (!v->is_array()) return Warn(member, "is not a list of integers");
    std::vector<int32_t> list;
    for (const auto& e : *v) {
      auto i = AsInt(e);
      if (!i) return Warn(member, "holds an entry that is not a 32-bit integer");
      list.push_back(*i);
    }
    out = std::move(list);
  }

  // An enumeration given as its name or its number; only declared values are taken.
  template <typename E>
  void Enum(const char* member, E& out) {
    auto* v = Find(member);
    if (!v) return;
    if (auto e = AsEnum<E>(*v)) out = *e;
    else Warn(member, "is not a known name or value");
  }

  // The placement table; a malformed row is skipped with a warning, the others are kept.
  void Placements(const char* member, std::vector<Tessary::AdPlacements>& out) {
    auto* v = Find(member);
    if (!v) return;
    if (!v->is_array()) return Warn(member, "is not a list of placement rows");
    std::vector<Tessary::AdPlacements> rows;
    for (size_t i = 0; i < v->size(); ++i) {
      const auto& row = (*v)[i];
      const std::string where = std::string(member) + "[" + std::to_string(i) + "]";
      if (!row.is_object()) {
        engine::Log::Warning("Settings file " + source_ + ": " + where + " is not an object; row skipped");
        continue;
      }
      auto use = row.find("Use");
      auto name = row.find("PlacementName");
      auto type = row.find("PlacementType");
      std::optional<Shared::PlacementNames> n = name == row.end() ? std::nullopt : AsEnum<Shared::PlacementNames>(*name);
      std::optional<Shared::PlacementTypes> t = type == row.end() ? std::nullopt : AsEnum<Shared::PlacementTypes>(*type);
      if (use == row.end() || !use->is_boolean() || !n || !t) {
        engine::Log::Warning("Settings file " + source_ + ": " + where +
                             " needs Use (true or false), PlacementName and PlacementType (names or values); row skipped");
        continue;
      }
      rows.emplace_back(use->get<bool>(), *n, *t);
    }
    out = std::move(rows);
  }

  void WarnUnknown() const {
    for (const auto& [key, value] : data_.items())
      if (!seen_.count(key))
        engine::Log::Warning("Settings file " + source_ + ": unknown member \"" + key + "\" ignored");
  }

 private:
  static std::optional<int32_t> AsInt(const nlohmann::json& v) {
    if (v.is_number_integer()) {
      const auto i = v.get<int64_t>();
      if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
      if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return std::nullopt;
      return int32_t(i);
    }
    return std::nullopt;
  }

  template <typename E>
  static std::optional<E> AsEnum(const nlohmann::json& v) {
    E out{};
    if (v.is_string()) {
      if (TryParse(v.get_ref<const std::string&>(), out)) return out;
      return std::nullopt;
    }
    if (auto i = AsInt(v)) {
      if (*NameOf(static_cast<E>(*i)) != '\0') return static_cast<E>(*i);
    }
    return std::nullopt;
  }

  const nlohmann::json& data_;
  std::string source_;
  std::set<std::string> seen_;
};

bool HasBlank(const std::string& assetPath) {
  return std::filesystem::path(assetPath).stem().string().find("Blank") != std::string::npos;
}

}  // namespace

TSYSettings& TSYSettings::Instance() {
  if (!instance) {
    const std::string file = engine::Resources::AssetPath(std::string("resources/") + kResourcePath + ".json");
    if (auto data = engine::Resources::LoadJson(kResourcePath)) {
      if (data->is_object()) {
        instance = std::make_unique<TSYSettings>(FromJson(*data, file));
      } else {
        engine::Log::Warning("Settings file " + file + " is not a JSON object; using the built-in defaults");
      }
    }
    if (!instance) instance = std::make_unique<TSYSettings>();
  }
  return *instance;
}

TSYSettings TSYSettings::FromJson(const nlohmann::json& data, const std::string& source) {
  TSYSettings s;
  if (!data.is_object()) {
    engine::Log::Warning("Settings file " + source + " is not a JSON object; using the built-in defaults");
    return s;
  }
  AssetReader r(data, source);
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
  r.Placements("AdPlacement", s.AdPlacement);
  r.IntList("ProjectIDs", s.ProjectIDs);
  r.WarnUnknown();
  return s;
}

std::optional<std::string> TSYSettings::GetRateUsURL() {
  const TSYSettings& s = Instance();
  switch (s.Platform) {
    case Platforms::Google: return s.RateUs_Google;
    case Platforms::Apple: return s.RateUs_Apple;
    case Platforms::Amazon: return s.RateUs_Amazon;
    case Platforms::UDP: return std::string("UPD RateUs");
  }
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
  for (const auto& row : Instance().AdPlacement)
    if (row.PlacementName == name) return row;
  return std::nullopt;
}

void TSYSettings::OverrideProjectSettings(bool enableTestAds, bool enableAdvertismenets, bool enableCrosspromo,
                                          bool enableLogs, Tessary::CampaignType campaignType,
                                          Tessary::CampaignType campaignOverride) {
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
  const TSYSettings& s = Instance();
  SharedUtils::ProjectID = s.ProjectID;
  SharedUtils::Signature = s.UserSignature.value_or("");
  SharedUtils::EnableLogs = s.EnableLogs;
  SharedUtils::TestAds = s.EnableTestAds;
  SharedUtils::Brand = s.Brand;
  // The shared data serves store links and server requests, which know no UDP channel.
  SharedUtils::Platform = s.Platform == Platforms::UDP ? Platforms::Google : s.Platform;
  SharedUtils::Category = s.Category;
}

void TSYSettings::SetTotalPlayers(int32_t count) { Instance().TotalPlayers = count; }

void TSYSettings::SetRateUsURLs() {
  const Endpoints& ep = Endpoints::Get();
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
  if (bundle.empty()) return false;
  std::string brand = NameOf(Brand);
  if (brand.empty()) return false;  // outside the four brands
  std::transform(brand.begin(), brand.end(), brand.begin(), [](unsigned char c) { return char(std::tolower(c)); });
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
  if (list.empty()) return false;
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
  if (std::find(ids.begin(), ids.end(), 0) != ids.end()) {
    message = "CrossPromo ID: 0 is forbidden !";
    ok = false;
  }
  // Groups in order of first appearance: the first value seen twice is the one reported.
  std::vector<int32_t> order;
  for (int32_t id : ids)
    if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
  for (int32_t id : order) {
    if (std::count(ids.begin(), ids.end(), id) > 1) {
      message = "CrossPromo ID: \"" + std::to_string(id) + "\" is defined multiple times !";
      return false;
    }
  }
  return ok;
}

void TSYSettings::ResetForTests() { instance.reset(); }
