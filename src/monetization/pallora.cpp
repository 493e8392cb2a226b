/*
 * Runs the single facade behind which the ad SDK, house ads, analytics, consent and attribution
 * sit. Initialize() runs the consent flow, while StartMediation() reads the stored answer and then
 * starts the services, so consent has to be settled before it. Banners and interstitials share one
 * cycle: a request clears the loaded flag, the SDK's event sets it, and a show call either
 * displays the ad or requests one. House-ad and analytics calls do nothing until StartMediation()
 * has created their components.
 */
#include "monetization/pallora.hpp"

#include "core/endpoints.hpp"
#include "core/shared_utils.hpp"
#include "crosspromo/velmar_ads.hpp"
#include "crosspromo/velmar_ads_views.hpp"
#include "engine/key_value_store.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "monetization/pl_game_analytics.hpp"
#include "monetization/pl_privacy_consent.hpp"
#include "platform/ad_sdk.hpp"
#include "platform/attribution.hpp"
#include "sync/pl_settings.hpp"

using VelmarInteractive::Shared::Platforms;
using VelmarInteractive::Shared::SharedUtils;

namespace {

platform::AdNetwork& Sdk() { return platform::AdNetwork::Get(); }

// Adds h to the event unless the same handler is already there.
template <typename... Args>
void SubscribeOnce(engine::Event<Args...>& event, engine::Handler<Args...> h) {
  // StartMediation() can run more than once, and a handler added twice would pass on one reward
  // twice. The key is read here, before the next line moves the handler away.
  event.Remove(h.key);
  event.Add(std::move(h));
}

}  // namespace

// ---- life cycle ----

void Pallora::Awake() {
  // A second facade, such as one from a scene loaded again, removes its whole object and returns
  // before it can replace Instance, so the first keeps its loaded flags and components.
  if (Instance && Instance.get() != this) {
    engine::DestroyImmediate(&gameObject());
    return;
  }
  Instance = this;
  // Only an object without a parent is marked to be kept; a facade placed under another object is
  // left unmarked.
  if (gameObject().parent() == nullptr) gameObject().KeepAcrossScenes();
}

// Before the start the SDK has not been initialized, so it is told nothing. Coming back from a
// pause also connects attribution again.
void Pallora::OnApplicationPause(bool paused) {
  if (!IsInitialized) return;
  Sdk().OnApplicationPause(paused);
  if (!paused) ConnectAttribution();
}

void Pallora::Initialize() {
  // One consent component for the facade's life; a later call runs its flow again.
  if (!_Privacy) _Privacy = gameObject().AddComponent<PL_PrivacyConsent>();
  // IsInitialized is not set here but in StartMediation(), so requests may still be dropped for a
  // while after this call.
  _Privacy->InitializePrivacy();
}

// An empty key skips only the mediated ads; house ads, analytics and attribution are started in
// both cases.
void Pallora::StartMediation() {
  SharedUtils::ShowMessage_PL("Initializing Mediation!");
  // Any platform setting other than Apple uses the Google key.
  MED_KEY = PLSettings::GetPlatform() == Platforms::Apple ? PLSettings::GetMediationKey_Apple()
                                                          : PLSettings::GetMediationKey_Google();
  if (!MED_KEY || MED_KEY->empty()) {
    IsInitialized = false;
    SharedUtils::ShowError_PL("Mediation key is empty. Aborting initialization !");
  } else {
    // Means that a key was found and the start is under way, not that an ad is loaded; from here
    // on AdsManager lets requests through.
    IsInitialized = true;
    // Only the stored accepted value counts as consent; a missing entry reads as 0.
    ConsentGiven = engine::KeyValueStore::Get().GetInt(PL_PrivacyConsent::kConsentKey, 0) ==
                   PL_PrivacyConsent::kConsentAccepted;
    platform::AdNetwork& sdk = Sdk();
    // Handed over before Init(), so that the SDK starts with the player's answer.
    sdk.SetConsent(ConsentGiven);
    if (PLSettings::GetValidation()) sdk.ValidateIntegration();
    sdk.Init(*MED_KEY);
    // Subscribed before the two requests below, so that their loaded events find a handler;
    // without one the loaded flags would stay false.
    SubscribeSdkEvents();
    RequestBanner();
    RequestInterstitial();
  }
  StartCrossPromotion();
  StartAnalytics();
  ConnectAttribution();
}

