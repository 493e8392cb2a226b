// The kit settings asset: the project's identity on the studio server, the switches the server
// may override at start-up, store and social links, time scales, player locks and the placement
// table. Loaded on first use from the resource "VelmarInteractive/Tessary/TSYSettings"; every
// member the file leaves out (or gives with the wrong type, which is logged) keeps its
// construction value. Run-time changes stay in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/enums.hpp"
#include "core/records.hpp"

class TSYSettings {
 public:
  using Brands = VelmarInteractive::Shared::Brands;
  using Platforms = VelmarInteractive::Shared::Platforms;
  using ProjectCategory = VelmarInteractive::Shared::ProjectCategory;
  using PlacementNames = VelmarInteractive::Shared::PlacementNames;
  using AdPlacements = VelmarInteractive::Tessary::AdPlacements;

  // Where the editor tools create the asset.
  static constexpr const char* TSYSettingsAssetName = "TSYSettings";
  static constexpr const char* TSYSettingsPath = "Resources/VelmarInteractive/Tessary";
  static constexpr const char* TSYSettingsAssetExtension = ".asset";
  // The resource the game loads.
  static constexpr const char* kResourcePath = "VelmarInteractive/Tessary/TSYSettings";

  std::optional<std::string> UserSignature;  // studio-server signature, 35 to 55 characters; a credential
  int32_t ProjectID = 0;                     // -1 means "not assigned" and stops the sync
  std::optional<std::string> ProjectName;     // editor data
  std::optional<std::string> CompanyName;     // editor data
  std::optional<std::string> BundleIdentifier;  // editor data
  std::optional<std::string> AppleID;        // numeric App Store id
  std::optional<std::string> ProjectVersion;  // editor data
  Brands Brand = Brands::Vorlane;
  ProjectCategory Category = ProjectCategory::Action;
  Platforms Platform = Platforms::Google;
  std::optional<std::string> Icon;  // asset path of this game's icon; editor data
  bool EnableAdvertisements = false;
  bool EnableTestAds = false;
  bool EnableCrossPromo = false;
  // The member names match their type's name, so the type is always spelled out in full here.
  ::VelmarInteractive::Tessary::CampaignType CampaignType =
      ::VelmarInteractive::Tessary::CampaignType::UniversalCampaign;
  ::VelmarInteractive::Tessary::CampaignType ReceiveUniversalAds =
      ::VelmarInteractive::Tessary::CampaignType::UniversalCampaign;
  bool EnableLogs = false;
  std::string RateUs_Google = "Not Fetched";
  std::string RateUs_Amazon = "Not Fetched";
  std::string RateUs_Apple = "Not Fetched";
  std::string MoreGames_Google = "Not Fetched";
  std::string MoreGames_Amazon = "Not Fetched";
  std::string MoreGames_Apple = "Not Fetched";
  std::string SocialMedia_Facebook = "Not Fetched";
  std::string SocialMedia_Instagram = "Not Fetched";
  std::string SocialMedia_Youtube = "Not Fetched";
  std::optional<std::string> PromoText_1;  // editor data
  std::optional<std::string> PromoText_2;  // editor data
  std::optional<std::string> PromoText_3;  // editor data
  std::vector<std::optional<std::string>> InterstitialAds;  // asset paths (unset entries allowed); editor data
  std::vector<std::optional<std::string>> VideoAds;         // asset paths; editor data
  bool FadeTransition = true;
  float DefaultTimeScale = 1.0f;
  float PauseTimeScale = 0.01f;  // not 0, so real-time waits and UI keep running
  bool LockLevels = true;
  int32_t PlayableLevels = 10;
  bool LockPlayers = true;
  int32_t TotalPlayers = 3;
  std::vector<AdPlacements> AdPlacement;  // the placement table, first match wins
  std::vector<int32_t> ProjectIDs;        // studio projects this game promotes

  // The loaded asset: the resource on first use, or a fresh instance when it yields nothing.
  static TSYSettings& Instance();
  // Fills an instance from an asset's JSON; members of the wrong type are logged as engine
  // warnings naming `source` and the member, and keep their construction value.
  static TSYSettings FromJson(const nlohmann::json& data, const std::string& source);

