// An ad network for tests: loads answer nothing, an interstitial and a rewarded video are "ready"
// when the test says so, and every show is counted. The test hands out rewards itself (through
// the facade's reward handler).
#pragma once

#include <string>

#include "platform/ad_sdk.hpp"

class StubAdNetwork final : public platform::AdNetwork {
 public:
  bool rewardedReady = false;
  int interstitialsShown = 0;
  int rewardedShown = 0;
  void SetConsent(bool) override {}
  void ValidateIntegration() override {}
  void Init(const std::string&) override {}
  void LoadBanner(platform::BannerSize, platform::BannerPosition) override {}
  void DisplayBanner() override {}
  void HideBanner() override {}
  void DestroyBanner() override {}
  void LoadInterstitial() override {}
  void ShowInterstitial() override { ++interstitialsShown; }
  bool IsRewardedVideoAvailable() override { return rewardedReady; }
  void ShowRewardedVideo() override { ++rewardedShown; }
  void OnApplicationPause(bool) override {}
};
