// The main menu: its ads by visit (the first of the process without an interstitial), the
// screens it closes and opens, play and player selection through the switcher, the share text
// and its completion, rating by store channel, the links, and the reset of all progress.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/save_system.hpp"
#include "core/shared_utils.hpp"
#include "engine/app.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui_builder.hpp"
#include "game/screens/main_menu_ui.hpp"
#include "game/screens/menu_ease_in.hpp"
#include "monetization/pallora.hpp"
#include "platform/ad_sdk.hpp"
#include "platform/in_game_alerts.hpp"
#include "platform/review_prompt.hpp"
#include "platform/share_sheet.hpp"
#include "screens/game_settings.hpp"
#include "screens/interface_controller.hpp"
#include "screens/main_menu.hpp"
#include "screens/screens_fixture.hpp"
#include "service_slots.hpp"

namespace {

using VelmarInteractive::Shared::PlacementNames;
using VelmarInteractive::Shared::PlacementTypes;
using VelmarInteractive::Shared::Platforms;

// The expected log lines tell the four kinds of ad apart. All four contain "Called ---------->",
// the part searched for when no ad at all may be requested.
constexpr const char* kInterstitial = "Tessary: Show Advertisement Called ----------> Placement Name : MainMenu";
constexpr const char* kBanner = "Tessary: Show Banner Called ----------> Placement Name : MainMenu";
constexpr const char* kIcon = "Tessary: Show Crosspromo Icon Called ---------->";
constexpr const char* kVideo = "Tessary: Show Crosspromo Video Called ---------->";

// Keeps the completion instead of calling it, so the test decides when a share ends and with which
// result. The pointers lead into the fixture, which must outlive the installed sheet; TearDown
// resets the slot for that reason.
class RecordingShareSheet final : public platform::ShareSheet {
 public:
  std::vector<platform::ShareRequest>* requests;
  Completion* last;
  RecordingShareSheet(std::vector<platform::ShareRequest>* r, Completion* l) : requests(r), last(l) {}
  void Share(const platform::ShareRequest& request, Completion done) override {
    // Requests pile up, but the single completion slot is overwritten by each share, so it belongs
    // to the newest one.
    requests->push_back(request);
    *last = std::move(done);
  }
};

// Stores the page of each request, so the size of the list is the number of review prompts asked
// for.
class CountingReviewPrompt final : public platform::ReviewPrompt {
 public:
  std::vector<std::string>* pages;
  explicit CountingReviewPrompt(std::vector<std::string>* p) : pages(p) {}
  void RequestReview(const std::string& storePage) override { pages->push_back(storePage); }
};

class MainMenuTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    Pallora::ResetForTests();
    ResetServices<platform::NativeAlerts>();
    platform::ShareSheet::Install(std::make_unique<RecordingShareSheet>(&shares, &shareDone));
    platform::ReviewPrompt::Install(std::make_unique<CountingReviewPrompt>(&reviewPages));
    // The lambda captures this fixture, so TearDown has to remove it before the fixture is gone.
    engine::App::SetUrlOpener([this](const std::string& url) { opened.push_back(url); });
    VelmarInteractive::Shared::SharedUtils::EnableLogs = true;
    TSYSettings& s = TSYSettings::Instance();
    s.EnableAdvertisements = true;
    s.EnableCrossPromo = true;
    // With the fade off, the tests can check which root is active straight after a click, without
    // stepping frames.
    s.FadeTransition = false;
    s.Platform = Platforms::Google;
    s.RateUs_Google = "https://play.example.com/store/apps/details?id=com.velmarinteractive.passchain";
    s.RateUs_Amazon = "https://amazon.example.com/dp/passchain";
    s.MoreGames_Google = "https://play.example.com/store/apps/dev?id=velmar";
    s.SocialMedia_Facebook = "https://facebook.example.com/velmar";
    s.SocialMedia_Instagram = "https://instagram.example.com/velmar";
    s.SocialMedia_Youtube = "https://youtube.example.com/velmar";
    // The menu finds its ads through the placement of this name. Clearing the list is how a test
    // takes them away.
    s.AdPlacement = {{true, PlacementNames::MainMenu, PlacementTypes::Network}};
    engine::SceneObject::Create("Pallora")->AddComponent<Pallora>()->IsInitialized = true;
  }
  void TearDown() override {
    engine::App::SetUrlOpener(nullptr);
    Pallora::ResetForTests();
    ResetServices<platform::AdNetwork>();
    ResetServices<platform::NativeAlerts>();
    // The in-game share sheet's copied-text slot is a service of its own and is reset along with
    // the sheet.
    ResetServices<platform::ShareSheet, platform::InGameShareSheet::CopiedText>();
    ResetServices<platform::ReviewPrompt>();
    ScreensTest::TearDown();
  }

  // The three roots with a switcher, the menu built on the first one (all inactive until Show()).
  TSY_MainMenu* MakeMenu() {
    menuRoot = engine::SceneObject::Create("MainMenu");
    // The root goes inactive before the menu is built on it, so the first Show() is the menu's
    // first activation and the visit counts start there.
    menuRoot->SetActive(false);
    menu = game::BuildMainMenu(menuRoot);
    selectionRoot = engine::SceneObject::Create("PlayerSelection");
    gameplayRoot = engine::SceneObject::Create("GamePlay");
    auto* switcher = engine::SceneObject::Create("InterfaceController")->AddComponent<TSY_InterfaceController>();
    switcher->DontOverrideActivation = true;
    switcher->MainMenu = menuRoot;
    switcher->PlayerSelection = selectionRoot;
    switcher->GamePlay = gameplayRoot;
    // Both other roots start inactive, so finding one active later proves that the switcher turned
    // it on.
    selectionRoot->SetActive(false);
    gameplayRoot->SetActive(false);
    return menu;
  }
  // One visit of the menu.
  void Show() {
    // Activation work runs only on a change from inactive to active. Switching off first makes a
    // menu that is already showing count as visited again.
    menuRoot->SetActive(false);
    menuRoot->SetActive(true);
    rt.Step(kFrame);
  }
  engine::Button* ButtonNamed(const std::string& name) {
    // The true argument includes inactive objects, so buttons on closed screens are found as well.
    // The first match wins, so the names looked up here need to be unique under the menu.
    for (auto* b : menuRoot->GetComponentsInChildren<engine::Button>(true))
      if (b->gameObject().name() == name) return b;
    ADD_FAILURE() << "no button " << name;
    // The callers use the result at once without a null check, so the name passed in must exist.
    return nullptr;
  }
  std::vector<platform::AlertPanel*> Alerts() {
    return static_cast<platform::InGameAlerts&>(platform::NativeAlerts::Get()).openPanels();
  }

  // These pointers are null until MakeMenu() has run, and Show() and ButtonNamed() use menuRoot
  // directly.
  engine::SceneObject* menuRoot = nullptr;
  engine::SceneObject* selectionRoot = nullptr;
  engine::SceneObject* gameplayRoot = nullptr;
  TSY_MainMenu* menu = nullptr;
  std::vector<platform::ShareRequest> shares;
  platform::ShareSheet::Completion shareDone;
  std::vector<std::string> reviewPages;
  std::vector<std::string> opened;
};

