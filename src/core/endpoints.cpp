// Loading and overriding the deployment addresses.
#include "core/endpoints.hpp"

#include <memory>

#include "core/settings_asset_reader.hpp"
#include "engine/log.hpp"
#include "engine/resources.hpp"

namespace {

// Keeps one process-wide set of server addresses, store prefixes and keys, built by the first
// Endpoints::Get() and held until ResetForTests. Loading starts from the header's defaults and
// replaces them with what the JSON resource supplies. Base addresses from the resource and from
// the setters both pass through SetBase and CleanBase, so a refused address leaves the earlier
// value in place. The setters go through Get(), so the resource is read before an override is
// applied and does not undo it.
constexpr const char* kResource = "VelmarInteractive/Shared/Endpoints";

// Null means not loaded yet. ResetForTests destroys the object, so references taken earlier from
// Get() must not be used after it.
std::unique_ptr<Endpoints>& Held() {
  static std::unique_ptr<Endpoints> held;
  return held;
}

bool Refuse(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

// host, "host:port" or "[v6]:port", nothing else.
bool CleanAuthority(const std::string& authority, std::string* why) {
  if (authority.empty()) return Refuse(why, "it has no host");
  if (authority.find('@') != std::string::npos) return Refuse(why, "it must not carry a user name or password");
  std::string host = authority, port;
  // A bracketed IPv6 host is split first, because its own colons would be taken for the port
  // separator: "[::1]:80" gives host "[::1]" and port "80".
  if (authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return Refuse(why, "its IPv6 host has no closing ']'");
    host = authority.substr(0, close + 1);
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return Refuse(why, "something follows its IPv6 host");
      port = rest.substr(1);
      if (port.empty()) return Refuse(why, "its port is empty");
    }
  } else if (const size_t colon = authority.find(':'); colon != std::string::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.empty()) return Refuse(why, "its port is empty");
  }
  if (host.empty() || host == "[]") return Refuse(why, "it has no host");
  if (!port.empty()) {
    // The length and digit tests must run before std::stoi, which throws on text without a number
    // or on one too large for int. "65536" passes both and fails the range.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) < 1 ||
        std::stoi(port) > 65535)
      return Refuse(why, "its port must be a number from 1 to 65535");
  }
  return true;
}

bool SetBase(std::string& member, const std::string& url, const char* what) {
  std::string why;
  auto base = Endpoints::CleanBase(url, &why);
  if (!base) {
    engine::Log::Warning(std::string("Ignoring ") + what + " address '" + Endpoints::Printable(url) + "': " + why);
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
  // Copies take the resource's text so that an unclean address never reaches the members; SetBase
  // then stores or refuses each one separately.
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
        // An unknown brand or a non-string address skips just that entry. A parsed brand is 0 to
        // 3, which keeps the index into the four-slot array in bounds.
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

std::string Endpoints::Printable(const std::string& text) {
  std::string out = text.substr(0, 200);
  // Without the cast, bytes from 0x80 up would be negative where char is signed and turn into '?'.
  // Replacing keeps the length, so the size comparison still detects a cut.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  if (text.size() > out.size()) out += "...";
  return out;
}

std::optional<std::string> Endpoints::CleanBase(const std::string& url, std::string* why) {
  const bool http = url.rfind("http://", 0) == 0, https = url.rfind("https://", 0) == 0;
  if (!http && !https) {
    Refuse(why, "only http:// and https:// addresses are accepted");
    return std::nullopt;
  }
  for (char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      Refuse(why, "it holds a control character");
      return std::nullopt;
    }
    if (c == ' ') {
      Refuse(why, "it holds a space");
      return std::nullopt;
    }
  }
  if (url.find('?') != std::string::npos || url.find('#') != std::string::npos) {
    Refuse(why, "a base address takes no query or fragment");
    return std::nullopt;
  }
  if (url.find('\\') != std::string::npos) {
    Refuse(why, "it holds a backslash");
    return std::nullopt;
  }
  std::string out = url;
  while (!out.empty() && out.back() == '/') out.pop_back();
  const size_t hostStart = out.find("://") + 3;
  const size_t pathStart = std::min(out.find('/', hostStart), out.size());
  if (!CleanAuthority(out.substr(hostStart, pathStart - hostStart), why)) return std::nullopt;
  return out;
}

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
  // The signed test catches negative values before the conversion to size_t. Both -1 and 4 get
  // kNone, which is static so that the returned reference stays valid.
  if (i < 0 || i >= int32_t(PrivacyPolicy.size())) return kNone;
  return PrivacyPolicy[size_t(i)];
}

void Endpoints::ResetForTests() { Held().reset(); }