void Pallora::SubscribeSdkEvents() {
  platform::AdNetwork& sdk = Sdk();
  SubscribeOnce(sdk.onBannerAdLoaded, engine::Bind(this, &Pallora::BannerAdLoadedEvent));
  SubscribeOnce(sdk.onBannerAdLoadFailed, engine::Bind(this, &Pallora::BannerAdLoadFailedEvent));
  SubscribeOnce(sdk.onInterstitialAdReady, engine::Bind(this, &Pallora::InterstitialAdReadyEvent));
  SubscribeOnce(sdk.onInterstitialAdClosed, engine::Bind(this, &Pallora::InterstitialAdClosedEvent));
  SubscribeOnce(sdk.onRewardedVideoAvailabilityChanged,
                engine::Bind(this, &Pallora::RewardedVideoAvailabilityChangedEvent));
  SubscribeOnce(sdk.onRewardedVideoAdRewarded, engine::Bind(this, &Pallora::RewardedVideoAdRewardedEvent));
}

void Pallora::StartCrossPromotion() {
  SharedUtils::ShowMessage_PL("Initializing Crosspromo!");
  // One cross-promotion system for the facade's life: a later start finds its fetch running or
  // done and does not download into the same cache again.
  if (!_VelmarAds) _VelmarAds = gameObject().AddComponent<VelmarAds>();
  _VelmarAds->VelmarAdsInit();
}

void Pallora::StartAnalytics() {
  SharedUtils::ShowMessage_PL("Initializing Analytics !");
  // One analytics component for the facade's life; a later start initializes it again.
  if (!_GameAnalytics) _GameAnalytics = gameObject().AddComponent<PL_GameAnalytics>();
  _GameAnalytics->InitializeAnalytics();
}

// Called at each start and at each return from a pause once the facade is started, so it has to
// bear repeated calls.
void Pallora::ConnectAttribution() { platform::Attribution::Instance(Endpoints::Get().AttributionKey).Connect(); }

// ---- mediated ads ----

void Pallora::RequestBanner() {
  // Cleared before loading, so ShowBanner() displays nothing until BannerAdLoadedEvent() reports
  // the new banner.
  isBannerLoaded = false;
  SharedUtils::ShowMessage_PL("Requesting Banner.");
  Sdk().LoadBanner(PLSettings::GetBannerSize(), PLSettings::GetBannerPosition());
}

// Not a plain query: each call without a loaded banner sends another load request, so don't ask it
// every frame.
bool Pallora::IsBannerAvailable() {
  if (isBannerLoaded) return true;
  RequestBanner();
  return false;
}

// The flag stays set after display, so further calls display the same banner until HideBanner() or
// a new request clears it.
void Pallora::ShowBanner() {
  if (isBannerLoaded) {
    SharedUtils::ShowMessage_PL("Showing Banner.");
    Sdk().DisplayBanner();
  } else {
    RequestBanner();
  }
}

void Pallora::HideBanner() {
  SharedUtils::ShowMessage_PL("Destroying Banner.");
  Sdk().DestroyBanner();
  // The banner was destroyed, not just hidden, so a replacement is loaded now; this also clears
  // the loaded flag.
  RequestBanner();
}

void Pallora::RequestInterstitial() {
  isInterstitialLoaded = false;
  SharedUtils::ShowMessage_PL("Requesting Interstitial.");
  Sdk().LoadInterstitial();
}