TEST_F(MainMenuTest, FirstVisitOfTheProcessShowsNoInterstitial) {
  MakeMenu();
  // Three visits show that the exception is spent once: the interstitial counts are 0, 1 and 1.
  // The capture is created anew in each round, so every count covers one visit.
  for (int visit = 1; visit <= 3; ++visit) {
    SCOPED_TRACE("visit " + std::to_string(visit));
    engine::LogCapture log;
    Show();
    EXPECT_EQ(log.Count(kInterstitial), visit == 1 ? 0u : 1u);
    EXPECT_EQ(log.Count(kBanner), 1u);
    EXPECT_EQ(log.Count(kIcon), 1u);
    EXPECT_EQ(log.Count(kVideo), 1u);
    EXPECT_FALSE(GameManager::Instance().FirstLaunch);
  }
}

TEST_F(MainMenuTest, WithoutAPlacementNoAdsAndTheAdFreeVisitWaits) {
  TSYSettings::Instance().AdPlacement.clear();
  MakeMenu();
  engine::LogCapture log;
  Show();
  EXPECT_TRUE(log.Contains("Tessary: Placement not defined for MainMenu in TSYSettings !"));
  EXPECT_FALSE(log.ContainsPart("Called ---------->"));
  // A visit without a placement leaves FirstLaunch set, so the visit free of interstitials is not
  // used up by it.
  EXPECT_TRUE(GameManager::Instance().FirstLaunch);

  TSYSettings::Instance().AdPlacement = {{true, PlacementNames::MainMenu, PlacementTypes::Network}};
  // Drops the first visit's lines, so the counts below cover the second visit only.
  log.Clear();
  Show();
  // Although this is the second activation, it is the first with a placement, so it shows the
  // banner but no interstitial.
  EXPECT_EQ(log.Count(kInterstitial), 0u);
  EXPECT_EQ(log.Count(kBanner), 1u);
  EXPECT_FALSE(GameManager::Instance().FirstLaunch);
}

