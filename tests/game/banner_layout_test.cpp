// The game's screens with an ad banner showing: every control and every label lies clear of the
// banner's strip (menu, its dialogues, the item store, the player selection, the level overlay
// with its dialogues, an alert), at the smallest window and at common phone and desktop shapes;
// and a house-ad view on the screen never draws over an open dialogue.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/save_system.hpp"
#include "crosspromo/velmar_ads.hpp"
#include "crosspromo/velmar_ads_views.hpp"
#include "engine/resources.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "game/window_fixture.hpp"
#include "level/tsy_gameplay.hpp"
#include "platform/in_game_alerts.hpp"
#include "platform/simulated_ad_network.hpp"
#include "roster/tsy_player_selection.hpp"
#include "roster/tsy_store_manager.hpp"
#include "screens/interface_controller.hpp"
#include "screens/main_menu.hpp"
#include "service_slots.hpp"

namespace {

using engine::Rect;
using engine::Vec2;

// Each entry's name becomes part of a test name, so it must stay unique and hold only letters,
// digits or underscores, as GoogleTest demands. The first size is square, which the helpers below
// treat as portrait.
const WindowSize kSizes[] = {
    {"Smallest540x540", {540, 540}},
    {"Portrait540x960", {540, 960}},
    {"Landscape1280x720", {1280, 720}},
    {"Full1920x1080", {1920, 1080}},
};

// Two rects overlap only when they cross on both axes by more than the slack. With a spanning x 0
// to 100 and b starting at 100, 100.5 < 100 fails, so neighbours that share an edge pass. A rect
// of zero size lying well inside the other still counts as an overlap.
bool Overlap(const Rect& a, const Rect& b) {
  constexpr float kSlack = 0.5f;  // pixels: touching edges are not an overlap
  return a.xMin() + kSlack < b.xMax() && b.xMin() + kSlack < a.xMax() && a.yMin() + kSlack < b.yMax() &&
         b.yMin() + kSlack < a.yMax();
}

// Formats a rect as "x,y WxH" for failure messages. The casts drop fractions, so two rects can
// look merely touching in a message although they cross by part of a pixel.
std::string Describe(const Rect& r) {
  return std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " + std::to_string(int(r.width)) + "x" +
         std::to_string(int(r.height));
}

// The parameter pairs a window size with the edge the banner sits on. The fixture also serves a
// plain TEST_F further down, where GetParam must not be called, so the helpers take what they need
// as arguments instead of reading the parameter themselves.
class BannerLayoutTest : public WindowTest, public ::testing::WithParamInterface<std::tuple<WindowSize, platform::BannerPosition>> {
 protected:
  // The base fixture is set up first, then the simulated network is installed before a test loads
  // a scene. Zero latency and a fill rate of 1 keep banner loading from depending on waiting or
  // chance.
  void SetUp() override {
    WindowTest::SetUp();
    platform::SimulatedAdNetworkDesc desc;
    desc.latencySeconds = 0;
    desc.fillRate = 1;
    auto net = std::make_unique<platform::SimulatedAdNetwork>(desc);
    // The raw pointer has to be taken before the move, because ownership passes to the installed
    // service and the unique_ptr is empty afterwards.
    network = net.get();
    platform::AdNetwork::Install(std::move(net));
  }
  // Undoes SetUp in reverse order. The network pointer must not be used once the service has been
  // reset.
  void TearDown() override {
    ResetServices<platform::AdNetwork>();
    WindowTest::TearDown();
  }

  void ShowBanner(platform::BannerPosition at) {
    // On this path the requested edge is ignored: the banner comes back where it was loaded. A
    // test that needs the other edge must load a new banner.
    if (network->bannerState() == platform::SimulatedAdNetwork::BannerState::Hidden) {
      network->DisplayBanner();  // the game hid it; it is still loaded
      return;
    }
    network->Init("test-key");
    network->LoadBanner(platform::BannerSize::SMART, at);
    // A failed ASSERT leaves only this helper, not the calling test. The height check in
    // ExpectClearOfBanner then reports the missing banner for the screen being measured.
    ASSERT_TRUE(StepUntil([&] { return network->bannerState() == platform::SimulatedAdNetwork::BannerState::Displayed; }));
    // One more frame lets the screens react to the strip before a caller measures them.
    rt.Step(kFrame);
  }

  // Computed afresh from the current window size on each call, so the strip stays right after a
  // resize.
  Rect Banner() { return network->BannerScreenRect(rt.backend().screenSize()); }

