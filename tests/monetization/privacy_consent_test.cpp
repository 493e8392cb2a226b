// The consent flow against a region service on loopback: the stored answer, the dialogue, the
// time scale, and when mediation starts.
#include "monetization_fixture.hpp"

#include "engine/ui_builder.hpp"

namespace {

using VelmarInteractive::Pallora::EEARegionStatus;

// Drives the facade from Initialize through the region server's reply to the consent dialogue and
// the start of the ad network. Every test sets the reply, and a stored answer where it needs one,
// before it initializes the facade, because the region check starts there and ends in later
// frames. The outcome is then read from several places that must agree: the stored consent, the
// dialogue object, the global time scale and the consent the network was given. The store, the
// time scale and the screen orientation outlive a facade, so tests that loop over cases put them
// back or set them anew.
class PrivacyConsentTest : public MonetizationTest {
 protected:
  // Dereferences `_consent` unchecked, so the dialogue must have been built. It need not be
  // visible: outside the EEA a test takes this reference before it calls ShowConsentDialogue.
  ConsentDialogue& Dialogue(Pallora& f) { return *f._Privacy->_consent; }
  // False both when there is no dialogue object and when there is one that is inactive.
  bool DialogueShown(Pallora& f) { return f._Privacy->ConsentDialogue && f._Privacy->ConsentDialogue->activeSelf(); }
};

TEST_F(PrivacyConsentTest, FirstStartInTheEeaWaitsForTheDialogueAndARefusalReachesTheSdk) {
  region.InEEA(true);
  Pallora* facade = MakeFacade();
  facade->Initialize();
  EXPECT_EQ(StoredConsent(), PL_PrivacyConsent::kConsentNotAsked);  // written before the reply

  // Waits for the region check alone. The network's start cannot mark the end of the wait here,
  // since it is held back until the dialogue closes.
  ASSERT_TRUE(StepUntil([&] { return !facade->_Privacy->regionCheckRunning(); }));
  EXPECT_EQ(facade->_Privacy->Region, EEARegionStatus::InEEA);
  EXPECT_TRUE(log.Contains("Quorrel: Region Status : InEEA"));
  EXPECT_TRUE(DialogueShown(*facade));
  EXPECT_FLOAT_EQ(engine::Time::scale(), 0.001f);
  EXPECT_EQ(StoredConsent(), PL_PrivacyConsent::kConsentNotAsked);
  // A second of further frames gives a start that is merely late the time to show up; a check
  // right after the reply would miss it.
  StepSeconds(1);
  EXPECT_FALSE(network->initialized()) << "no ad SDK before the dialogue closes";
  EXPECT_FALSE(log.Contains("Quorrel: Initializing Mediation!"));

  ConsentDialogue& d = Dialogue(*facade);
  EXPECT_TRUE(d.ConsentToggle->isOn());
  // Accept stores what the toggle says. The toggle starts switched on, so a refusal needs it
  // switched off before the click.
  d.ConsentToggle->SetIsOn(false);
  d.AcceptButton->Click();

  EXPECT_EQ(StoredConsent(), PL_PrivacyConsent::kConsentRefused);
  EXPECT_FALSE(DialogueShown(*facade));
  EXPECT_FLOAT_EQ(engine::Time::scale(), 1.0f);
  // No frame is stepped between the click and these checks: closing the dialogue finishes the
  // start within the click itself.
  EXPECT_TRUE(facade->IsInitialized);
  EXPECT_TRUE(network->initialized());
  // Compared as an optional, so that a network that was never given an answer (empty) does not
  // pass for one that was given a refusal.
  EXPECT_EQ(network->consent(), std::optional<bool>(false));
}

// The region reply can arrive while the game is paused (pausing asks for an ad, which can start
// the consent flow): hiding or closing the dialogue gives back only what showing it changed.
TEST_F(PrivacyConsentTest, TheDialogueLeavesAPausedGamePaused) {
  struct Case {
    const char* what;
    bool eea;
    float before;  // the time scale when the reply arrives
  };
  for (const Case& c : {Case{"paused, outside the EEA", false, 0.0f}, Case{"slow motion, outside the EEA", false, 0.5f},
                        Case{"paused, in the EEA", true, 0.0f}, Case{"slow motion, in the EEA", true, 0.5f}}) {
    SCOPED_TRACE(c.what);
    // Each pass has to begin unasked. The passes outside the EEA store an acceptance, and with
    // that in the store the EEA passes would show no dialogue.
    engine::KeyValueStore::Get().DeleteKey(PL_PrivacyConsent::kConsentKey);
    region.InEEA(c.eea);
    Pallora* facade = MakeFacade();
    facade->Initialize();
    // Set once the region check is under way and before the wait for it, so the reply finds this
    // scale in place.
    engine::Time::SetScale(c.before);
    ASSERT_TRUE(StepUntil([&] { return !facade->_Privacy->regionCheckRunning(); }));
    EXPECT_EQ(DialogueShown(*facade), c.eea);
    if (c.eea) {
      // Showing the dialogue may lower the scale but not raise it: 0.5 drops to 0.001, while 0
      // stays 0. Taking the dialogue's value outright would set a paused game moving.
      EXPECT_FLOAT_EQ(engine::Time::scale(), std::min(c.before, PL_PrivacyConsent::kDialogueTimeScale));
      Dialogue(*facade).CloseConsentDialogue();
    }
    EXPECT_FALSE(DialogueShown(*facade));
    // In the EEA the scale goes 0.5, 0.001, 0.5. A close that simply set 1 would satisfy the tests
    // that begin at full speed, but would unpause the game here.
    EXPECT_FLOAT_EQ(engine::Time::scale(), c.before) << "the game runs as it did before the reply";
    // `Pallora::Instance` holds one facade, so this one has to go before the next pass makes its
    // own.
    engine::DestroyImmediate(&facade->gameObject());
    // The scale is global; left alone, the next pass would run its Initialize at this pass's
    // speed.
    engine::Time::SetScale(1.0f);
  }
}

TEST_F(PrivacyConsentTest, FirstStartOutsideTheEeaTakesConsentAndStartsAtOnce) {
  region.InEEA(false);
  Pallora* facade = MakeFacade();
  ASSERT_TRUE(InitializeAndAwaitRegion(*facade));
  EXPECT_EQ(facade->_Privacy->Region, EEARegionStatus::NotInEEA);
  EXPECT_TRUE(log.Contains("Quorrel: Region Status : NotInEEA"));
  EXPECT_EQ(StoredConsent(), PL_PrivacyConsent::kConsentAccepted);
  EXPECT_FALSE(DialogueShown(*facade));
  EXPECT_FLOAT_EQ(engine::Time::scale(), 1.0f);
  EXPECT_TRUE(network->initialized());
  EXPECT_EQ(network->consent(), std::optional<bool>(true));
}

// Every way the region can stay unknown behaves like outside the EEA and is only logged.
TEST_F(PrivacyConsentTest, AnUnknownRegionCountsAsOutsideTheEea) {
  struct Case {
    const char* what;
    std::function<void(RegionServer&)> setup;
    std::string expectedLine;  // exact, or a prefix when it ends with ": "
  };
  const std::string errorLine = "Quorrel: Region Status : Validate EEA region status via Google service error: ";
  // An empty body and an object without the member are not errors: both log the plain Unknown
  // line. A member of the wrong type is one, and is not read as true or false.
  const std::vector<Case> cases = {
      {"http error", [](RegionServer& r) { r.Reply(503, "busy"); }, errorLine + "HTTP error 503"},
      {"not json", [](RegionServer& r) { r.Reply(200, "<html>"); }, errorLine + "the reply is not valid JSON"},
      {"wrong type", [](RegionServer& r) { r.Reply(200, R"({"is_request_in_eea_or_unknown":"yes"})"); },
       errorLine + "\"is_request_in_eea_or_unknown\" is not a boolean"},
      {"empty body", [](RegionServer& r) { r.Reply(200, ""); }, "Quorrel: Region Status : Unknown"},
      {"member missing", [](RegionServer& r) { r.Reply(200, "{}"); }, "Quorrel: Region Status : Unknown"},
      // A service that never answers: the engine's request timeout ends the wait.
      {"no answer", [](RegionServer& r) { r.Hang(); }, errorLine},
  };
  engine::WebRequest::settings().totalTimeoutMs = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives each case a fresh fixture. TearDown comes first because the test framework has already
    // run SetUp, and its own final TearDown then pairs with the last SetUp made here.
    TearDown();
    SetUp();
    c.setup(region);
    // Starts from a refusal, so that the acceptance found below can only have been written by this
    // start.
    engine::KeyValueStore::Get().SetInt(PL_PrivacyConsent::kConsentKey, PL_PrivacyConsent::kConsentRefused);
    log.Clear();
    // Set again after SetUp, so that the short limit holds whatever the fixture does to the
    // settings; the service that never answers is waited for this long.
    engine::WebRequest::settings().totalTimeoutMs = 400;

    Pallora* facade = MakeFacade();
    ASSERT_TRUE(InitializeAndAwaitRegion(*facade));
    EXPECT_EQ(facade->_Privacy->Region, EEARegionStatus::Unknown);
    // Only the "no answer" case expects the bare prefix. The text behind it comes from the
    // request's timeout, so a partial match has to do.
    if (c.expectedLine == errorLine) {
      EXPECT_TRUE(log.ContainsPart(errorLine)) << "no error line";
    } else {
      EXPECT_TRUE(log.Contains(c.expectedLine)) << c.expectedLine;
    }
    EXPECT_EQ(StoredConsent(), PL_PrivacyConsent::kConsentAccepted) << "an earlier refusal is overwritten";
    EXPECT_FALSE(DialogueShown(*facade));
    EXPECT_TRUE(network->initialized());
  }
}