TEST_F(MainMenuTest, ActivationResetsTimeAndClosesTheScreensThatButtonsOpen) {
  MakeMenu();
  Show();
  // Stands for what an earlier screen may leave behind: slowed time and two open screens. The next
  // activation has to undo all three.
  engine::Time::SetScale(0.01f);
  menu->SettingsScreen->SetActive(true);
  menu->ExitScreen->SetActive(true);
  Show();
  EXPECT_FLOAT_EQ(engine::Time::scale(), TSYSettings::GetDefaultTimeScale());
  EXPECT_FALSE(menu->SettingsScreen->activeSelf());
  EXPECT_FALSE(menu->ExitScreen->activeSelf());

  ButtonNamed("SettingsButton")->Click();
  EXPECT_TRUE(menu->SettingsScreen->activeSelf());
  EXPECT_NE(menu->SettingsScreen->GetComponent<TSY_GameSettings>(), nullptr);
  ButtonNamed("SaveButton")->Click();
  EXPECT_FALSE(menu->SettingsScreen->activeSelf());

  ButtonNamed("ExitButton")->Click();
  EXPECT_TRUE(menu->ExitScreen->activeSelf());
  ButtonNamed("StayButton")->Click();
  EXPECT_FALSE(menu->ExitScreen->activeSelf());
}

TEST_F(MainMenuTest, PlayAndPlayersSwitchRoots) {
  MakeMenu();
  Show();
  ButtonNamed("PlayButton")->Click();
  EXPECT_FALSE(menuRoot->activeSelf());
  EXPECT_TRUE(gameplayRoot->activeSelf());

  // The test switches the gameplay root off itself, since Show() touches the menu root only.
  gameplayRoot->SetActive(false);
  Show();
  ButtonNamed("PlayersButton")->Click();
  EXPECT_FALSE(menuRoot->activeSelf());
  EXPECT_TRUE(selectionRoot->activeSelf());
}

