// The mediation facade: the one persistent object through which the game reaches every
// monetization service. It starts the ad mediation SDK with the store's app key once consent
// has been settled, tracks the loaded banner and interstitial, shows banners, interstitials and
// rewarded videos, and passes consent, cross-promotion and analytics calls on to the components
// it attaches to its own object. The SDK's events reach it on the main thread, in the frame loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/enums.hpp"
#include "engine/component.hpp"
#include "engine/event.hpp"
#include "engine/object.hpp"

namespace platform {
struct AdError;
struct RewardedPlacement;
}  // namespace platform

class PL_PrivacyConsent;
class PL_GameAnalytics;
class VelmarAds;

class Pallora : public engine::Component {
 public:
  using AdTypes = VelmarInteractive::Shared::AdTypes;

  // The single live facade; set when the first facade wakes up.
  static inline engine::Ref<Pallora> Instance;
  // Raised each time a banner has finished loading.
  static inline engine::Event<> OnBannerAdLoaded;
  // Raised each time the SDK grants the reward of a rewarded video.
  static inline engine::Event<> OnRewardedVideoCompleted;

  bool IsInitialized = false;             // the SDK was started with a non-empty app key
  bool ConsentGiven = false;              // consent last handed to the SDK
  bool isBannerLoaded = false;            // a banner is loaded (hidden) and can be displayed
  bool isInterstitialLoaded = false;      // an interstitial is loaded and can be shown
  bool isRewardedVideoAvailable = false;  // last availability the SDK reported (stored only)
  std::optional<std::string> MED_KEY;     // app key of the store channel; a credential, never logged
  engine::Ref<PL_PrivacyConsent> _Privacy;
  engine::Ref<VelmarAds> _VelmarAds;
  engine::Ref<PL_GameAnalytics> _GameAnalytics;

  // A later facade destroys its whole object at once; the first becomes Instance and survives
  // scene changes.
  void Awake() override;
  // Forwards the pause state to the SDK once started; a resume reconnects attribution.
  void OnApplicationPause(bool paused) override;

  // Attaches the consent component (once; later calls reuse it) and starts the consent flow.
  void Initialize();
  // Starts the SDK with the channel's key (not when the key is empty), then cross-promotion and
  // analytics, then connects install attribution.
  void StartMediation();

  // Mediated ads, all on the SDK's default placement.
  void RequestBanner();
  bool IsBannerAvailable();  // true if loaded; otherwise requests one and answers false
  void ShowBanner();         // displays the loaded banner, or requests one
  void HideBanner();         // destroys the banner and requests the next one
  void RequestInterstitial();
  bool IsInterstitialAvailable();  // true if loaded; otherwise requests one and answers false
  bool ShowInterstitial();         // shows the loaded one (true), or requests one (false)
  bool IsRewardedVideoAvailable();  // asks the SDK now
  void ShowRewardedVideo();         // shows one when the SDK has one; otherwise nothing

  // Consent pass-through.
  void ShowConsentDialogue();
  void HideConsentDialogue();

  // Cross-promotion pass-through: the show operations answer whether a house ad was shown (false
  // until the cross-promotion system exists and has fetched its campaign); the hide operations
  // do nothing until the system exists.
  bool IsCrossPromoInitialized();
  bool ShowCrosspromoIcon();
  bool ShowCrosspromoBanner();
  bool ShowCrosspromoInterstitial();
  bool ShowCrosspromoVideo();
  bool ShowCrosspromoVideoWithPosition(float PosX, float PosY);
  bool ShowCrosspromoNativeAd();
  bool ShowCrosspromoNativeAdWithPosition(float PosX, float PosY);
  void HideCrosspromoIcon();
  void HideCrosspromoBanner();
  void HideCrosspromoVideo();
  void HideCrosspromoNativeAd();
  void DestroyCrossPromo(AdTypes adtype);

  // Analytics pass-through; nothing happens until analytics has been attached.
  void SceneLoadEvent(const std::string& LevelName);
  void SceneLoadEvent(const std::string& LevelName, int32_t LevelIndex);
  void LevelStartEvent(int32_t LevelIndex);
  void LevelWinEvent(int32_t LevelIndex);
  void LevelFailedEvent(int32_t LevelIndex);
  void CrossPromoAdDisplayed(AdTypes adType, const std::string& ApplicationName);
  void CrossPromoAdClicked(AdTypes adType, const std::string& ApplicationName);

  // SDK event handlers.
  void BannerAdLoadedEvent();
  void BannerAdLoadFailedEvent(const platform::AdError& error);
  void InterstitialAdReadyEvent();
  void InterstitialAdClosedEvent();
  void RewardedVideoAvailabilityChangedEvent(bool available);
  void RewardedVideoAdRewardedEvent(const platform::RewardedPlacement& placement);

  // Forgets the instance and the handlers of the two class-wide events.
  static void ResetForTests();

 private:
  void SubscribeSdkEvents();
  void StartCrossPromotion();
  void StartAnalytics();
  void ConnectAttribution();
};
