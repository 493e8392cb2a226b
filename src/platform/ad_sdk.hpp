// The ad mediation SDK as the game sees it: consent, an integration check, initialization with
// an app key, one banner, interstitials and rewarded videos on the default placement, the pause
// state, and six events. AdNetwork::Get() answers the process's implementation; the desktop one
// is SimulatedAdNetwork (platform/simulated_ad_network.hpp).
//
// Promise: every event is raised on the main thread from inside the frame loop (a component's
// Update), never from inside the call that caused it, so a handler may call back into the SDK.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/event.hpp"

namespace platform {

// Banner sizes the SDK offers.
enum class BannerSize : int32_t { LARGE = 0, RECTANGLE = 1, BANNER = 2, SMART = 3 };
// Where the banner sits on the screen.
enum class BannerPosition : int32_t { Top = 0, Bottom = 1 };

const char* NameOf(BannerSize v);      // "" outside the enumeration
const char* NameOf(BannerPosition v);  // "" outside the enumeration
bool TryParse(std::string_view text, BannerSize& out);
bool TryParse(std::string_view text, BannerPosition& out);

// Why a load failed.
struct AdError {
  int32_t code = 0;
  std::string message;
  std::string ToString() const;  // "<message> (code <code>)"
};

// The placement a rewarded video was shown on and what it grants.
struct RewardedPlacement {
  std::string placementName = "DefaultRewardedVideo";
  std::string rewardName = "Reward";
  int32_t rewardAmount = 1;
};

class AdNetwork {
 public:
  virtual ~AdNetwork() = default;

  // The process's SDK; the first call creates the desktop simulation from its data asset.
  static AdNetwork& Get();
  // Replaces the process's SDK (tests install a simulation with their own knobs).
  static void Install(std::unique_ptr<AdNetwork> network);

  // Whether ads may be personalised; kept for every later request.
  virtual void SetConsent(bool consent) = 0;
  // Writes a diagnostic of the SDK's integration to the engine log.
  virtual void ValidateIntegration() = 0;
  // Starts the SDK with the app's key (a credential: implementations never log it).
  virtual void Init(const std::string& appKey) = 0;

  // Loads the banner; answered by onBannerAdLoaded or onBannerAdLoadFailed. A new load replaces
  // a load still in flight. A loaded banner is displayed until HideBanner or DestroyBanner.
  virtual void LoadBanner(BannerSize size, BannerPosition position) = 0;
  virtual void DisplayBanner() = 0;  // shows the loaded banner; nothing without one
  virtual void HideBanner() = 0;     // keeps the loaded banner, hidden
  virtual void DestroyBanner() = 0;  // removes the banner and cancels a load in flight

  // Loads an interstitial; answered by onInterstitialAdReady when one fills.
  virtual void LoadInterstitial() = 0;
  // Shows the ready interstitial full screen; answered by onInterstitialAdClosed. Nothing
  // happens without a ready one.
  virtual void ShowInterstitial() = 0;

  // Whether a rewarded video can be shown now (the SDK keeps one loaded by itself).
  virtual bool IsRewardedVideoAvailable() = 0;
  // Shows a rewarded video; at its end onRewardedVideoAdRewarded grants the reward.
  virtual void ShowRewardedVideo() = 0;

  // The app went to the background (true) or came back (false).
  virtual void OnApplicationPause(bool paused) = 0;

  // Events, in the order a facade subscribes them.
  engine::Event<> onBannerAdLoaded;
  engine::Event<const AdError&> onBannerAdLoadFailed;
  engine::Event<> onInterstitialAdReady;
  engine::Event<> onInterstitialAdClosed;
  engine::Event<bool> onRewardedVideoAvailabilityChanged;
  engine::Event<const RewardedPlacement&> onRewardedVideoAdRewarded;
};

}  // namespace platform