TEST_F(PrivacyConsentTest, AnEeaPlayerWhoAnsweredIsNotAskedAgain) {
  region.InEEA(true);
  // The region is the same as in the first test; the stored answer is what keeps the dialogue
  // shut, and it is also what the network is given.
  engine::KeyValueStore::Get().SetInt(PL_PrivacyConsent::kConsentKey, PL_PrivacyConsent::kConsentAccepted);
  Pallora* facade = MakeFacade();
  ASSERT_TRUE(InitializeAndAwaitRegion(*facade));
  EXPECT_FALSE(DialogueShown(*facade));
  EXPECT_EQ(StoredConsent(), PL_PrivacyConsent::kConsentAccepted);
  EXPECT_EQ(network->consent(), std::optional<bool>(true));
}

TEST_F(PrivacyConsentTest, InTheEeaThePrivacyToggleGatesAcceptAndClose) {
  region.InEEA(true);
  Pallora* facade = MakeFacade();
  ASSERT_TRUE(InitializeAndAwaitRegion(*facade));
  ConsentDialogue& d = Dialogue(*facade);

  d.PrivacyToggle->SetIsOn(false);
  EXPECT_FALSE(d.AcceptButton->interactable);
  EXPECT_FALSE(d.CloseButton->interactable);
  // The clicks check that a button that is not interactable really ignores a press, which the
  // flags alone would not show.
  d.AcceptButton->Click();
  d.CloseButton->Click();
  EXPECT_TRUE(DialogueShown(*facade)) << "neither button works while the policy is not accepted";
  EXPECT_FALSE(network->initialized());

  d.PrivacyToggle->SetIsOn(true);
  EXPECT_TRUE(d.AcceptButton->interactable);
  EXPECT_TRUE(d.CloseButton->interactable);
  // Close does not save the consent toggle, which starts switched on; a close that did would store
  // an acceptance here. It does let the network start, just as Accept does.
  d.CloseButton->Click();
  EXPECT_FALSE(DialogueShown(*facade));
  EXPECT_EQ(StoredConsent(), PL_PrivacyConsent::kConsentNotAsked) << "close leaves the answer alone";
  EXPECT_EQ(network->consent(), std::optional<bool>(false)) << "not yet asked hands the SDK a refusal";
}

