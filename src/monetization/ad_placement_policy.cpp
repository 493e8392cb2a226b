// The placement decisions and the forwarders to the mediation facade.
#include "monetization/ad_placement_policy.hpp"

#include <memory>

#include "core/save_system.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "engine/log.hpp"
#include "monetization/pallora.hpp"

using VelmarInteractive::Shared::NameOf;
using VelmarInteractive::Shared::PlacementTypes;
using VelmarInteractive::Shared::SharedUtils;

namespace {

// Both availability checks, in their order; true when the facade can take a request.
bool FacadeReady() { return AdsManager::IsPLAvailable() && AdsManager::IsPLInitialized(); }

// Takes the line without its name, so the text passed in has to end where the enum's name should
// follow.
std::string WithName(const char* line, AdsManager::PlacementNames name) { return std::string(line) + NameOf(name); }

}  // namespace

// FacadeReady() asks this first, and its && stops there on false, which keeps IsPLInitialized()
// from reading through an empty Instance.
bool AdsManager::IsPLAvailable() {
  if (Pallora::Instance) return true;
  SharedUtils::ShowWarning_TSY("Pallora Instance Not Available !");
  return false;
}

// Reads Pallora::Instance without testing it. The answer is false even if Initialize() sets the
// flag before it returns, because the flag is not read again, so the caller gives up this time in
// either case.
bool AdsManager::IsPLInitialized() {
  if (Pallora::Instance->IsInitialized) return true;
  SharedUtils::ShowWarning_TSY("Pallora Instance Not Initialized !");
  // This request is dropped; the start makes a later one possible.
  Pallora::Instance->Initialize();
  return false;
}

// The project switch is tested before the row's own, so with ads off everywhere the log names the
// project and not the placement. Only requests made through here obey these two switches; the
// functions below can be called past them.
void AdsManager::ShowAds(const AdPlacements& placementData) {
  if (!TSYSettings::IsAdvertisementsEnabled()) {
    SharedUtils::ShowWarning_TSY("Ads are turned off for this Project !");
    return;
  }
  if (!placementData.Use) {
    SharedUtils::ShowMessage_TSY("Ads are turned off for this Placement !");
    return;
  }
  switch (placementData.PlacementType) {
    case PlacementTypes::Network: ShowAdvertisement(placementData.PlacementName); break;
    case PlacementTypes::CrossPromo: ShowHouseAdvertisement(placementData.PlacementName); break;
    case PlacementTypes::Both: ShowHouseAdvertisementConditional(placementData.PlacementName); break;
    default: break;  // a stored type outside the three shows nothing
  }
}

// The facade's answer is not used: when no interstitial is loaded, ShowInterstitial() asks for one
// and this call shows nothing.
void AdsManager::ShowAdvertisement(PlacementNames name) {
  if (!FacadeReady()) return;
  SharedUtils::ShowMessage_TSY(WithName("Show Advertisement Called ----------> Placement Name : ", name));
  Pallora::Instance->ShowInterstitial();
}

// With cross-promotion off this ends without any ad; the network fallback below is reached only
// when the switch is on and the facade could not show a house ad.
void AdsManager::ShowHouseAdvertisement(PlacementNames name) {
  if (!TSYSettings::IsCrossPromoEnabled()) return;
  if (!FacadeReady()) return;
  // False means that the campaign is not fetched yet or that the house system had nothing to show.
  if (!Pallora::Instance->ShowCrosspromoInterstitial()) {
    ShowAdvertisement(name);
    return;
  }
  // Runs only once a house ad is up, so the fallback above leaves the banner alone.
  HideBanner();
  SharedUtils::ShowMessage_TSY(WithName("Show CrossPromo Called ----------> Placement Name : ", name));
}

// With cross-promotion off every turn goes to the network and the counter stands still. Otherwise
// a call that passes the checks moves the counter by one, even if the chosen ad could not be
// shown.
void AdsManager::ShowHouseAdvertisementConditional(PlacementNames name) {
  if (!TSYSettings::IsCrossPromoEnabled()) {
    ShowAdvertisement(name);
    return;
  }
  if (!FacadeReady()) return;
  if (!SaveData::Instance) {
    // The counter lives in the save record: read the file first (as the start-up does), so the
    // save below keeps the player's progress.
    SaveData::Instance = std::make_unique<SaveData>();
    TSY_SaveSystem::LoadProgress();
  }
  // The choice and the new value both come from this one reading, whatever happens to the record
  // while the ad is up.
  const int32_t c = SaveData::Instance->VelmarAdsConditionalCounter;
  if (c % 5 == 0)
    ShowHouseAdvertisement(name);
  else
    ShowAdvertisement(name);
  // The record may have been replaced while the ad was shown; write to the current one.
  if (SaveData::Instance) {
    // From 0 the counter runs 0, 1, 2, 3, 4, 5, 6, 1, 2 and so on: 5 still becomes 6, and 6 wraps
    // to 1, not 0. House turns fall on 0 and 5, so each later round of six calls holds one house
    // turn and five network turns.
    SaveData::Instance->VelmarAdsConditionalCounter = c > 5 ? 1 : c + 1;
    // Saved at once, so that the alternation carries on after a restart.
    TSY_SaveSystem::SaveProgress();
  }
}

