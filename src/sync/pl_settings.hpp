// The mediation library's settings asset: the mediation app key per store channel (the start-up
// sync may replace them for the run), ad-network and analytics ids kept for the editor tools,
// banner size and position, the integration-validation switch and the library's own brand and
// channel. Loaded on first use from "VelmarInteractive/Pallora/PLSettings"; changed only in memory.
// Keys and ids are credentials: nothing here writes one to the log.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/enums.hpp"
#include "core/records.hpp"
#include "platform/ad_sdk.hpp"

namespace VelmarInteractive::Pallora {

// Banner sizes the library can ask the mediation SDK for.
enum class BannerSizes : int32_t { LARGE = 0, RECTANGLE = 1, BANNER = 2, SMART = 3 };

const char* NameOf(BannerSizes v);  // "" for a value outside the enumeration
bool TryParse(std::string_view text, BannerSizes& out);

}  // namespace VelmarInteractive::Pallora

class PLSettings {
 public:
  using Brands = VelmarInteractive::Shared::Brands;
  using Platforms = VelmarInteractive::Shared::Platforms;
  using BannerSizes = VelmarInteractive::Pallora::BannerSizes;
  using MediationData = VelmarInteractive::Shared::MediationData;

  // One channel's id set; editor data, unset until authored.
  struct AdIds {
    std::optional<std::string> identifier;
    std::optional<std::string> platform;
    std::optional<std::string> admobAppId;
    std::optional<std::string> facebookAppId;
    std::optional<std::string> ironSourceAppKey;
    std::optional<std::string> gaGameKey;
    std::optional<std::string> gaSecretKey;
  };
  // The ad network's app id of one channel.
  struct AdMobIDs {
    std::string AppID;
    explicit AdMobIDs(std::string appID) : AppID(std::move(appID)) {}
  };
  // The analytics service's keys of one channel.
  struct GameAnalyticsIDs {
    std::string GameKey;
    std::string SecretKey;
    GameAnalyticsIDs(std::string gameKey, std::string secretKey)
        : GameKey(std::move(gameKey)), SecretKey(std::move(secretKey)) {}
  };

  // Where the editor tools create the asset.
  static constexpr const char* PLSettingsAssetName = "PLSettings";
  static constexpr const char* PLSettingsPath = "Resources/VelmarInteractive/Pallora";
  static constexpr const char* PLSettingsAssetExtension = ".asset";
  // The resource the game loads.
  static constexpr const char* kResourcePath = "VelmarInteractive/Pallora/PLSettings";

  bool EnablePlugin = false;                     // editor switch of the library
  std::optional<std::string> UserSignature;      // developer signature, 35 to 55 characters; editor checks only
  std::optional<std::string> BundleIdentifier;   // editor data
  Brands Brand = Brands::Vorlane;                // named in the consent texts; picks the privacy link
  Platforms Platform = Platforms::Google;        // store channel that picks the mediation key
  std::optional<std::string> MEDKEY_Google;      // mediation app key of Google, Amazon and UDP builds
  std::optional<std::string> MEDKEY_Amazon;      // kept, but no build reads it
  std::optional<std::string> MEDKEY_Apple;       // mediation app key of Apple builds
  std::optional<AdMobIDs> AdmobIDs_Google;
  std::optional<AdMobIDs> AdmobIDs_Amazon;
  std::optional<AdMobIDs> AdmobIDs_Apple;
  std::optional<std::string> Facebook_AppID;
  std::optional<GameAnalyticsIDs> GameAnalyticsIDs_Google;
  std::optional<GameAnalyticsIDs> GameAnalyticsIDs_Amazon;
  std::optional<GameAnalyticsIDs> GameAnalyticsIDs_Apple;
  AdIds Google_IDs;
  AdIds Amazon_IDs;
  AdIds Apple_IDs;
  std::optional<std::string> error;  // last message of CanGetIDs
  // Stored unchecked: a value outside the enumeration asks for the SDK's smart banner.
  BannerSizes BannerSize = BannerSizes::SMART;
  platform::BannerPosition BannerPosition = platform::BannerPosition::Bottom;
  bool Logs = false;        // editor switch; the run-time log switch is the kit's
  bool Validation = false;  // ask the mediation SDK to validate its integration at start

  // The loaded asset: the resource on first use, or a fresh instance when it yields nothing.
  static PLSettings& Instance();
  // Fills an instance from an asset's JSON. Members of the wrong type are engine warnings that
  // name `source` and the member (never its value) and keep their construction value.
  static PLSettings FromJson(const nlohmann::json& data, const std::string& source);

  static Brands GetBrand() { return Instance().Brand; }
  static Platforms GetPlatform() { return Instance().Platform; }
  static std::optional<std::string> GetMediationKey_Google() { return Instance().MEDKEY_Google; }
  static std::optional<std::string> GetMediationKey_Apple() { return Instance().MEDKEY_Apple; }
  static std::optional<std::string> GetFacebookKey() { return Instance().Facebook_AppID; }
  static bool GetValidation() { return Instance().Validation; }
  static platform::BannerPosition GetBannerPosition() { return Instance().BannerPosition; }
  static void SetBrand(Brands brand) { Instance().Brand = brand; }
  static void SetPlatform(Platforms platform) { Instance().Platform = platform; }
  // The ad network's app id of the channel: Google and Amazon read the Google record, Apple its
  // own; other channels, and a record that is not set, answer "".
  static std::string GetAdmobAppID();
  // The SDK's banner size of the same name; any other stored value gives the smart banner.
  static platform::BannerSize GetBannerSize();
  // Takes the server's keys in array order: "Google", "Amazon" and "Apple" (exact spelling)
  // replace that channel's key, a later element winning; every other platform text is skipped.
  static void OverrideMediationKeys(const std::vector<MediationData>& keys);

  // Editor checks. CanGetIDs writes the brand check's message into `error`.
  bool CanGetIDs();
  bool CanSyncMediationKey() const;  // some channel has a non-empty key
  // UserSignature (the field) present and 35 to 55 characters long.
  bool ValidateSignature(const std::string& signature, std::string& message) const;
  // The app's bundle identifier contains the lower-cased name of Brand (the field); a Brand
  // outside the enumeration fails without a message.
  bool ValidateBrand(Brands brand, std::string& message) const;

  // Editor operations; they do nothing in the game.
  void TogglePluginState() {}
  void SetScriptDefineSymbols(const std::string& symbol, bool isActive) { (void)symbol, (void)isActive; }
  void GetMediationKeys() {}
  void UploadMediationKeys() {}
  void ResetPL() {}
  void FetchMediationKeys() {}
  void SyncMediationKeys() {}

  // Forgets the loaded instance; the next Instance() loads the resource again.
  static void ResetForTests();

 private:
  static inline std::unique_ptr<PLSettings> instance;
};