TEST_F(PrivacyConsentTest, OutsideTheEeaTheCloseButtonKeepsItsState) {
  region.InEEA(false);
  Pallora* facade = MakeFacade();
  ASSERT_TRUE(InitializeAndAwaitRegion(*facade));
  ConsentDialogue& d = Dialogue(*facade);
  // Outside the EEA the start shows no dialogue, so it is opened by hand.
  facade->ShowConsentDialogue();
  d.PrivacyToggle->SetIsOn(false);
  EXPECT_FALSE(d.AcceptButton->interactable);
  // The toggle that locks both buttons in the EEA locks only Accept here, so the player can leave
  // without accepting the policy.
  EXPECT_TRUE(d.CloseButton->interactable);
}

TEST_F(PrivacyConsentTest, ReopeningAfterStartChangesTheStoreButNotTheSdk) {
  region.InEEA(false);
  Pallora* facade = MakeFacade();
  ASSERT_TRUE(InitializeAndAwaitRegion(*facade));
  ASSERT_EQ(network->consent(), std::optional<bool>(true));
  // Drops the first start's mediation line, so that the check after the click would catch a second
  // start.
  log.Clear();

  facade->ShowConsentDialogue();
  EXPECT_TRUE(DialogueShown(*facade));
  EXPECT_FLOAT_EQ(engine::Time::scale(), 0.001f);
  ConsentDialogue& d = Dialogue(*facade);
  d.ConsentToggle->SetIsOn(false);
  d.AcceptButton->Click();
  EXPECT_EQ(StoredConsent(), PL_PrivacyConsent::kConsentRefused);
  EXPECT_FLOAT_EQ(engine::Time::scale(), 1.0f);
  // The network keeps the answer it was started with: the store now says refused while the network
  // still holds true.
  EXPECT_EQ(network->consent(), std::optional<bool>(true));
  EXPECT_FALSE(log.Contains("Quorrel: Initializing Mediation!"));

  // The next start outside the EEA takes consent as given again.
  TearDown();
  SetUp();
  // Written by hand, so that the refusal is in the store whatever SetUp does to it.
  engine::KeyValueStore::Get().SetInt(PL_PrivacyConsent::kConsentKey, PL_PrivacyConsent::kConsentRefused);
  region.InEEA(false);
  Pallora* next = MakeFacade();
  ASSERT_TRUE(InitializeAndAwaitRegion(*next));
  EXPECT_EQ(StoredConsent(), PL_PrivacyConsent::kConsentAccepted);
}