  // No interactable control and no visible label outside the ad network's own canvases meets the
  // banner's strip.
  void ExpectClearOfBanner(const std::string& screen) {
    SCOPED_TRACE(screen);
    // Forces a layout now, so a caller may change a screen and check it at once without stepping a
    // frame.
    rt.ui().Layout();
    const Rect banner = Banner();
    // Without a strip to compare against, the overlap checks below would prove nothing.
    ASSERT_GT(banner.height, 0) << "no banner shows";
    // Picks objects by their canvas's flag rather than by name. An object with no rect or no
    // canvas is skipped, so the null test must come before the flag is read.
    auto ours = [&](const engine::UIRect* r) {
      const engine::Canvas* c = r ? r->canvas() : nullptr;
      return c && c->keepsClearOfReserved;
    };
    int controls = 0;
    for (engine::Selectable* s : engine::SceneObject::FindComponents<engine::Selectable>()) {
      auto* r = s->GetComponent<engine::UIRect>();
      if (!s->gameObject().activeInHierarchy() || !s->IsInteractable() || !ours(r)) continue;
      ++controls;
      EXPECT_FALSE(Overlap(r->screenRect(), banner))
          << s->gameObject().name() << " at " << Describe(r->screenRect()) << " is under the banner at " << Describe(banner);
    }
    // Guards against an empty pass: a screen that failed to open would otherwise have no control
    // to fail on.
    EXPECT_GT(controls, 0);
    for (const engine::UISystem::DrawItem& item : rt.ui().DrawList()) {
      // The kind is tested first because the cast below is valid only for text. Labels with an
      // alpha under 0.05 count as invisible; one at exactly 0.05 is still checked.
      if (item.graphic->kind() != engine::UIGraphic::Kind::Text || item.color.a < 0.05f || !ours(item.rect)) continue;
      const auto& text = static_cast<const engine::Text&>(*item.graphic);
      if (text.text.empty()) continue;
      // The label's whole rect is compared, not the glyphs, so an oversized text box reaching into
      // the strip fails even when its words do not.
      EXPECT_FALSE(Overlap(item.rect->screenRect(), banner))
          << "\"" << text.text << "\" at " << Describe(item.rect->screenRect()) << " is under the banner";
    }
  }

  // Every graphic of `dialog` is drawn after every graphic of the house view `house`.
  void ExpectDialogAbove(engine::SceneObject* dialog, engine::SceneObject* house) {
    rt.ui().Layout();
    const auto list = rt.ui().DrawList();
    // Walks up the parents starting at the graphic's own object, so a graphic sitting on the root
    // itself belongs to that root too.
    auto under = [](const engine::UIRect* r, const engine::SceneObject* root) {
      for (const engine::SceneObject* o = &r->gameObject(); o; o = o->parent())
        if (o == root) return true;
      return false;
    };
    // The list is in drawing order, so comparing the house view's last index with the dialogue's
    // first covers every pair between them. House graphics at 3 to 7 and a dialogue from 8 pass,
    // as 7 < 8; a single house graphic at 9 fails. The value -1 means none was found.
    int lastHouse = -1, firstDialog = -1;
    for (int i = 0; i < int(list.size()); ++i) {
      if (under(list[size_t(i)].rect, house)) lastHouse = i;
      if (firstDialog < 0 && under(list[size_t(i)].rect, dialog)) firstDialog = i;
    }
    ASSERT_GE(lastHouse, 0) << "the house view draws nothing";
    ASSERT_GE(firstDialog, 0) << dialog->name() << " draws nothing";
    EXPECT_LT(lastHouse, firstDialog) << "the house view is drawn over " << dialog->name();
  }

  // The house views the menu shows (its icon and its video strip), made for the window's shape.
  std::vector<engine::SceneObject*> ShowHouseViews() {
    const engine::Vec2 screen = rt.backend().screenSize();
    // A square window counts as portrait: at 540x540 the test 540 >= 540 holds.
    const std::string shape = screen.y >= screen.x ? " (Portrait)" : " (Landscape)";
    std::vector<engine::SceneObject*> views;
    for (const char* form : {"IconAd", "VideoAd"}) {
      const engine::Template* t = engine::Resources::LoadTemplate(std::string(VelmarAds::kPrefabFolder) + form + shape);
      // ASSERT cannot be used in a function that returns a value, so a missing template is
      // reported and skipped. Callers that need both views check the size of the result, and they
      // destroy the views when done.
      EXPECT_NE(t, nullptr) << form;
      if (engine::SceneObject* o = t ? engine::Instantiate(*t) : nullptr) views.push_back(o);
    }
    rt.Step(kFrame);
    return views;
  }

