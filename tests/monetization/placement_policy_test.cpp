// The ad placement policy: the project and placement switches, the availability checks and
// their order, the forwarders' log lines, and the house/network alternation counter kept in the
// save file across calls and restarts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "monetization/ad_placement_policy.hpp"
#include "monetization/pallora.hpp"
#include "platform/ad_sdk.hpp"
#include "platform/stub_ad_network.hpp"
#include "sync/pl_settings.hpp"
#include "sync/sync_fixture.hpp"

using VelmarInteractive::Shared::PlacementNames;
using VelmarInteractive::Shared::PlacementTypes;
using VelmarInteractive::Shared::SharedUtils;
using VelmarInteractive::Tessary::AdPlacements;

namespace {

constexpr const char* kNotAvailable = "Tessary: Pallora Instance Not Available !";
constexpr const char* kNotInitialized = "Tessary: Pallora Instance Not Initialized !";
constexpr const char* kNetworkAd = "Tessary: Show Advertisement Called ----------> Placement Name : LevelComplete";

// One run of the game: a runtime on a data folder, the save file loaded, and the settings the
// policy reads. A second session on the same folder is a restart.
class Session {
 public:
  explicit Session(const std::string& dataDir) : rt_(Desc(dataDir)) {
    SaveData::Instance = std::make_unique<SaveData>();
    TSY_SaveSystem::LoadProgress();
    TSYSettings& s = TSYSettings::Instance();
    s.EnableAdvertisements = true;
    s.EnableCrossPromo = true;
    SharedUtils::EnableLogs = true;
  }
  ~Session() {
    SaveData::Instance.reset();
    Pallora::ResetForTests();
  }
  // A facade, started (as if mediation had come up) or not.
  Pallora& Facade(bool started) {
    auto* p = engine::SceneObject::Create("Pallora")->AddComponent<Pallora>();
    p->IsInitialized = started;
    return *p;
  }
  engine::Runtime& rt() { return rt_; }

 private:
  static engine::RuntimeDesc Desc(const std::string& dataDir) {
    engine::RuntimeDesc d;
    d.assetsDir = dataDir + "/no-assets";  // settings start fresh; the test sets what it needs
    d.dataDir = dataDir;
    return d;
  }
  engine::Runtime rt_;
};

class PlacementPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ResetKitCoreForTests();
    PLSettings::ResetForTests();
    Pallora::ResetForTests();
    platform::AdNetwork::ResetForTests();
  }
  static int32_t Counter() { return SaveData::Instance->VelmarAdsConditionalCounter; }

  ScratchDir data_{"placement-policy"};
};

const AdPlacements kBoth{true, PlacementNames::LevelComplete, PlacementTypes::Both};

TEST_F(PlacementPolicyTest, TheAlternationCounterRunsZeroToSixThenOneToSixAcrossRestarts) {
  // The counter before each call, over three runs of the game.
  const std::vector<int32_t> expected = {0, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 1, 2};
  std::vector<int32_t> seen;
  for (int run = 0; run < 3; ++run) {
    Session session(data_.path());
    session.Facade(true);
    for (int call = 0; call < 5; ++call) {
      seen.push_back(Counter());
      engine::LogCapture log;
      AdsManager::ShowAds(kBoth);
      // House or network, one interstitial is asked for (the house one falls back while no
      // house campaign has been fetched).
      EXPECT_EQ(log.Count(kNetworkAd), 1u);
    }
  }
  EXPECT_EQ(seen, expected);
  Session last(data_.path());
  EXPECT_EQ(Counter(), 3);
}

