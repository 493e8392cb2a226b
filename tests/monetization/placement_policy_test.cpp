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
#include "service_slots.hpp"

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
    ResetServices<platform::AdNetwork>();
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

// Placement is the screens' interval counters alone: requests that come back to back (one right
// after a rewarded video, one at the same instant) are each served, and each one that reaches
// the facade moves the alternation on.
TEST_F(PlacementPolicyTest, BackToBackRequestsAreEachServedAndEachMovesTheAlternation) {
  Session session(data_.path());
  auto net = std::make_unique<StubAdNetwork>();
  net->rewardedReady = true;
  StubAdNetwork* network = net.get();
  platform::AdNetwork::Install(std::move(net));
  Pallora& facade = session.Facade(true);
  facade.isInterstitialLoaded = true;
  TSYSettings::Instance().EnableCrossPromo = false;  // a Both row shows network interstitials

  AdsManager::ShowRewardedVideo();
  EXPECT_EQ(network->rewardedShown, 1);
  for (int i = 1; i <= 3; ++i) {
    engine::LogCapture log;
    AdsManager::ShowAds({true, PlacementNames::LevelComplete, PlacementTypes::Network});
    EXPECT_EQ(log.Count(kNetworkAd), 1u);
    EXPECT_EQ(network->interstitialsShown, i);
    EXPECT_FALSE(log.ContainsPart("skipped"));
    session.rt().Step(1.0 / 60);
  }

  // With house ads on the alternation decides; every call moves it, the fallback ones too.
  TSYSettings::Instance().EnableCrossPromo = true;
  std::vector<int32_t> seen;
  for (int i = 0; i < 7; ++i) {
    seen.push_back(Counter());
    AdsManager::ShowAds(kBoth);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Counter(), 1);
  EXPECT_EQ(network->interstitialsShown, 10) << "a call showed nothing";  // (house ones fall back: no campaign)
}

// With no record loaded yet, the alternation reads the file first and saves on top of it: the
// player's progress stays and the counter moves on from the saved one.
TEST_F(PlacementPolicyTest, TheAlternationLoadsTheSaveRecordWhenNoneIsLoaded) {
  {
    Session session(data_.path());
    SaveData::Instance->Coins = 321;
    SaveData::Instance->VelmarAdsConditionalCounter = 4;
    ASSERT_TRUE(TSY_SaveSystem::SaveProgress());
  }
  Session session(data_.path());
  session.Facade(true);
  SaveData::Instance.reset();
  AdsManager::ShowAds(kBoth);
  ASSERT_TRUE(SaveData::Instance);
  EXPECT_EQ(Counter(), 5);
  const std::optional<SaveData> onDisk = TSY_SaveSystem::ReadSavedFile();
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(onDisk->Coins, 321);
  EXPECT_EQ(onDisk->VelmarAdsConditionalCounter, 5);
}

}  // namespace
