// The simulated ad network on its own: when its events arrive, what its knobs accept, and the
// interstitial's close button in a window.
#include <gtest/gtest.h>

#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "platform/simulated_ad_network.hpp"

namespace {

using platform::SimulatedAdNetwork;
using platform::SimulatedAdNetworkDesc;

// Builds a simulated ad network from a set of knobs and steps frames to see when its events
// arrive. Calls such as LoadBanner only start something; the handlers run later, in the frame
// loop, so a test has to step before it looks. Every network made here has a fill rate of 1, so
// that a load does not fail for want of an ad. The last two tests cover knobs read from JSON and a
// network that was refused its key.
class SimulatedAdNetworkTest : public ::testing::Test {
 protected:
  SimulatedAdNetworkTest() : rt(Desc()) {}
  static engine::RuntimeDesc Desc() {
    engine::RuntimeDesc d;
    d.assetsDir = std::string(PASSCHAIN_SOURCE_DIR) + "/assets";
    return d;
  }
  // The network goes while the runtime whose frames it runs in still exists. Its place below `rt`
  // among the members gives the same order.
  void TearDown() override { net.reset(); }

  SimulatedAdNetwork& Make(SimulatedAdNetworkDesc d) {
    net = std::make_unique<SimulatedAdNetwork>(d);
    return *net;
  }
  void StepSeconds(double s) {
    // Runs whole frames and rounds up: 0.02 seconds takes two steps, at 0 and at 1/60.
    for (double t = 0; t < s; t += 1.0 / 60) rt.Step(1.0 / 60);
  }