TEST_F(PlacementPolicyTest, SwitchesDecideBeforeTheFacadeIsAsked) {
  struct Case {
    const char* name;
    bool adsOn, houseOn;
    AdPlacements row;
    std::vector<std::string> lines;  // every kit line, in order
    int32_t counterAfter;            // from 5
  };
  const std::vector<Case> cases = {
      {"project ads off", false, true, kBoth, {"Tessary: Ads are turned off for this Project !"}, 5},
      {"placement off", true, true, {false, PlacementNames::LevelComplete, PlacementTypes::Both},
       {"Tessary: Ads are turned off for this Placement !"}, 5},
      {"network row", true, true, {true, PlacementNames::LevelComplete, PlacementTypes::Network}, {kNetworkAd}, 5},
      {"house row with house ads off", true, false, {true, PlacementNames::LevelComplete, PlacementTypes::CrossPromo},
       {}, 5},
      {"both row with house ads off", true, false, kBoth, {kNetworkAd}, 5},
      {"both row at 5", true, true, kBoth, {kNetworkAd}, 6},
      {"unknown type", true, true, {true, PlacementNames::LevelComplete, static_cast<PlacementTypes>(9)}, {}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(data_.path());
    session.Facade(true);
    TSYSettings::Instance().EnableAdvertisements = c.adsOn;
    TSYSettings::Instance().EnableCrossPromo = c.houseOn;
    SaveData::Instance->VelmarAdsConditionalCounter = 5;
    engine::LogCapture log;
    AdsManager::ShowAds(c.row);
    std::vector<std::string> kit;
    for (const auto& l : log.lines())
      if (l.text.starts_with("Tessary: ")) kit.push_back(l.text);
    EXPECT_EQ(kit, c.lines);
    EXPECT_EQ(Counter(), c.counterAfter);
  }
}

TEST_F(PlacementPolicyTest, AFacadeNotStartedIsStartedAndTheAdIsDropped) {
  Session session(data_.path());
  Pallora& facade = session.Facade(false);
  engine::LogCapture log;
  AdsManager::ShowAds(kBoth);
  EXPECT_EQ(log.Count(kNotInitialized), 1u);
  EXPECT_FALSE(log.ContainsPart("Called ---------->"));
  EXPECT_TRUE(facade._Privacy) << "the facade was not asked to start";
  EXPECT_EQ(Counter(), 0);
}

// Each forwarder with no facade, and with a started one: the warning or the line it writes.
TEST_F(PlacementPolicyTest, ForwardersCheckInOrderAndLogTheirLine) {
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* line;       // with a started facade; nullptr: none
    bool warnsWithoutFacade;  // with no facade and house ads off
  };
  const std::vector<Case> cases = {
      {"ShowBanner", [] { AdsManager::ShowBanner(PlacementNames::MainMenu); },
       "Tessary: Show Banner Called ----------> Placement Name : MainMenu", true},
      {"HideBanner", [] { AdsManager::HideBanner(); }, "Tessary: Hide Banner Called ---------->", true},
      {"ShowRewardedVideo", [] { AdsManager::ShowRewardedVideo(); }, "Tessary: Rewarded Video Called ----------> Generic",
       true},
      {"ShowCrosspromoIcon", [] { AdsManager::ShowCrosspromoIcon(); }, "Tessary: Show Crosspromo Icon Called ---------->",
       true},
      {"HideCrosspromoIcon", [] { AdsManager::HideCrosspromoIcon(); }, "Tessary: Hide Crosspromo Icon Called ---------->",
       true},
      {"ShowCrosspromoVideo", [] { AdsManager::ShowCrosspromoVideo(); },
       "Tessary: Show Crosspromo Video Called ---------->", true},
      {"HideCrosspromoVideo", [] { AdsManager::HideCrosspromoVideo(); },
       "Tessary: Hide Crosspromo Video Called ---------->", true},
      {"ShowCrosspromoNativeAd", [] { AdsManager::ShowCrosspromoNativeAd(); },
       "Tessary: Show Crosspromo NativeAd Called ---------->", false},
      {"HideCrosspromoNativeAd", [] { AdsManager::HideCrosspromoNativeAd(); },
       "Tessary: Hide Crosspromo NativeAd Called ---------->", false},
      {"SceneLoadEvent", [] { AdsManager::SceneLoadEvent("GamePlay", 3); }, nullptr, true},
      {"LevelStartEvent", [] { AdsManager::LevelStartEvent(3); }, nullptr, true},
      {"LevelCompletedEvent", [] { AdsManager::LevelCompletedEvent(3); }, nullptr, true},
      {"LevelFailedEvent", [] { AdsManager::LevelFailedEvent(3); }, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Session session(data_.path());
      TSYSettings::Instance().EnableCrossPromo = false;
      engine::LogCapture log;
      c.call();
      EXPECT_EQ(log.Count(kNotAvailable), c.warnsWithoutFacade ? 1u : 0u);
      EXPECT_EQ(log.lines().size(), c.warnsWithoutFacade ? 1u : 0u);
    }
    {
      Session session(data_.path());
      session.Facade(true);
      engine::LogCapture log;
      c.call();
      EXPECT_FALSE(log.ContainsPart("Pallora Instance Not"));
      if (c.line) {
        EXPECT_EQ(log.Count(c.line), 1u);
      }
    }
  }
}