// The buttons ease in (fade in, one after another) each time the menu shows, over a few tenths of a second
// of real time; a tap on Play in the ease's first frames still plays; reduced motion skips it.
TEST_F(MainMenuTest, TheButtonsEaseInAndATapDuringTheEaseStillWorks) {
  MakeMenu();
  // The root is still inactive here, so the search has to include inactive objects.
  auto* ease = menuRoot->GetComponentInChildren<game::MenuEaseIn>(true);
  ASSERT_NE(ease, nullptr);
  // The length is known before the menu has been shown. The bounds keep the whole sequence
  // noticeable yet short.
  EXPECT_GT(ease->length(), 0.2f);
  EXPECT_LT(ease->length(), 0.7f);
  Show();
  engine::Button* play = ButtonNamed("PlayButton");
  engine::Button* quit = ButtonNamed("ExitButton");
  auto* quitGroup = quit->GetComponent<engine::CanvasGroup>();
  ASSERT_NE(quitGroup, nullptr);
  EXPECT_FALSE(ease->done());
  EXPECT_LT(quitGroup->alpha, 0.1f) << "the last button has not come in yet";
  // The cast drops the fraction, and the 2 extra frames make up for it. If the length were 0.45 s
  // and a frame 0.02 s, 22.5 becomes 22, and 24 steps cover 0.48 s.
  for (int i = 0; i < int(ease->length() / kFrame) + 2; ++i) rt.Step(kFrame);
  EXPECT_TRUE(ease->done());
  // An exact comparison: the ease must land on 1 and not merely come close to it.
  EXPECT_EQ(quitGroup->alpha, 1.0f);

  // Shown again: the ease starts over, and a real tap on Play in its second frame plays.
  Show();
  EXPECT_FALSE(ease->done());
  // The layout is run by hand so that the rectangle read next is up to date.
  rt.ui().Layout();
  const engine::Vec2 at = play->GetComponent<engine::UIRect>()->screenRect().center();
  rt.input().SetPointerPosition(at);
  // Press and release fall in separate frames, as with a real tap. Unlike Click(), this goes
  // through the pointer's hit test, so a button that ignored input while fading in would fail
  // here.
  rt.input().PressPointer(0);
  rt.Step(kFrame);
  rt.input().ReleasePointer(0);
  rt.Step(kFrame);
  EXPECT_FALSE(menuRoot->activeSelf()) << "the tap during the ease did not reach Play";
  EXPECT_TRUE(gameplayRoot->activeSelf());

  // Reduced motion: at rest from the first frame.
  gameplayRoot->SetActive(false);
  // The flag is set before Show(), so the ease sees it when the menu is activated.
  SaveData::Instance->ReduceMotion = true;
  Show();
  EXPECT_TRUE(ease->done());
  EXPECT_EQ(quitGroup->alpha, 1.0f);
  SaveData::Instance->ReduceMotion = false;
}

TEST_F(MainMenuTest, ShareTextAndItsCompletion) {
  MakeMenu();
  menu->ShareMessage = "Beat my chain!";
  Show();
  ButtonNamed("ShareButton")->Click();
  ASSERT_EQ(shares.size(), 1u);
  // The text is the title with the store channel's name, a line break and then the menu's own
  // message. The space before the break is part of the expected text.
  EXPECT_EQ(shares[0].text, "Pass Chain - Google Store \nBeat my chain!");
  EXPECT_EQ(shares[0].link, TSYSettings::Instance().RateUs_Google);

  // Closing the sheet without sharing must not bring up the thank-you alert.
  shareDone(platform::ShareSheet::kClosed);
  rt.Step(kFrame);
  EXPECT_TRUE(Alerts().empty());

  // Makes a second request, which replaces the stored completion, so the call below ends this
  // share and not the closed one.
  menu->ShareGame();
  shareDone(platform::ShareSheet::kShared);
  rt.Step(kFrame);
  const auto alerts = Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title, "Share Successfull");
  EXPECT_EQ(alerts[0]->message, "Thank you for sharing our game.");
  EXPECT_NE(alerts[0]->ButtonWithText("Ok"), nullptr);
}

TEST_F(MainMenuTest, RatingByStoreChannel) {
  MakeMenu();
  Show();
  struct Case {
    Platforms platform;
    size_t reviews;
    std::vector<std::string> opened;
  };
  // Google and Apple ask for a review prompt and open no address, Amazon opens its store page, and
  // UDP does neither.
  const std::vector<Case> cases = {
      {Platforms::Google, 1, {}},
      {Platforms::Apple, 1, {}},
      {Platforms::Amazon, 0, {"https://amazon.example.com/dp/passchain"}},
      {Platforms::UDP, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NameOf(c.platform));
    TSYSettings::Instance().Platform = c.platform;
    // Both records are cleared for each row; otherwise Google's request would still be counted in
    // the Apple row.
    reviewPages.clear();
    opened.clear();
    ButtonNamed("RateButton")->Click();
    EXPECT_EQ(reviewPages.size(), c.reviews);
    EXPECT_EQ(opened, c.opened);
  }
}