  // No house view covers the menu's own buttons or its title and badges.
  void ExpectHouseViewsClearOfTheMenu(const std::vector<engine::SceneObject*>& views, const std::string& when) {
    SCOPED_TRACE(when);
    rt.ui().Layout();
    engine::SceneObject* menu = engine::SceneObject::Find("MainMenuCanvas");
    ASSERT_NE(menu, nullptr);
    std::vector<const engine::UIRect*> own;
    // Held in a std::function so that the lambda can call itself. An inactive object ends the walk
    // for its whole subtree, which keeps closed dialogues out of the list.
    std::function<void(engine::SceneObject&)> collect = [&](engine::SceneObject& o) {
      if (!o.activeInHierarchy()) return;
      const std::string& n = o.name();
      // The length test keeps the start position n.size() - 5 from wrapping round on short names.
      // "CoinsBadge" has ten letters, so the last five are compared and match; the bare name
      // "Badge" is not taken.
      const bool pill = n == "TitleCard" || (n.size() > 5 && n.compare(n.size() - 5, 5, "Badge") == 0);
      if (o.GetComponent<engine::Selectable>() || pill)
        if (auto* r = o.GetComponent<engine::UIRect>()) own.push_back(r);
      for (size_t i = 0; i < o.childCount(); ++i) collect(*o.child(i));
    };
    collect(*menu);
    // At least eleven rects must be collected, so a menu that is closed or only partly built
    // cannot pass with little to compare.
    ASSERT_GT(own.size(), 10u);
    for (engine::SceneObject* view : views)
      for (const char* card : {"IconCard", "VideoCard"}) {
        // Both card names are tried on each view, and a name the view does not have is passed
        // over.
        engine::SceneObject* c = view->FindChild(card);
        if (!c) continue;
        const Rect house = c->GetComponent<engine::UIRect>()->screenRect();
        EXPECT_FALSE(Overlap(house, Banner())) << card << " at " << Describe(house) << " is under the banner";
        for (const engine::UIRect* r : own)
          EXPECT_FALSE(Overlap(house, r->screenRect()))
              << card << " at " << Describe(house) << " covers " << r->gameObject().name() << " at " << Describe(r->screenRect());
      }
  }

  TSY_MainMenu* Menu() { return engine::SceneObject::FindComponent<TSY_MainMenu>(); }
  // Dereferences the instance unchecked, so a scene that creates the controller must be loaded
  // first.
  TSY_InterfaceController& Screens() { return *TSY_InterfaceController::Instance; }