TEST_F(PlacementPolicyTest, RewardedVideoAvailabilityWithoutAFacadeIsNo) {
  Session session(data_.path());
  engine::LogCapture log;
  EXPECT_FALSE(AdsManager::IsRewardVideoAvailable());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(PlacementPolicyTest, LinesStayQuietWithTheLogSwitchOff) {
  Session session(data_.path());
  SharedUtils::EnableLogs = false;
  engine::LogCapture log;
  AdsManager::ShowAds(kBoth);
  AdsManager::ShowBanner(PlacementNames::MainMenu);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(Counter(), 0);  // no facade: nothing was decided
}

}  // namespace

namespace {

// Two full-screen ads never come back to back: an interstitial asked for within the gap after the
// start of the last full-screen ad (interstitial or rewarded video) is skipped, says so, and leaves
// the alternation counter alone; one that could not be shown starts no gap.
TEST_F(PlacementPolicyTest, FullScreenAdsKeepTheirGap) {
  Session session(data_.path());
  auto net = std::make_unique<StubAdNetwork>();
  net->rewardedReady = true;
  StubAdNetwork* network = net.get();
  platform::AdNetwork::Install(std::move(net));
  Pallora& facade = session.Facade(true);
  TSYSettings::Instance().EnableCrossPromo = false;  // network interstitials only
  const AdPlacements networkRow{true, PlacementNames::LevelComplete, PlacementTypes::Network};
  const double gap = AdsManager::InterstitialGapSeconds;
  ASSERT_GT(gap, 10);
  auto RunTo = [&](double t) {
    while (session.rt().unscaledTime() + 1e-9 < t) session.rt().Step(std::min(0.25, t - session.rt().unscaledTime()));
  };

  // Nothing loaded yet: the request is made but no ad begins, so the next one may follow at once.
  AdsManager::ShowAds(networkRow);
  EXPECT_EQ(network->interstitialsShown, 0);
  EXPECT_FALSE(AdsManager::LastFullScreenAdTime());

  facade.isInterstitialLoaded = true;
  AdsManager::ShowAds(networkRow);
  EXPECT_EQ(network->interstitialsShown, 1);
  const double first = *AdsManager::LastFullScreenAdTime();

  struct Step {
    double at;        // seconds after the first ad
    bool rewarded;    // a rewarded video is shown instead of asking for an interstitial
    int shownAfter;   // interstitials shown so far
  };
  for (const Step& s : {Step{1, false, 1}, Step{gap - 0.5, false, 1}, Step{gap, false, 2}, Step{gap + 5, true, 2},
                        Step{gap + 10, false, 2}, Step{2 * gap + 5, false, 3}}) {
    SCOPED_TRACE(::testing::Message() << "at +" << s.at << " s");
    RunTo(first + s.at);
    engine::LogCapture log;
    if (s.rewarded) {
      AdsManager::ShowRewardedVideo();
      EXPECT_EQ(network->rewardedShown, 1);
    } else {
      SaveData::Instance->VelmarAdsConditionalCounter = 3;
      AdsManager::ShowAds(kBoth);  // house ads are off: a network interstitial
      const bool shown = network->interstitialsShown == s.shownAfter && log.Count(kNetworkAd) == 1;
      EXPECT_EQ(network->interstitialsShown, s.shownAfter);
      if (!shown) {
        EXPECT_TRUE(log.ContainsPart("Interstitial skipped for LevelComplete"));
        EXPECT_EQ(Counter(), 3) << "a skipped ad moved the alternation";
      }
    }
  }
}

}  // namespace