// Like IsBannerAvailable(), it requests an interstitial whenever the answer is false.
bool Pallora::IsInterstitialAvailable() {
  if (isInterstitialLoaded) return true;
  RequestInterstitial();
  return false;
}

// True means that the SDK was told to show the ad. The loaded flag is not cleared here but by the
// request that follows when the ad is closed.
bool Pallora::ShowInterstitial() {
  if (!isInterstitialLoaded) {
    RequestInterstitial();
    return false;
  }
  SharedUtils::ShowMessage_PL("Showing Interstitial.");
  Sdk().ShowInterstitial();
  return true;
}

// Asks the SDK each time instead of using isRewardedVideoAvailable, which holds only the last
// reported change.
bool Pallora::IsRewardedVideoAvailable() { return Sdk().IsRewardedVideoAvailable(); }

// With no video ready it ends silently, and no reward event follows from this call.
void Pallora::ShowRewardedVideo() {
  if (!IsRewardedVideoAvailable()) return;
  SharedUtils::ShowMessage_PL("Showing RewardedVideo.");
  Sdk().ShowRewardedVideo();
}

// ---- SDK events ----

void Pallora::BannerAdLoadedEvent() {
  SharedUtils::ShowMessage_PL("Banner Loaded.");
  isBannerLoaded = true;
  Sdk().HideBanner();  // a fresh banner stays hidden until ShowBanner displays it
  if (OnBannerAdLoaded.HasHandlers()) OnBannerAdLoaded.Invoke();
}

// The loaded flag stays false and nothing is retried here; the next ShowBanner(), HideBanner() or
// IsBannerAvailable() sends a new request.
void Pallora::BannerAdLoadFailedEvent(const platform::AdError& error) {
  SharedUtils::ShowMessage_PL("Banner Failed to load: " + error.ToString());
}

void Pallora::InterstitialAdReadyEvent() {
  SharedUtils::ShowMessage_PL("Interstitial Loaded.");
  isInterstitialLoaded = true;
}

// Loads the next interstitial as soon as one is closed, so that it can be ready before the next
// placement asks.
void Pallora::InterstitialAdClosedEvent() { RequestInterstitial(); }

void Pallora::RewardedVideoAvailabilityChangedEvent(bool available) {
  isRewardedVideoAvailable = available;
  SharedUtils::ShowMessage_PL("RewardedVideo Loaded.");
}

// The placement is not passed on, so a listener can't tell which video was rewarded and has to
// remember whether it asked, as TSY_GamePlay does with reviveAsked_.
void Pallora::RewardedVideoAdRewardedEvent(const platform::RewardedPlacement& placement) {
  (void)placement;
  SharedUtils::ShowMessage_PL("RewardedVideo completed.");
  // A handler may unsubscribe itself during this call; the revive's handler does so first thing.
  if (OnRewardedVideoCompleted.HasHandlers()) OnRewardedVideoCompleted.Invoke();
}

// ---- consent ----

void Pallora::ShowConsentDialogue() {
  // Before the first Initialize() there is no consent component, and the call does nothing.
  if (_Privacy) _Privacy->ShowConsent();
}

void Pallora::HideConsentDialogue() {
  if (_Privacy) _Privacy->HideConsent();
}

// ---- cross-promotion ----
// The shows need a system that has fetched its campaign; each answers whether a house ad was
// actually shown, so that a placement can fall back to a network ad. The hides need only the
// system.