  engine::Runtime rt;
  std::unique_ptr<SimulatedAdNetwork> net;
};

TEST_F(SimulatedAdNetworkTest, EventsArriveInTheFrameLoopNeverInsideTheCall) {
  SimulatedAdNetworkDesc d;
  d.latencySeconds = 0;
  d.fillRate = 1;
  auto& n = Make(d);
  n.Init("KEY");
  std::vector<std::string> seen;
  n.onBannerAdLoaded.Add([&] {
    seen.push_back("banner");
    n.HideBanner();
    n.LoadInterstitial();  // calling back into the SDK from a handler is allowed
  });
  n.onInterstitialAdReady.Add([&] { seen.push_back("interstitial"); });
  n.LoadBanner(platform::BannerSize::BANNER, platform::BannerPosition::Top);
  EXPECT_TRUE(seen.empty()) << "not from inside LoadBanner";
  rt.Step(1.0 / 60);
  EXPECT_EQ(seen, (std::vector<std::string>{"banner"})) << "the handler's own request answers next frame";
  // Hiding the banner from its own loaded event takes effect; the delivery does not show it again
  // afterwards.
  EXPECT_EQ(n.bannerState(), SimulatedAdNetwork::BannerState::Hidden);
  rt.Step(1.0 / 60);
  EXPECT_EQ(seen, (std::vector<std::string>{"banner", "interstitial"}));
}

TEST_F(SimulatedAdNetworkTest, DestroyCancelsALoadInFlightAndLatencyIsRealTime) {
  SimulatedAdNetworkDesc d;
  d.latencySeconds = 0.5;
  d.fillRate = 1;
  auto& n = Make(d);
  n.Init("KEY");
  int loaded = 0;
  n.onBannerAdLoaded.Add([&] { ++loaded; });
  rt.timeScale = 0;  // a paused game does not hold ads back
  n.LoadBanner(platform::BannerSize::SMART, platform::BannerPosition::Bottom);
  // 0.3 seconds is short of the 0.5 of latency and the next 0.3 goes past it. Scaled time stands
  // still throughout, so a wait measured in it would never end.
  StepSeconds(0.3);
  EXPECT_EQ(loaded, 0);
  StepSeconds(0.3);
  EXPECT_EQ(loaded, 1);

  n.LoadBanner(platform::BannerSize::SMART, platform::BannerPosition::Bottom);
  n.DestroyBanner();
  // Twice the latency, so a load that had not been cancelled would have raised the count to 2.
  StepSeconds(1);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(n.bannerState(), SimulatedAdNetwork::BannerState::None);
}

TEST_F(SimulatedAdNetworkTest, InAWindowTheInterstitialWaitsForItsCloseButton) {
  SimulatedAdNetworkDesc d;
  d.latencySeconds = 0;
  d.fillRate = 1;
  d.interstitialSeconds = 0.2;
  d.closeButtonDelaySeconds = 0.5;
  // With this off, the ad does not end after its 0.2 seconds but waits for the close button, which
  // takes presses once 0.5 seconds have passed.
  d.autoClose = false;
  auto& n = Make(d);
  n.Init("KEY");
  int closed = 0;
  n.onInterstitialAdClosed.Add([&] { ++closed; });
  n.LoadInterstitial();
  StepSeconds(0.1);
  ASSERT_TRUE(n.interstitialReady());
  n.ShowInterstitial();
  ASSERT_NE(n.overlayObject(), nullptr);
  auto* close = n.overlayObject()->FindPath("Panel/Close")->GetComponent<engine::Button>();
  // One frame is about 0.017 seconds, well inside the button's delay, so the click that follows
  // must do nothing. The full second stepped later passes both the delay and the ad's length.
  rt.Step(1.0 / 60);
  close->Click();
  EXPECT_EQ(n.overlay(), SimulatedAdNetwork::Overlay::Interstitial) << "the button works only after its delay";
  StepSeconds(1);
  EXPECT_EQ(closed, 0) << "no auto-close in a window";
  close->Click();
  EXPECT_EQ(closed, 0) << "the event waits for the frame loop";
  rt.Step(1.0 / 60);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(n.interstitialReady());
}

TEST_F(SimulatedAdNetworkTest, KnobsFromDataAreCheckedMemberByMember) {
  engine::LogCapture log;
  const auto d = SimulatedAdNetworkDesc::FromJson(
      nlohmann::json::parse(R"({"latencySeconds": 2, "fillRate": 1.5, "rewardedSeconds": "long", "autoClose": true})"),
      "AdNetwork.json");
  const SimulatedAdNetworkDesc defaults;
  EXPECT_DOUBLE_EQ(d.latencySeconds, 2);
  // 1.5 is dropped, not cut down to 1. A bad member falls back on its own, while the valid ones
  // beside it are kept.
  EXPECT_DOUBLE_EQ(d.fillRate, defaults.fillRate);
  EXPECT_DOUBLE_EQ(d.rewardedSeconds, defaults.rewardedSeconds);
  // An optional, so that a value left unset can be told from an explicit true or false.
  EXPECT_EQ(d.autoClose, std::optional<bool>(true));
  EXPECT_TRUE(log.Contains("Ad network: AdNetwork.json: \"fillRate\" is out of range; default kept"));
  EXPECT_TRUE(log.Contains("Ad network: AdNetwork.json: \"rewardedSeconds\" is not a number; default kept"));

  // The shipped asset reads cleanly.
  log.Clear();
  // The values do not matter here: a member that failed its check would leave a line in the log.
  SimulatedAdNetworkDesc::Load();
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SimulatedAdNetworkTest, AnEmptyKeyIsRefusedAndLoadsBeforeInitFail) {
  SimulatedAdNetworkDesc d;
  d.latencySeconds = 0;
  d.fillRate = 1;
  auto& n = Make(d);
  // The refused key leaves the network uninitialized, so the load below is also one made before
  // Init.
  n.Init("");
  EXPECT_FALSE(n.initialized());
  std::string error;
  n.onBannerAdLoadFailed.Add([&](const platform::AdError& e) { error = e.ToString(); });
  // The refusal arrives as an event like any other, so frames have to run before `error` is
  // filled.
  n.LoadBanner(platform::BannerSize::BANNER, platform::BannerPosition::Bottom);
  StepSeconds(0.1);
  EXPECT_EQ(error, "SDK not initialized (code 508)");
  EXPECT_FALSE(n.IsRewardedVideoAvailable());
}

}  // namespace