  // Not owned; valid from SetUp until TearDown resets the service.
  platform::SimulatedAdNetwork* network = nullptr;
};

TEST_P(BannerLayoutTest, EveryScreenKeepsClearOfTheBanner) {
  // The window gets its size before the scene loads, so the screens are built for that shape
  // rather than turned into it. Turning is covered by the other test.
  ResizeWindow(std::get<0>(GetParam()).pixels);
  rt.Step(kFrame);
  LoadScene("GamePlay");
  rt.Step(kFrame);
  ShowBanner(std::get<1>(GetParam()));

  ExpectClearOfBanner("main menu");
  TSY_MainMenu* menu = Menu();
  ASSERT_NE(menu, nullptr);
  // The house icon and video strip on the menu, as the cross-promotion shows them.
  const std::vector<engine::SceneObject*> house = ShowHouseViews();
  ASSERT_EQ(house.size(), 2u);
  ExpectHouseViewsClearOfTheMenu(house, "menu");
  // Checks the dialogue against each house view separately, since one could lie beneath it while
  // the other is drawn over it.
  auto coversHouse = [&](engine::SceneObject* dialog) {
    for (engine::SceneObject* h : house) ExpectDialogAbove(dialog, h);
  };

  menu->OpenSettingsScreen();
  rt.Step(kFrame);
  ExpectClearOfBanner("settings");
  coversHouse(menu->SettingsScreen.get());
  engine::SceneObject::Find("StoreDemoButton")->GetComponent<engine::Button>()->Click();
  rt.Step(kFrame);
  rt.Step(kFrame);
  ExpectClearOfBanner("item store, its door");
  coversHouse(engine::SceneObject::Find("StoreDemoScreen"));
  engine::SceneObject::Find("OpenStoreButton")->GetComponent<engine::Button>()->Click();
  rt.Step(kFrame);
  // Also protects the unchecked uses of the store's instance that follow.
  ASSERT_TRUE(TSY_StoreManager::Instance && TSY_StoreManager::Instance->StorePanel->activeInHierarchy());
  ExpectClearOfBanner("item store");
  coversHouse(TSY_StoreManager::Instance->StorePanel.get());
  // A purchase prompt over the store.
  TSY_StoreManager::Instance->QueuePurchaseVirtualItem(0);
  // The first request is made with the coins on hand and the second with 1000, both before a frame
  // runs. More than one panel may therefore be open, which is why the newest is checked and the
  // whole list is destroyed.
  SaveData::Instance->Coins = 1000;
  TSY_StoreManager::Instance->QueuePurchaseVirtualItem(0);
  rt.Step(kFrame);
  {
    // The cast holds only while the installed alert service is the in-game one.
    auto& alerts = static_cast<platform::InGameAlerts&>(platform::NativeAlerts::Get());
    ASSERT_FALSE(alerts.openPanels().empty());
    ExpectClearOfBanner("purchase prompt");
    coversHouse(&alerts.openPanels().back()->gameObject());
    for (platform::AlertPanel* p : alerts.openPanels()) engine::Destroy(&p->gameObject());
  }
  TSY_StoreManager::Instance->CloseStore();
  if (auto* close = engine::SceneObject::Find("CloseStoreDemoButton")) close->GetComponent<engine::Button>()->Click();
  rt.Step(kFrame);
  menu->CloseSettingsScreen();
  menu->OpenExitScreen();
  rt.Step(kFrame);
  ExpectClearOfBanner("leaving prompt");
  coversHouse(menu->ExitScreen.get());
  menu->CloseExitScreen();
  rt.Step(kFrame);

  // A separate alert service owned by this test, so its list holds only the alert opened here.
  platform::InGameAlerts alerts;
  alerts.ShowAlert("Purchase", "Buy the gold ball for 200 coins?", std::vector<std::string>{"Buy", "Cancel"},
                   [](const std::string&) {});
  rt.Step(kFrame);
  ExpectClearOfBanner("alert");
  coversHouse(&alerts.openPanels().back()->gameObject());
  for (platform::AlertPanel* p : alerts.openPanels()) engine::Destroy(&p->gameObject());
  rt.Step(kFrame);
  // The house views are compared only with the menu and what opens over it, so they go before the
  // other screens are visited.
  for (engine::SceneObject* h : house) engine::Destroy(h);
  rt.Step(kFrame);

  Screens().StartPlayerSelection();
  rt.Step(kFrame);
  ExpectClearOfBanner("player selection");
  if (auto* selection = engine::SceneObject::FindComponent<TSY_PlayerSelection>()) {
    // Laid out in the same frame: the screen's own interstitial would take the banner down.
    selection->openNotEnoughCoins();
    ExpectClearOfBanner("not enough coins");
    // The screen is put back by hand before the next frame runs, so that frame does not find the
    // panel open.
    selection->notEnoughCoinsPanel->SetActive(false);
    if (selection->playersParent) selection->playersParent->SetActive(true);
    rt.Step(kFrame);
  } else {
    // Reports the failure but lets the test go on to the level, which an ASSERT would skip.
    ADD_FAILURE() << "no player selection";
  }
  Screens().StartMainMenu(VelmarInteractive::Tessary::Scenes::PlayerSelection);
  rt.Step(kFrame);

  Screens().StartGamePlay();
  rt.Step(kFrame);
  // Levels take the banner down; one shown anyway must not hide the level's controls either.
  if (network->bannerState() != platform::SimulatedAdNetwork::BannerState::Displayed) ShowBanner(std::get<1>(GetParam()));
  ExpectClearOfBanner("level");
  auto* gc = engine::SceneObject::FindComponent<TSY_GamePlay>();
  ASSERT_NE(gc, nullptr);
  // The dialogues are opened one at a time and closed again, so each is measured without another
  // one open.
  for (engine::SceneObject* d : {gc->PauseDialogue.get(), gc->ExitDialogue.get(), gc->GameWinDialogue.get(),
                                 gc->GameLooseDialogue.get()}) {
    d->SetActive(true);
    rt.Step(kFrame);
    // Opening a dialogue may have taken the banner down during the frame, and the check needs a
    // visible strip.
    if (network->bannerState() != platform::SimulatedAdNetwork::BannerState::Displayed) ShowBanner(std::get<1>(GetParam()));
    ExpectClearOfBanner(d->name());
    d->SetActive(false);
  }
}

// Four sizes times two edges give eight runs.
INSTANTIATE_TEST_SUITE_P(
    Windows, BannerLayoutTest,
    ::testing::Combine(::testing::ValuesIn(kSizes), ::testing::Values(platform::BannerPosition::Bottom, platform::BannerPosition::Top)),
    [](const auto& p) {
      // The size's name followed by the edge's name keeps each of the eight test names distinct.
      return std::string(std::get<0>(p.param).name) + platform::NameOf(std::get<1>(p.param));
    });

// The screens lay themselves out again as the banner comes and goes and as the window turns.
TEST_F(BannerLayoutTest, TheScreensFollowTheBannerAndTheWindow) {
  ResizeWindow({540, 960});
  rt.Step(kFrame);
  LoadScene("GamePlay");
  rt.Step(kFrame);
  // Looks the button up and reads its rect on each call, so the later call measures the layout of
  // that moment.
  auto play = [] { return engine::SceneObject::Find("PlayButton")->GetComponent<engine::UIRect>()->screenRect(); };
  // Taken before a banner has been shown; the last check compares against it.
  const Rect before = play();
  ShowBanner(platform::BannerPosition::Bottom);
  ExpectClearOfBanner("banner shown");
  const std::vector<engine::SceneObject*> house = ShowHouseViews();  // made for a tall window
  ExpectHouseViewsClearOfTheMenu(house, "tall");
  // A video the game placed itself (a positioned house video) keeps its place through the turn.
  engine::SceneObject* placed = engine::Instantiate(
      *engine::Resources::LoadTemplate(std::string(VelmarAds::kPrefabFolder) + "VideoAd (Portrait)"));
  ASSERT_NE(placed, nullptr);
  engine::UIRect* placedCard = placed->GetComponent<VelmarAdsVideo>()->VideoObject.get();
  // Moves the card away from the template's place, so a layout that restores the template's
  // position on turning would be noticed.
  placedCard->transform().SetPosition(engine::Vec3(200, 300, 0));
  rt.Step(kFrame);
  // Read after a frame has run, so the baseline includes whatever that frame did to the card.
  const Vec2 placedAt = placedCard->anchoredPosition;
  engine::SceneObject* interstitial = engine::Instantiate(
      *engine::Resources::LoadTemplate(std::string(VelmarAds::kPrefabFolder) + "InterstitialAd (Portrait)"));
  ASSERT_NE(interstitial, nullptr);
  // The views made for the tall window stay alive on purpose: they must adapt to the new shape,
  // not be created again.
  ResizeWindow({1280, 720});
  rt.Step(kFrame);
  rt.Step(kFrame);
  ExpectClearOfBanner("turned to landscape");
  ExpectHouseViewsClearOfTheMenu(house, "turned to landscape");
  for (engine::SceneObject* h : house) {
    const engine::Canvas* c = h->GetComponent<engine::Canvas>();
    EXPECT_EQ(c->referenceResolution, engine::Canvas::kLandscapeReference) << h->name() << " kept its tall layout";
  }
  {
    // The interstitial turned too: its picture and its card side by side, both on the screen.
    rt.ui().Layout();
    const Rect picture = interstitial->FindChild("AdImage")->GetComponent<engine::UIRect>()->screenRect();
    const Rect card = interstitial->FindChild("Info")->GetComponent<engine::UIRect>()->screenRect();
    EXPECT_FALSE(Overlap(picture, card)) << Describe(picture) << " and " << Describe(card);
    const Rect free = rt.ui().freeArea();
    // The rects are axis-aligned, so having both opposite corners inside the free area means the
    // whole rect is inside.
    for (const Rect& r : {picture, card})
      EXPECT_TRUE(free.Contains(r.min()) && free.Contains(r.max())) << Describe(r) << " leaves " << Describe(free);
    // The overlap check alone would also pass with the picture below the card or to its right, so
    // the centres are compared too.
    EXPECT_LT(picture.center().x, card.center().x) << "the picture is not beside the card";
  }
  EXPECT_EQ(placedCard->anchoredPosition, placedAt) << "the positioned video went back to the template's place";
  engine::Destroy(placed);
  engine::Destroy(interstitial);
  for (engine::SceneObject* h : house) engine::Destroy(h);
  rt.Step(kFrame);
  // The banner is hidden and the window returned to its first size, so both causes of a changed
  // layout are gone before the comparison.
  network->HideBanner();
  ResizeWindow({540, 960});
  rt.Step(kFrame);
  rt.Step(kFrame);
  // With nothing reserved, the free area must equal the window exactly, with no strip left at
  // either edge.
  EXPECT_EQ(rt.ui().freeArea(), (Rect{0, 0, 540, 960}));
  EXPECT_EQ(play(), before) << "the menu does not take the whole window back once the banner hides";
}

}  // namespace