// If no banner is loaded, this only requests one; that banner stays hidden until a later call
// displays it.
void AdsManager::ShowBanner(PlacementNames name) {
  if (!FacadeReady()) return;
  SharedUtils::ShowMessage_TSY(WithName("Show Banner Called ----------> Placement Name : ", name));
  Pallora::Instance->ShowBanner();
}

// The facade destroys the banner and loads a new one, so the next ShowBanner() can find one ready.
void AdsManager::HideBanner() {
  if (!FacadeReady()) return;
  SharedUtils::ShowMessage_TSY("Hide Banner Called ---------->");
  Pallora::Instance->HideBanner();
}

// Logs nothing and starts nothing, unlike the other requests. GameLoose() uses the answer to
// decide whether a revive is offered at all.
bool AdsManager::IsRewardVideoAvailable() {
  // Asked without the availability checks; a missing facade simply has no video.
  return Pallora::Instance && Pallora::Instance->IsRewardedVideoAvailable();
}

// Returns nothing about the outcome. The reward arrives later through
// Pallora::OnRewardedVideoCompleted, so a caller subscribes before calling, as ReviveGame() does;
// a dropped request raises no event.
void AdsManager::ShowRewardedVideo() {
  if (!FacadeReady()) return;
  SharedUtils::ShowMessage_TSY("Rewarded Video Called ----------> Generic");
  Pallora::Instance->ShowRewardedVideo();
}

// As the facade is checked first, a missing facade is warned about, and one that is not started is
// asked to start, even with house ads switched off.
void AdsManager::ShowCrosspromoIcon() {
  if (!FacadeReady() || !TSYSettings::IsCrossPromoEnabled()) return;
  SharedUtils::ShowMessage_TSY("Show Crosspromo Icon Called ---------->");
  Pallora::Instance->ShowCrosspromoIcon();
}

void AdsManager::HideCrosspromoIcon() {
  if (!FacadeReady() || !TSYSettings::IsCrossPromoEnabled()) return;
  SharedUtils::ShowMessage_TSY("Hide Crosspromo Icon Called ---------->");
  Pallora::Instance->HideCrosspromoIcon();
}

void AdsManager::ShowCrosspromoVideo() {
  if (!FacadeReady() || !TSYSettings::IsCrossPromoEnabled()) return;
  SharedUtils::ShowMessage_TSY("Show Crosspromo Video Called ---------->");
  Pallora::Instance->ShowCrosspromoVideo();
}

void AdsManager::HideCrosspromoVideo() {
  if (!FacadeReady() || !TSYSettings::IsCrossPromoEnabled()) return;
  SharedUtils::ShowMessage_TSY("Hide Crosspromo Video Called ---------->");
  Pallora::Instance->HideCrosspromoVideo();
}

// The switch comes first here: with house ads off the facade is neither checked nor asked to
// start.
void AdsManager::ShowCrosspromoNativeAd() {
  if (!TSYSettings::IsCrossPromoEnabled() || !FacadeReady()) return;
  SharedUtils::ShowMessage_TSY("Show Crosspromo NativeAd Called ---------->");
  Pallora::Instance->ShowCrosspromoNativeAd();
}

void AdsManager::HideCrosspromoNativeAd() {
  if (!TSYSettings::IsCrossPromoEnabled() || !FacadeReady()) return;
  SharedUtils::ShowMessage_TSY("Hide Crosspromo NativeAd Called ---------->");
  Pallora::Instance->HideCrosspromoNativeAd();
}

// The analytics calls pass the same start check as ads but ignore the ad and house-ad switches. An
// event sent before the facade has started is lost.
void AdsManager::SceneLoadEvent(const std::string& CurrentScene) {
  if (!FacadeReady()) return;
  Pallora::Instance->SceneLoadEvent(CurrentScene);
}

void AdsManager::SceneLoadEvent(const std::string& CurrentScene, int32_t LevelIndex) {
  if (!FacadeReady()) return;
  Pallora::Instance->SceneLoadEvent(CurrentScene, LevelIndex);
}

void AdsManager::LevelStartEvent(int32_t levelIndex) {
  if (!FacadeReady()) return;
  Pallora::Instance->LevelStartEvent(levelIndex);
}

// GameWin() calls this for every counted win, including one that completes only a sub-level.
void AdsManager::LevelCompletedEvent(int32_t levelIndex) {
  if (!FacadeReady()) return;
  Pallora::Instance->LevelWinEvent(levelIndex);
}

// A level that is revived and lost again is reported twice, since the revive reopens the level for
// a new outcome.
void AdsManager::LevelFailedEvent(int32_t levelIndex) {
  if (!FacadeReady()) return;
  Pallora::Instance->LevelFailedEvent(levelIndex);
}
