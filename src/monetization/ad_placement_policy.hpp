// The one place where screens ask for ads. From the project's switches and a screen's placement
// row it decides between nothing, a network interstitial, a house interstitial, or the two in a
// fixed alternation kept in the save record; it forwards banner, rewarded-video, house-ad view
// and analytics requests to the mediation facade behind the same availability checks.
//
// Every request that finds the facade missing or not started is dropped (not queued); one that
// finds it not started also asks it to start, so a later request may succeed. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/enums.hpp"
#include "core/records.hpp"

class AdsManager {
 public:
  using PlacementNames = VelmarInteractive::Shared::PlacementNames;
  using AdPlacements = VelmarInteractive::Tessary::AdPlacements;

  AdsManager() = default;  // holds nothing; everything is class-level

  // True when the facade exists; otherwise warns "Pallora Instance Not Available !".
  static bool IsPLAvailable();
  // True when the facade has started; otherwise warns "Pallora Instance Not Initialized !" and
  // asks it to start. Ask only after IsPLAvailable() answered true.
  static bool IsPLInitialized();

  // The screens' entry point: shows what the row asks for, if ads are on for the project and the
  // row. How often a screen asks is the screen's own interval counter (authored in the settings
  // asset and the scene); every request that gets here is served.
  static void ShowAds(const AdPlacements& placementData);
  // A network interstitial.
  static void ShowAdvertisement(PlacementNames name);
  // A house interstitial (with the banner hidden first), or a network one when none can be shown.
  static void ShowHouseAdvertisement(PlacementNames name);
  // House and network interstitials alternating by the save record's counter: a house ad at
  // counter 0 and 5, the counter running 0..6 and then 1..6 again; saved at every call that
  // reaches the facade.
  static void ShowHouseAdvertisementConditional(PlacementNames name);

  static void ShowBanner(PlacementNames name);  // regardless of the ad switch and the placement table
  static void HideBanner();
  // Whether the facade has a rewarded video ready; false when there is no facade.
  static bool IsRewardVideoAvailable();
  static void ShowRewardedVideo();
  static void ShowCrosspromoIcon();      // checks the facade first, then the house-ad switch
  static void HideCrosspromoIcon();
  static void ShowCrosspromoVideo();
  static void HideCrosspromoVideo();
  static void ShowCrosspromoNativeAd();  // checks the house-ad switch first, silently
  static void HideCrosspromoNativeAd();

  // Analytics, forwarded as they are.
  static void SceneLoadEvent(const std::string& CurrentScene);
  static void SceneLoadEvent(const std::string& CurrentScene, int32_t LevelIndex);
  static void LevelStartEvent(int32_t levelIndex);
  static void LevelCompletedEvent(int32_t levelIndex);
  static void LevelFailedEvent(int32_t levelIndex);
};
