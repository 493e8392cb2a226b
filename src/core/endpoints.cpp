// Loading and overriding the deployment addresses.
#include "core/endpoints.hpp"

#include <memory>

#include "core/settings_asset_reader.hpp"
#include "engine/log.hpp"
#include "engine/resources.hpp"

namespace {

constexpr const char* kResource = "VelmarInteractive/Shared/Endpoints";

std::unique_ptr<Endpoints>& Held() {
  static std::unique_ptr<Endpoints> held;
  return held;
}

// An http(s) address without its trailing slash, or nothing.
std::optional<std::string> NormalizeBase(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return std::nullopt;
  std::string out = url;
  while (!out.empty() && out.back() == '/') out.pop_back();
  const size_t scheme = out.find("://");
  if (scheme == std::string::npos || out.size() <= scheme + 3) return std::nullopt;  // no host
  return out;
}

bool SetBase(std::string& member, const std::string& url, const char* what) {
  auto base = NormalizeBase(url);
  if (!base) {
    engine::Log::Warning(std::string("Ignoring ") + what + " address '" + url + "': only http:// and https:// addresses are accepted");
    return false;
  }
  member = *base;
  return true;
}

void Load(Endpoints& ep) {
  const auto data = engine::Resources::LoadJson(kResource);
  if (!data) return;  // missing file: the built-in loopback defaults serve
  if (!data->is_object()) {
    engine::Log::Warning(std::string("Resource ") + kResource + " is not a JSON object; using defaults");
    return;
  }
  SettingsAssetReader r(*data, "Resource", kResource);
  std::string studio = ep.StudioServer, region = ep.RegionServer;
  r.String("StudioServer", studio);
  r.String("RegionServer", region);
  SetBase(ep.StudioServer, studio, "studio server");
  SetBase(ep.RegionServer, region, "region server");
  r.String("GooglePlayPrefix", ep.GooglePlayPrefix);
  r.String("AmazonAppstorePrefix", ep.AmazonAppstorePrefix);
  r.String("AppStoreWebPrefix", ep.AppStoreWebPrefix);
  r.String("AppStoreAppPrefix", ep.AppStoreAppPrefix);
  r.String("AttributionKey", ep.AttributionKey);
  if (const nlohmann::json* policies = r.Find("PrivacyPolicy")) {
    if (!policies->is_object()) {
      r.Warn("PrivacyPolicy", "is not an object of brand names to addresses");
    } else {
      for (const auto& [brand, url] : policies->items()) {
        VelmarInteractive::Shared::Brands b{};
        if (!TryParse(brand, b)) {
          r.WarnText("PrivacyPolicy names an unknown brand \"" + brand + "\"");
          continue;
        }
        if (!url.is_string()) {
          r.Warn("PrivacyPolicy." + brand, "is not a string");
          continue;
        }
        ep.PrivacyPolicy[size_t(b)] = url.get<std::string>();
      }
    }
  }
}

}  // namespace

Endpoints& Endpoints::Get() {
  auto& held = Held();
  if (!held) {
    held = std::make_unique<Endpoints>();
    Load(*held);
  }
  return *held;
}

bool Endpoints::SetStudioServer(const std::string& url) { return SetBase(Get().StudioServer, url, "studio server"); }

bool Endpoints::SetRegionServer(const std::string& url) { return SetBase(Get().RegionServer, url, "region server"); }

const std::string& Endpoints::PrivacyPolicyOf(VelmarInteractive::Shared::Brands brand) const {
  static const std::string kNone;
  const auto i = static_cast<int32_t>(brand);
  if (i < 0 || i >= int32_t(PrivacyPolicy.size())) return kNone;
  return PrivacyPolicy[size_t(i)];
}

void Endpoints::ResetForTests() { Held().reset(); }
