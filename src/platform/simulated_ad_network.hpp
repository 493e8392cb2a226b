// The desktop ad network: a simulation of a mediation SDK. Requests fill after a latency with a
// configured fill rate (rolled on engine::Random), the banner is a strip at its position, an
// interstitial a full-screen overlay with a close button, a rewarded video an overlay that grants
// its reward when it ends. Knobs come from the data asset "Platform/AdNetwork".
//
// While an interstitial or a rewarded video covers the screen the game under it is suspended
// (engine::Time::SuspendUnder), as a phone's game is under a full-screen ad: it goes on from where
// it stood when the overlay closes.
//
// Timing runs on unscaled time (ads ignore the game's time scale). A driver object kept across
// scenes ticks the simulation in its Update and delivers the queued events there. In a headless
// run an interstitial closes by itself after its duration; in a window it waits for its button.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "platform/ad_sdk.hpp"

namespace engine {
class SceneObject;
}

namespace platform {

// Knobs of the simulation (member names as in the data asset).
struct SimulatedAdNetworkDesc {
  double latencySeconds = 0.5;            // from a load call to its answer, unscaled seconds
  double fillRate = 0.9;                  // 0..1: chance that a load fills
  double interstitialSeconds = 5.0;       // an interstitial closes by itself after this (headless)
  double closeButtonDelaySeconds = 1.5;   // the interstitial's close button works after this
  double rewardedSeconds = 8.0;           // length of a rewarded video
  double rewardedRetrySeconds = 10.0;     // wait before loading again after a rewarded no-fill
  int sortOrder = 5000;                   // canvas order of the overlays (the banner sits one below)
  std::optional<bool> autoClose;          // interstitials close by themselves; unset: when headless

  static constexpr const char* kResourcePath = "Platform/AdNetwork";
  // The data asset's values over the defaults. Members of the wrong type or out of range are
  // engine warnings naming `source` and the member, and keep the default.
  static SimulatedAdNetworkDesc FromJson(const nlohmann::json& data, const std::string& source);
  // The data asset, or the defaults when it is missing.
  static SimulatedAdNetworkDesc Load();
};

class SimulatedAdNetwork final : public AdNetwork {
 public:
  enum class BannerState { None, Loading, Hidden, Displayed };
  enum class Overlay { None, Interstitial, RewardedVideo };

  explicit SimulatedAdNetwork(SimulatedAdNetworkDesc desc = SimulatedAdNetworkDesc::Load());
  ~SimulatedAdNetwork() override;

  void SetConsent(bool consent) override;
  void ValidateIntegration() override;
  void Init(const std::string& appKey) override;
  void LoadBanner(BannerSize size, BannerPosition position) override;
  void DisplayBanner() override;
  void HideBanner() override;
  void DestroyBanner() override;
  void LoadInterstitial() override;
  void ShowInterstitial() override;
  bool IsRewardedVideoAvailable() override;
  void ShowRewardedVideo() override;
  void OnApplicationPause(bool paused) override;

  // One step of the simulation: answers loads whose latency is over, ends overlays, then
  // delivers the queued events. The driver calls it every frame.
  void Tick();
  // Closes the interstitial now, as its close button does (once the button works).
  void CloseInterstitial();

  // State, for the game's diagnostics and for tests.
  SimulatedAdNetworkDesc& desc() { return desc_; }
  bool initialized() const { return initialized_; }
  const std::string& appKey() const { return appKey_; }  // a credential: never log it
  std::optional<bool> consent() const { return consent_; }
  bool paused() const { return paused_; }
  int validations() const { return validations_; }
  BannerState bannerState() const { return bannerState_; }
  BannerSize bannerSize() const { return bannerSize_; }
  BannerPosition bannerPosition() const { return bannerPosition_; }
  bool interstitialReady() const { return interstitialReady_; }
  Overlay overlay() const { return overlay_; }
  engine::SceneObject* overlayObject() const { return overlayObject_.get(); }
  engine::SceneObject* bannerObject() const { return bannerObject_.get(); }
  // The part of a screen of this size (pixels) the displayed banner takes: a strip across the
  // width at its edge; empty while no banner shows. The UI lays the game's screens out clear of it.
  engine::Rect BannerScreenRect(engine::Vec2 screen) const;
  // Calls made so far.
  int bannerLoads() const { return bannerLoads_; }
  int interstitialLoads() const { return interstitialLoads_; }
  int interstitialShows() const { return interstitialShows_; }
  int rewardedShows() const { return rewardedShows_; }

 private:
  double Now() const;
  bool Fills() const;
  void EnsureDriver();
  void Post(std::function<void()> fn);
  void ResolveBanner();
  void ResolveInterstitial();
  void ResolveRewarded();
  void EndOverlay();
  void BuildBanner();
  void BuildInterstitial();
  void BuildRewarded();
  engine::SceneObject* MakeOverlayCanvas(const std::string& name, int sortOrder);

  SimulatedAdNetworkDesc desc_;
  engine::Ref<engine::SceneObject> driver_;
  bool driverMade_ = false;

  bool initialized_ = false;
  std::string appKey_;
  std::optional<bool> consent_;
  bool paused_ = false;
  int validations_ = 0;

  BannerState bannerState_ = BannerState::None;
  BannerSize bannerSize_ = BannerSize::SMART;
  BannerPosition bannerPosition_ = BannerPosition::Bottom;
  std::optional<double> bannerDue_;
  engine::Ref<engine::SceneObject> bannerObject_;
  float bannerHeight_ = 0;  // canvas units of the banner's canvas
  // Lets the UI's reserved-area answer outlive this network safely (it then answers nothing).
  std::shared_ptr<SimulatedAdNetwork*> self_ = std::make_shared<SimulatedAdNetwork*>(this);

  bool interstitialReady_ = false;
  std::optional<double> interstitialDue_;

  bool rewardedAvailable_ = false;
  bool rewardedReported_ = false;  // availability was announced at least once
  std::optional<double> rewardedDue_;

  Overlay overlay_ = Overlay::None;
  double overlayStart_ = 0;
  engine::Ref<engine::SceneObject> overlayObject_;

  std::deque<std::function<void()>> outbox_;

  int bannerLoads_ = 0;
  int interstitialLoads_ = 0;
  int interstitialShows_ = 0;
  int rewardedShows_ = 0;
};

}  // namespace platform