bool Pallora::IsCrossPromoInitialized() { return _VelmarAds && _VelmarAds->FetchCompleted; }
bool Pallora::ShowCrosspromoIcon() { return IsCrossPromoInitialized() && _VelmarAds->ShowIcon(); }
bool Pallora::ShowCrosspromoBanner() { return IsCrossPromoInitialized() && _VelmarAds->ShowBanner(); }
// False makes AdsManager::ShowHouseAdvertisement() try a network interstitial instead, so true
// must mean that a house ad is on screen.
bool Pallora::ShowCrosspromoInterstitial() {
  if (!IsCrossPromoInitialized() || !_VelmarAds->ShowInterstitial()) return false;
  // A house interstitial covers the screen as a network one does: the game waits under it.
  for (VelmarAdsInterstitial* view : engine::SceneObject::FindComponents<VelmarAdsInterstitial>())
    engine::Time::SuspendUnder(view->gameObject());
  return true;
}
bool Pallora::ShowCrosspromoVideo() { return IsCrossPromoInitialized() && _VelmarAds->ShowVideo(); }
bool Pallora::ShowCrosspromoVideoWithPosition(float PosX, float PosY) {
  return IsCrossPromoInitialized() && _VelmarAds->ShowVideoWithPosition(PosX, PosY);
}
bool Pallora::ShowCrosspromoNativeAd() { return IsCrossPromoInitialized() && _VelmarAds->ShowNativeAd(); }
bool Pallora::ShowCrosspromoNativeAdWithPosition(float PosX, float PosY) {
  return IsCrossPromoInitialized() && _VelmarAds->ShowNativeAdWithPosition(PosX, PosY);
}
void Pallora::HideCrosspromoIcon() { DestroyCrossPromo(AdTypes::ICON); }
void Pallora::HideCrosspromoBanner() { DestroyCrossPromo(AdTypes::BANNER); }
void Pallora::HideCrosspromoVideo() { DestroyCrossPromo(AdTypes::VIDEO); }
void Pallora::HideCrosspromoNativeAd() { DestroyCrossPromo(AdTypes::NATIVE); }
// The hides destroy the ad of the given type, and a later show has to create it again. They don't
// wait for the fetch to complete.
void Pallora::DestroyCrossPromo(AdTypes adtype) {
  if (_VelmarAds) _VelmarAds->DestroyAd(adtype);
}

// ---- analytics ----

void Pallora::SceneLoadEvent(const std::string& LevelName) {
  // Events that arrive before StartAnalytics() has created the component are dropped, not kept for
  // later; the same holds for the other events below.
  if (_GameAnalytics) _GameAnalytics->SceneLoadEvent(LevelName);
}

void Pallora::SceneLoadEvent(const std::string& LevelName, int32_t LevelIndex) {
  if (_GameAnalytics) _GameAnalytics->SceneLoadEvent(LevelName, LevelIndex);
}

void Pallora::LevelStartEvent(int32_t LevelIndex) {
  // The level index goes out as decimal text: level 7 is sent as "7".
  if (_GameAnalytics) _GameAnalytics->LevelStartEvent(std::to_string(LevelIndex));
}

void Pallora::LevelWinEvent(int32_t LevelIndex) {
  if (_GameAnalytics) _GameAnalytics->LevelWinEvent(std::to_string(LevelIndex));
}

void Pallora::LevelFailedEvent(int32_t LevelIndex) {
  if (_GameAnalytics) _GameAnalytics->LevelFailedEvent(std::to_string(LevelIndex));
}

// Checks only for the analytics component, not for IsInitialized, so house ads are still counted
// when mediation had no key.
void Pallora::CrossPromoAdDisplayed(AdTypes adType, const std::string& ApplicationName) {
  if (_GameAnalytics) _GameAnalytics->CrossPromoAdDisplayed(adType, ApplicationName);
}

void Pallora::CrossPromoAdClicked(AdTypes adType, const std::string& ApplicationName) {
  if (_GameAnalytics) _GameAnalytics->CrossPromoAdClicked(adType, ApplicationName);
}

// Instance and the two events belong to the class and outlive any one facade, so without this a
// test would meet the handlers of the one before. The subscriptions held by the SDK are not
// touched.
void Pallora::ResetForTests() {
  Instance.Reset();
  OnBannerAdLoaded.Clear();
  OnRewardedVideoCompleted.Clear();
}
