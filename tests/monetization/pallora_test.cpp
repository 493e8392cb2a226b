// The mediation facade over the simulated ad network: start-up, the banner, interstitial and
// rewarded paths at fill rate 1 and 0, pause handling, and the pass-throughs of systems that are
// not attached.
#include "monetization_fixture.hpp"

#include "monetization/pl_game_analytics.hpp"

namespace {

using VelmarInteractive::Shared::AdTypes;
using VelmarInteractive::Shared::Platforms;
using Banner = platform::SimulatedAdNetwork::BannerState;

// Runs the facade against a simulated ad network and checks it from three sides: its own flags,
// the network's counters and overlay state, and the log lines. Simulated loads and overlays move
// on only when the runtime is stepped, so each test triggers an action, advances time with
// StepSeconds and then looks at the result. Tests of a running mediation begin with StartedFacade;
// those about keys, consent or the unstarted state call MakeFacade and start it themselves.
// Start-up already requests ads, so load counts are compared with a baseline taken just before the
// action.
class PalloraTest : public MonetizationTest {
 protected:
  // A facade started with the stored consent given, past its first loads.
  Pallora* StartedFacade(double settleSeconds = 0.5) {
    // Stored before the start because StartMediation is called directly here and passes the stored
    // answer on to the SDK.
    engine::KeyValueStore::Get().SetInt(PL_PrivacyConsent::kConsentKey, PL_PrivacyConsent::kConsentAccepted);
    Pallora* f = MakeFacade();
    f->StartMediation();
    // The default half second lets the first loads finish. Tests that look at the state right
    // after the start pass 0.
    StepSeconds(settleSeconds);
    return f;
  }
  int Count(const std::string& line) const { return int(log.Count(line)); }
};

TEST_F(PalloraTest, ALaterFacadeIsDestroyedAtOnce) {
  Pallora* first = MakeFacade();
  engine::SceneObject* second = engine::SceneObject::Create("Pallora");
  // The Ref turns false once its object is destroyed, so it can still be asked after AddComponent,
  // when the raw pointer may no longer be used.
  engine::Ref<engine::SceneObject> secondRef(second);
  second->AddComponent<Pallora>();
  EXPECT_FALSE(secondRef) << "destroyed within the call, not at the end of the frame";
  EXPECT_EQ(Pallora::Instance.get(), first);
  // One more frame shows that work left for the end of the frame does not disturb the surviving
  // instance either.
  rt.Step(1.0 / 60);
  EXPECT_EQ(Pallora::Instance.get(), first);
}

TEST_F(PalloraTest, StartMediationLogsItsStepsAndStartsTheSdk) {
  StartedFacade(0);
  const std::vector<std::string> expected = {
      "Quorrel: Initializing Mediation!",   "Quorrel: Requesting Banner.",
      "Quorrel: Requesting Interstitial.",  "Quorrel: Initializing Crosspromo!",
      // The cross-promotion system starts its fetch at once; this project has no id yet.
      "Quorrel: Project Id Not Created. Sync Project First",
      "Quorrel: Initializing Analytics !",  "Quorrel: Setting up GameAnalytics !",
  };
  // Comparing the whole list fixes the order of the steps and also fails on an extra line.
  EXPECT_EQ(QuorrelLines(), expected);
  EXPECT_TRUE(Pallora::Instance->IsInitialized);
  EXPECT_TRUE(network->initialized());
  EXPECT_EQ(network->appKey(), kGoogleKey);
  EXPECT_EQ(network->validations(), 0);
  EXPECT_TRUE(Pallora::Instance->_GameAnalytics);
  EXPECT_TRUE(platform::AnalyticsSdk::Get().initialized());
  // The cast is unchecked and relies on the tests getting the desktop implementation. Asking with
  // the same key reaches the object the facade connects, which is why its count can be read here.
  auto& attribution = static_cast<platform::DesktopAttribution&>(
      platform::Attribution::Instance(Endpoints::Get().AttributionKey));
  EXPECT_EQ(attribution.connects(), 1);
}

TEST_F(PalloraTest, TheStoreChannelPicksTheKeyAndValidationIsOptional) {
  const struct {
    Platforms platform;
    const char* key;
  } cases[] = {{Platforms::Google, kGoogleKey}, {Platforms::Amazon, kGoogleKey}, {Platforms::UDP, kGoogleKey},
               {Platforms::Apple, kAppleKey}};
  // Each case gets a fresh fixture, so one validation is expected every time, not a running total.
  // Settings are filled in after SetUp and before the facade starts.
  for (const auto& c : cases) {
    SCOPED_TRACE(NameOf(c.platform));
    TearDown();
    SetUp();
    // A distinct value, so that a facade picking the Amazon key would fail both key checks below
    // instead of matching by chance.
    PLSettings::Instance().MEDKEY_Amazon = "AMAZONKEYNEVERUSED";
    PLSettings::SetPlatform(c.platform);
    PLSettings::Instance().Validation = true;
    Pallora* f = MakeFacade();
    f->StartMediation();
    EXPECT_EQ(f->MED_KEY, std::optional<std::string>(c.key));
    EXPECT_EQ(network->appKey(), c.key);
    EXPECT_EQ(network->validations(), 1);
  }
}

TEST_F(PalloraTest, OnlyAStoredOneHandsTheSdkConsent) {
  // The value 2 shows that the test is for equality with 1, not for any stored non-zero number.
  for (int32_t stored : {2, 0, 1}) {
    SCOPED_TRACE(stored);
    TearDown();
    SetUp();
    engine::KeyValueStore::Get().SetInt(PL_PrivacyConsent::kConsentKey, stored);
    Pallora* f = MakeFacade();
    f->StartMediation();
    EXPECT_EQ(f->ConsentGiven, stored == 1);
    // An optional holding false differs from an empty one: for 2 and 0 the SDK has to be told of
    // the missing consent, not just left without an answer.
    EXPECT_EQ(network->consent(), std::optional<bool>(stored == 1));
  }
}

TEST_F(PalloraTest, AnEmptyKeyLeavesTheSdkAloneButStartsTheRest) {
  region.InEEA(false);
  PLSettings::Instance().MEDKEY_Google = "";
  Pallora* f = MakeFacade();
  // Goes through the region lookup instead of calling StartMediation, so each start adds one
  // region request: two by the end of the test.
  ASSERT_TRUE(InitializeAndAwaitRegion(*f));
  EXPECT_FALSE(f->IsInitialized);
  EXPECT_EQ(Count("Quorrel: Mediation key is empty. Aborting initialization !"), 1);
  EXPECT_FALSE(network->initialized());
  EXPECT_FALSE(network->consent().has_value()) << "the SDK is not touched";
  EXPECT_EQ(network->bannerLoads(), 0);
  EXPECT_TRUE(log.Contains("Quorrel: Initializing Crosspromo!"));
  EXPECT_TRUE(f->_GameAnalytics);

  // Every later start runs the flow again; nothing piles up.
  ASSERT_TRUE(InitializeAndAwaitRegion(*f));
  // The log is not cleared between the starts, so the second abort brings the total from 1 to 2.
  EXPECT_EQ(Count("Quorrel: Mediation key is empty. Aborting initialization !"), 2);
  EXPECT_FALSE(f->IsInitialized);
  // The second start has to reuse the components attached by the first; a second copy would make
  // these sizes 2.
  EXPECT_EQ(f->gameObject().GetComponents<PL_PrivacyConsent>().size(), 1u);
  EXPECT_EQ(f->gameObject().GetComponents<PL_GameAnalytics>().size(), 1u);
  EXPECT_EQ(region.requests(), 2);
}

TEST_F(PalloraTest, BannerStaysHiddenUntilShownAndHideLoadsTheNextOne) {
  Pallora* f = StartedFacade(0);
  // HideBanner destroys the current banner and requests another at once, which is why the state is
  // Loading and not empty.
  f->HideBanner();  // drop the start-up banner: start from a banner still loading
  ASSERT_EQ(network->bannerState(), Banner::Loading);
  int loaded = 0;
  Pallora::OnBannerAdLoaded += engine::Keyed<>(this, [&] { ++loaded; });

  // Taken after the hide, so the request made by HideBanner is not counted against ShowBanner.
  const int loadsBefore = network->bannerLoads();
  f->ShowBanner();  // nothing loaded yet: one request, nothing displayed
  EXPECT_EQ(network->bannerLoads(), loadsBefore + 1);
  EXPECT_FALSE(f->isBannerLoaded);
  StepSeconds(0.3);
  EXPECT_TRUE(f->isBannerLoaded);
  // The requests from HideBanner and ShowBanner overlap, yet only one load event arrives.
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(network->bannerState(), Banner::Hidden) << "a fresh banner stays hidden";
  EXPECT_FALSE(network->bannerObject()->activeSelf());

  f->ShowBanner();
  EXPECT_EQ(network->bannerState(), Banner::Displayed);
  EXPECT_TRUE(network->bannerObject()->activeSelf());
  EXPECT_TRUE(log.Contains("Quorrel: Showing Banner."));

  f->HideBanner();
  EXPECT_TRUE(log.Contains("Quorrel: Destroying Banner."));
  EXPECT_FALSE(f->isBannerLoaded);
  EXPECT_EQ(network->bannerObject(), nullptr);
  // No ShowBanner in between: the load started by HideBanner is enough to have a hidden banner
  // ready again.
  StepSeconds(0.3);
  EXPECT_TRUE(f->isBannerLoaded);
  EXPECT_EQ(network->bannerState(), Banner::Hidden);
  f->ShowBanner();
  EXPECT_EQ(network->bannerState(), Banner::Displayed);
}

TEST_F(PalloraTest, InterstitialStaysShowableUntilClosedThenLoadsAgain) {
  Pallora* f = StartedFacade();
  ASSERT_TRUE(f->isInterstitialLoaded);
  EXPECT_TRUE(log.Contains("Quorrel: Interstitial Loaded."));
  EXPECT_TRUE(f->IsInterstitialAvailable());

  EXPECT_TRUE(f->ShowInterstitial());
  EXPECT_TRUE(log.Contains("Quorrel: Showing Interstitial."));
  ASSERT_EQ(network->overlay(), platform::SimulatedAdNetwork::Overlay::Interstitial);
  auto* canvas = network->overlayObject()->GetComponent<engine::Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_GT(canvas->sortOrder, 1000) << "over every screen and the fader";
  EXPECT_TRUE(f->ShowInterstitial()) << "the flag is cleared only by the next request";

  // Baseline for the reload: the two shows above must not be mixed up with the request made on
  // closing.
  const int loads = network->interstitialLoads();
  StepSeconds(1.2);  // headless: the overlay closes after its duration
  EXPECT_EQ(network->overlay(), platform::SimulatedAdNetwork::Overlay::None);
  EXPECT_EQ(network->interstitialLoads(), loads + 1) << "closing requests the next one";
  // The request goes out when the overlay closes, but the flag needs this extra load time before
  // it is true again.
  StepSeconds(0.3);
  EXPECT_TRUE(f->isInterstitialLoaded);
}

TEST_F(PalloraTest, RewardedVideoGrantsItsRewardAtTheEnd) {
  Pallora* f = StartedFacade();
  ASSERT_TRUE(f->IsRewardedVideoAvailable());
  EXPECT_TRUE(f->isRewardedVideoAvailable);
  EXPECT_TRUE(log.Contains("Quorrel: RewardedVideo Loaded."));
  int rewards = 0;
  Pallora::OnRewardedVideoCompleted += engine::Keyed<>(this, [&] { ++rewards; });

  f->ShowRewardedVideo();
  EXPECT_TRUE(log.Contains("Quorrel: Showing RewardedVideo."));
  // The video on screen uses up the loaded one, so availability drops as soon as it starts.
  EXPECT_FALSE(f->IsRewardedVideoAvailable());
  StepSeconds(0.5);
  EXPECT_EQ(rewards, 0) << "no reward before the video ends";
  // Together with the 0.5 s above this makes 1.2 s, past the end of the video, so the reward falls
  // between the two checks.
  StepSeconds(0.7);
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(Count("Quorrel: RewardedVideo completed."), 1);
  StepSeconds(0.3);
  EXPECT_TRUE(f->IsRewardedVideoAvailable()) << "the SDK loads the next one";
}

TEST_F(PalloraTest, WithNoFillNothingShowsAndEveryAskRequestsAgain) {
  // A copy of the current description with only the fill rate changed. It has to be installed
  // before the facade starts, since the start-up loads are meant to fail too.
  platform::SimulatedAdNetworkDesc d = network->desc();
  d.fillRate = 0;
  UseNetwork(d);
  Pallora* f = StartedFacade();
  EXPECT_TRUE(log.Contains("Quorrel: Banner Failed to load: No ads to show (code 509)"));
  EXPECT_FALSE(f->isBannerLoaded);
  EXPECT_FALSE(f->isInterstitialLoaded);

  const int banners = network->bannerLoads();
  const int interstitials = network->interstitialLoads();
  EXPECT_FALSE(f->IsBannerAvailable());
  f->ShowBanner();
  // Two requests, one from IsBannerAvailable and one from ShowBanner: with nothing loaded, even
  // the question asks the network again.
  EXPECT_EQ(network->bannerLoads(), banners + 2);
  EXPECT_FALSE(f->ShowInterstitial());
  EXPECT_FALSE(f->IsInterstitialAvailable());
  // Counted the same way: ShowInterstitial and IsInterstitialAvailable each add one request.
  EXPECT_EQ(network->interstitialLoads(), interstitials + 2);
  EXPECT_EQ(network->overlay(), platform::SimulatedAdNetwork::Overlay::None);

  EXPECT_FALSE(f->IsRewardedVideoAvailable());
  // Cleared so that a line written by the refused show would be the only one left to find.
  log.Clear();
  f->ShowRewardedVideo();
  EXPECT_TRUE(QuorrelLines().empty());
  EXPECT_EQ(network->rewardedShows(), 0);
}

TEST_F(PalloraTest, PauseIsIgnoredBeforeStartAndResumeReconnectsAttribution) {
  Pallora* f = MakeFacade();
  auto& attribution = static_cast<platform::DesktopAttribution&>(
      platform::Attribution::Instance(Endpoints::Get().AttributionKey));
  // A full pause and resume before the start: neither half may reach the network or attribution.
  rt.SendApplicationPause(true);
  rt.SendApplicationPause(false);
  EXPECT_FALSE(network->paused());
  EXPECT_EQ(attribution.connects(), 0);

  engine::KeyValueStore::Get().SetInt(PL_PrivacyConsent::kConsentKey, 1);
  f->StartMediation();
  ASSERT_EQ(attribution.connects(), 1);
  rt.SendApplicationPause(true);
  EXPECT_TRUE(network->paused());
  EXPECT_EQ(attribution.connects(), 1);
  rt.SendApplicationPause(false);
  EXPECT_FALSE(network->paused());
  // Only the resume connects again: 1 after the start, still 1 after the pause, 2 now.
  EXPECT_EQ(attribution.connects(), 2);
}

TEST_F(PalloraTest, UntilTheCampaignIsFetchedThePassThroughsDoNothing) {
  Pallora* f = MakeFacade();
  // Nothing attached yet: analytics calls are dropped.
  f->LevelStartEvent(3);
  f->SceneLoadEvent("GamePlay", 3);
  f->CrossPromoAdDisplayed(AdTypes::ICON, "Goal");
  EXPECT_TRUE(QuorrelLines().empty());

  // Hides before the cross-promotion system exists are harmless.
  f->HideCrosspromoIcon();
  f->DestroyCrossPromo(AdTypes::VIDEO);
  EXPECT_FALSE(f->ShowCrosspromoIcon());

  // Started, but without a project id the campaign is never fetched.
  f->StartMediation();
  // The system is now attached but its campaign is missing, a different case from the calls above,
  // where there was no system at all.
  EXPECT_TRUE(f->_VelmarAds);
  EXPECT_FALSE(f->IsCrossPromoInitialized());
  EXPECT_FALSE(f->ShowCrosspromoIcon());
  EXPECT_FALSE(f->ShowCrosspromoBanner());
  EXPECT_FALSE(f->ShowCrosspromoInterstitial());
  EXPECT_FALSE(f->ShowCrosspromoVideo());
  EXPECT_FALSE(f->ShowCrosspromoVideoWithPosition(0.5f, 0.5f));
  EXPECT_FALSE(f->ShowCrosspromoNativeAd());
  EXPECT_FALSE(f->ShowCrosspromoNativeAdWithPosition(0.5f, 0.5f));
  log.Clear();
  f->HideCrosspromoIcon();
  f->HideCrosspromoBanner();
  f->HideCrosspromoVideo();
  f->HideCrosspromoNativeAd();
  f->DestroyCrossPromo(AdTypes::INTERSTITIAL);
  // Looks at every captured line, not just the Quorrel ones, so a warning from any other source
  // fails as well.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(PalloraTest, CredentialsNeverReachTheLogAndLinesFollowTheSwitch) {
  StartedFacade();
  // Start-up, an interstitial through to its reload and a resume are run first so that the loop
  // has lines from all of these paths to search.
  Pallora::Instance->ShowInterstitial();
  StepSeconds(1.5);
  rt.SendApplicationPause(false);
  const std::string attributionKey = Endpoints::Get().AttributionKey;
  // An empty key would be found at position 0 of every line and fail the loop below for the wrong
  // reason.
  ASSERT_FALSE(attributionKey.empty());
  for (const auto& l : log.lines()) {
    EXPECT_EQ(l.text.find(kGoogleKey), std::string::npos) << l.text;
    EXPECT_EQ(l.text.find(attributionKey), std::string::npos) << l.text;
  }

  log.Clear();
  VelmarInteractive::Shared::SharedUtils::EnableLogs = false;
  // With logging on, this call writes its "Destroying Banner." line and the next one a level line,
  // so an empty list shows that the switch works.
  Pallora::Instance->HideBanner();
  Pallora::Instance->LevelWinEvent(4);
  EXPECT_TRUE(QuorrelLines().empty());
}

}  // namespace