  static std::optional<std::string> GetSignature() { return Instance().UserSignature; }
  static int32_t GetProjectID() { return Instance().ProjectID; }
  static Platforms GetPlatform() { return Instance().Platform; }
  static Brands GetBrand() { return Instance().Brand; }
  static bool IsAdvertisementsEnabled() { return Instance().EnableAdvertisements; }
  static bool IsCrossPromoEnabled() { return Instance().EnableCrossPromo; }
  static bool EnableFadeTransition() { return Instance().FadeTransition; }
  static float GetDefaultTimeScale() { return Instance().DefaultTimeScale; }
  static float GetPauseTimeScale() { return Instance().PauseTimeScale; }
  static int32_t GetPlayableLevels() { return Instance().PlayableLevels; }
  static bool GetLockLevels() { return Instance().LockLevels; }
  static int32_t GetTotalPlayers() { return Instance().TotalPlayers; }
  static bool GetLockPlayers() { return Instance().LockPlayers; }
  static std::string GetFacebookURL() { return Instance().SocialMedia_Facebook; }
  static std::string GetInstagramURL() { return Instance().SocialMedia_Instagram; }
  static std::string GetYoutubeURL() { return Instance().SocialMedia_Youtube; }
  // The review link of this build's channel: "UPD RateUs" for UDP, none for unknown channels.
  static std::optional<std::string> GetRateUsURL();
  // The studio's other games for this build's channel; none for UDP and unknown channels.
  static std::optional<std::string> GetMoreGamesURL();

  // The first row for name in list order, or none (callers log the missing-placement warning).
  static std::optional<AdPlacements> GetPlacementByName(PlacementNames name);
  // Server overrides, stored in this order; the campaign values are stored unchecked.
  static void OverrideProjectSettings(bool enableTestAds, bool enableAdvertismenets, bool enableCrosspromo,
                                      bool enableLogs, ::VelmarInteractive::Tessary::CampaignType campaignType,
                                      ::VelmarInteractive::Tessary::CampaignType campaignOverride);
  // Replaces the placement table as a whole.
  static void OverridePlacements(std::vector<AdPlacements> list);
  // Copies the project data into SharedUtils; a UDP build is copied as Google.
  static void OverrideSharedData();
  static void SetTotalPlayers(int32_t count);  // stores TotalPlayers

  // Editor tools. Each validator answers whether its check passed and, when it fails, writes its
  // message into `message` (otherwise left as it was; ValidateAppleID clears it when it passes).
  void SetRateUsURLs();  // review links from the store prefixes, the bundle identifier and AppleID
  bool ValidateSignature(const std::string& signature, std::string& message) const;
  // The app's bundle identifier must contain the lower-cased name of Brand (the field).
  bool ValidateBundleIdentifier(Brands brand, std::string& message) const;
  bool IsBundleIDValid() const;
  bool ValidateAppleID(const std::string& id, std::string& message) const;
  bool VerifyIcon(const std::optional<std::string>& icon, std::string& message) const;
  bool ValidateIcon(const std::optional<std::string>& icon) const;  // set, and its name has no "Blank"
  bool VerifyStatements(const std::string& statement, std::string& message) const;
  bool VerifyInterstitialAds(const std::vector<std::optional<std::string>>& list, std::string& message) const;
  bool ValidateInterstitial(const std::vector<std::optional<std::string>>& list) const;
  bool VerifyVideoAds(const std::vector<std::optional<std::string>>& list, std::string& message) const;
  bool ValidateVideo(const std::vector<std::optional<std::string>>& list) const;
  bool VerifyCrossPromos(const std::vector<int32_t>& ids, std::string& message) const;
  std::optional<std::string> GetIcon() const { return Icon; }  // editor data
  const std::vector<std::optional<std::string>>& GetInterstitialAds() const { return InterstitialAds; }
  const std::vector<std::optional<std::string>>& GetVideoAds() const { return VideoAds; }

  // Forgets the loaded instance; the next Instance() loads the resource again.
  static void ResetForTests();

 private:
  static inline std::unique_ptr<TSYSettings> instance;
};