TEST_F(MainMenuTest, LinksOpenTheConfiguredAddresses) {
  MakeMenu();
  Show();
  for (const char* name : {"MoreGamesButton", "FacebookButton", "InstagramButton", "YoutubeButton"})
    ButtonNamed(name)->Click();
  const TSYSettings& s = TSYSettings::Instance();
  // The addresses are compared in the order of the clicks above, so two swapped links fail too.
  EXPECT_EQ(opened, (std::vector<std::string>{s.MoreGames_Google, s.SocialMedia_Facebook, s.SocialMedia_Instagram,
                                              s.SocialMedia_Youtube}));
  TSYSettings::Instance().Platform = Platforms::UDP;
  opened.clear();
  menu->OpenMoreGames();
  // With UDP chosen the opener is not called at all, not even with an empty address.
  EXPECT_TRUE(opened.empty());
}

TEST_F(MainMenuTest, ResetRecreatesTheSaveFileWithDefaults) {
  MakeMenu();
  Show();
  SaveData::Instance->Level = 7;
  SaveData::Instance->Coins = 300;
  // Puts values other than the defaults on disk, so the zeros read back at the end can only come
  // from the reset.
  TSY_SaveSystem::SaveProgress();
  // The chosen player is kept in GameManager and not in the save, and the reset is expected to
  // leave it at 2.
  GameManager::Instance().CurrentPlayer = 2;

  // The button asks first; only "Reset" goes ahead.
  ButtonNamed("ResetButton")->Click();
  ASSERT_EQ(Alerts().size(), 1u);
  // Answers by position: the second button is the one that leaves the progress alone, so Level is
  // still 7 afterwards.
  Alerts()[0]->Press(1);
  rt.Step(kFrame);
  EXPECT_EQ(SaveData::Instance->Level, 7);

  ButtonNamed("ResetButton")->Click();
  {
    // The answer that loses everything looks like it: red, unlike the way back.
    const engine::Color reset = Alerts()[0]->ButtonWithText("Reset")->graphic()->color;
    const engine::Color cancel = Alerts()[0]->ButtonWithText("Cancel")->graphic()->color;
    EXPECT_GT(reset.r, 0.7f);
    EXPECT_LT(reset.g, 0.35f);
    EXPECT_NE(reset, cancel);
  }
  // The capture starts just before the answer, so the creation message can only come from this
  // reset.
  engine::LogCapture log;
  Alerts()[0]->ButtonWithText("Reset")->Click();
  EXPECT_TRUE(log.Contains("Tessary: Game save file successfully created at: " + TSY_SaveSystem::GetSavePath()));
  EXPECT_EQ(SaveData::Instance->Level, 0);
  EXPECT_EQ(SaveData::Instance->Coins, 0);
  EXPECT_EQ(GameManager::Instance().CurrentPlayer, 2);

  // The file holds the defaults with a digest that a fresh load accepts.
  SaveData::Instance = std::make_unique<SaveData>();
  // 55 differs from the 0 in the file, so reading 0 after the load proves that the value came from
  // disk.
  SaveData::Instance->Coins = 55;
  engine::LogCapture reload;
  TSY_SaveSystem::LoadProgress();
  EXPECT_EQ(SaveData::Instance->Coins, 0);
  // The digest is computed again over the loaded values and must equal the one stored with them.
  EXPECT_EQ(SaveData::Instance->hashOfSaveData, TSY_SaveSystem::HashGenerator(TSY_SaveSystem::SaveObjectJSON()));
  // No creation message means that the load used the existing file and did not write a new one.
  EXPECT_FALSE(reload.ContainsPart("successfully created"));
}

}  // namespace