TEST_F(PrivacyConsentTest, TheDialogueNamesTheBrandAndOpensItsPolicy) {
  region.InEEA(true);
  // Comes before the facade starts, because the dialogue's texts and its policy link depend on the
  // brand.
  PLSettings::SetBrand(VelmarInteractive::Shared::Brands::Quillby);
  Pallora* facade = MakeFacade();
  ASSERT_TRUE(InitializeAndAwaitRegion(*facade));
  ConsentDialogue& d = Dialogue(*facade);
  EXPECT_EQ(d.PrivacyText->text, "I accept <color=#000080ff>Quillby's</color> Privacy Policy.");
  EXPECT_EQ(d.ConsentText->text,
            "I consent to Quillby's use of my data to optimize the services offered to me and to show me relevant ads.");
  d.PrivacyButton->Click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], Endpoints::Get().PrivacyPolicyOf(VelmarInteractive::Shared::Brands::Quillby));
  // Two empty addresses would compare equal above, so a brand without a policy page has to be
  // caught separately.
  EXPECT_FALSE(opened[0].empty());
}

TEST_F(PrivacyConsentTest, TheDialogueFollowsTheOrientationAndBlocksThePointer) {
  region.InEEA(true);
  const struct {
    engine::ScreenOrientation orientation;
    const char* name;
  } cases[] = {{engine::ScreenOrientation::LandscapeLeft, "Consent-Dialogue (Landscape)"},
               {engine::ScreenOrientation::Portrait, "Consent-Dialogue (Portrait)"}};
  const engine::ScreenOrientation before = engine::Screen::orientation();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Screen::SetOrientation(c.orientation);
    // The first pass makes the facade and the second starts the same one again, which the two
    // reuse checks below depend on.
    Pallora* facade = Pallora::Instance ? Pallora::Instance.get() : MakeFacade();
    ASSERT_TRUE(InitializeAndAwaitRegion(*facade));
    ASSERT_TRUE(facade->_Privacy->ConsentDialogue);
    EXPECT_EQ(facade->_Privacy->ConsentDialogue->name(), c.name);
    EXPECT_EQ(facade->gameObject().GetComponents<PL_PrivacyConsent>().size(), 1u) << "a further start reuses the component";
    EXPECT_EQ(facade->gameObject().childCount(), 1u) << "a further start replaces the earlier dialogue";
    // A press on the screen's corner lands on the backdrop, never on what lies below.
    rt.ui().Layout();
    // The point is just inside the screen's corner, so a hit there shows that the backdrop reaches
    // the edge.
    auto* hit = rt.ui().RaycastAt({2, 2});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->gameObject().name(), "Backdrop");
  }
  engine::Screen::SetOrientation(before);
}

}  // namespace
