// The coin store: its panel of item buttons, the confirmation prompt and its answers, the
// currency check (Coins only), the deduction, the "One Hundred Bullets" hook, the one-store
// rule, and the demonstration screen that opens it.
#include <gtest/gtest.h>

#include <memory>

#include "core/save_system.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "engine/log.hpp"
#include "engine/time.hpp"
#include "engine/ui_builder.hpp"
#include "game/screens/store_ui.hpp"
#include "platform/in_game_alerts.hpp"
#include "platform/local_notifications.hpp"
#include "screens/screens_fixture.hpp"
#include "service_slots.hpp"

namespace {

// The tests change coins through Save(), answer prompts through Answer() and read the file back
// through Saved(), so the state in memory and the state on disk are checked separately.
class StoreTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    ResetServices<platform::NativeAlerts>();
    VelmarInteractive::Shared::SharedUtils::EnableLogs = true;
    // A new instance gives each test default save values. Code that kept a reference from an
    // earlier Save() call would be left dangling.
    SaveData::Instance = std::make_unique<SaveData>();
  }
  void TearDown() override {
    ResetServices<platform::NativeAlerts>();
    ResetServices<platform::LocalNotifications>();  // the gameplay scene's reminder used it
    ScreensTest::TearDown();
  }
  std::vector<platform::AlertPanel*> Alerts() {
    // The cast is unchecked, so it holds only while InGameAlerts is the installed service. The
    // pointers are not owned; fetch the list again after a frame that may close a panel.
    return static_cast<platform::InGameAlerts&>(platform::NativeAlerts::Get()).openPanels();
  }
  // Answers the newest alert with the button labelled `text` and runs the frame that closes it.
  void Answer(const std::string& text) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's later
    // expectations still run.
    ASSERT_FALSE(Alerts().empty());
    // With several panels open, the last one opened is answered first. The two-prompt test depends
    // on this order.
    engine::Button* b = Alerts().back()->ButtonWithText(text);
    ASSERT_TRUE(b) << "no button " << text;
    b->Click();
    rt.Step(kFrame);
  }
  // Parses the save file into a separate object and leaves SaveData::Instance alone, so a change
  // that never reached the disk shows up as a difference.
  SaveData Saved() {
    SaveData d;
    d.OverwriteFromJson(nlohmann::json::parse(Slurp(TSY_SaveSystem::GetSavePath())));
    return d;
  }
  SaveData& Save() { return *SaveData::Instance; }
};

TEST_F(StoreTest, ThePanelShowsEveryItemAndItsButtonQueuesIt) {
  TSY_StoreManager* store = game::BuildStore();
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->StorePanel->activeSelf());
  for (const auto& item : store->VirtualItems) {
    engine::SceneObject& b = item.ItemButton->gameObject();
    EXPECT_EQ(b.FindChild("Name")->GetComponent<engine::Text>()->text, item.Name);
    EXPECT_EQ(b.FindChild("Price")->GetComponent<engine::Text>()->text, std::to_string(item.Price));
    EXPECT_EQ(b.FindChild("Icon")->GetComponent<engine::Image>()->texture, item.Icon);
    // The row says what the item gives and which currency its price is in.
    EXPECT_EQ(b.FindChild("Gives")->GetComponent<engine::Text>()->text, item.Description);
    EXPECT_EQ(b.FindChild("Currency")->GetComponent<engine::Text>()->text,
              VelmarInteractive::Tessary::NameOf(item.Currency));
  }
  // The path is looked up before it is used, so a missing title compares as an empty string and
  // fails the expectation instead of dereferencing null.
  EXPECT_EQ(store->StorePanel->FindPath("Window/Title") ? store->StorePanel->FindPath("Window/Title")->GetComponent<engine::Text>()->text
                                                       : "",
            "Item Store");
  Save().Coins = 7;
  // The coins were set after the store was built, so the label must read them late; 2.1 s is just
  // past the 2 s delay.
  StepFor(2.1);
  EXPECT_EQ(store->Coins->text, "7");  // shown 2 s after wake-up

  store->OpenStore(true);
  EXPECT_TRUE(store->StorePanel->activeSelf());
  EXPECT_FLOAT_EQ(engine::Time::scale(), TSYSettings::GetPauseTimeScale());
  store->CloseStore();
  EXPECT_FALSE(store->StorePanel->activeSelf());
  EXPECT_FLOAT_EQ(engine::Time::scale(), TSYSettings::GetDefaultTimeScale());

  // 1000 coins cover the price of 250, so the click reaches the prompt and not the failure alert.
  Save().Coins = 1000;
  store->OpenStore(false);
  // This goes through the button's own wiring, while later tests call QueuePurchaseVirtualItem
  // directly. It also checks that the button passes its own index, 1.
  store->VirtualItems[1].ItemButton->Click();
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0]->title, "Confirm your purchase");
  EXPECT_EQ(Alerts()[0]->message, "Do you want to buy Golden Boots for 250 Coins?");
  EXPECT_TRUE(Alerts()[0]->ButtonWithText("Purchase"));
  EXPECT_TRUE(Alerts()[0]->ButtonWithText("Cancel"));
  EXPECT_EQ(store->tempID, 1);
  EXPECT_EQ(store->tempIdentifer, "golden_boots");
}

TEST_F(StoreTest, CoinsEqualToThePriceBuyTheItemAndLeaveZero) {
  TSY_StoreManager* store = game::BuildStore();
  // Item 0 costs exactly 50, so the purchase passes only if the check accepts equality: 50 - 50
  // leaves 0.
  Save().Coins = 50;
  engine::LogCapture log;
  store->QueuePurchaseVirtualItem(0);
  Answer("Purchase");
  EXPECT_EQ(Save().Coins, 0);
  // The deduction must already be in the file, with no separate save by the test.
  EXPECT_EQ(Saved().Coins, 0);
  EXPECT_TRUE(log.Contains("One Hundred Bullets"));
  // The answered prompt has closed and the result alert has taken its place, so the count is one
  // again.
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0]->title, "Item Purchased");
  EXPECT_EQ(Alerts()[0]->message, "One Hundred Bullets Added to Your Inventory !");
  EXPECT_EQ(store->Coins->text, "0");
  EXPECT_EQ(store->tempIdentifer, "onehundred_bullets");  // a purchase leaves the pending values
}

TEST_F(StoreTest, ShortCoinsOrAnotherCurrencyFailBeforeThePrompt) {
  TSY_StoreManager* store = game::BuildStore();
  struct Case {
    int32_t item;
    int32_t coins;
    const char* message;
  };
  // 49 is one coin short of item 0's price of 50, the failing side of the boundary that the
  // previous test passes.
  const Case cases[] = {
      {0, 49, " You don't have enough Coins."},
      {2, 1000, " You don't have enough Other."},  // priced in the other currency: never affordable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Save().Coins = c.coins;
    store->QueuePurchaseVirtualItem(c.item);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0]->title, "Purchase Failed");
    EXPECT_EQ(Alerts()[0]->message, c.message);
    EXPECT_EQ(Save().Coins, c.coins);
    // The check fails before anything is queued, so no identifier is left for a later "Purchase"
    // answer to act on.
    EXPECT_FALSE(store->tempIdentifer);
    // The failure alert has to go before the next row, which expects exactly one open panel.
    Answer("Ok");
  }
}

TEST_F(StoreTest, CancelClearsThePendingItemAndOtherAnswersChangeNothing) {
  TSY_StoreManager* store = game::BuildStore();
  Save().Coins = 300;
  store->QueuePurchaseVirtualItem(1);
  // No button gives this answer. It must leave both the pending item and the open prompt as they
  // were, so that Cancel can still be answered below.
  store->ConfirmItemPurchase("Maybe");
  EXPECT_EQ(store->tempID, 1);
  EXPECT_EQ(store->tempIdentifer, "golden_boots");
  Answer("Cancel");
  // Index 0 is also the first item, so a cleared tempID alone does not show that nothing is
  // pending; the unset identifier does.
  EXPECT_EQ(store->tempID, 0);
  EXPECT_FALSE(store->tempIdentifer);
  EXPECT_EQ(Save().Coins, 300);
  EXPECT_TRUE(Alerts().empty());
  store->ConfirmItemPurchase("Purchase");  // nothing pending
  EXPECT_EQ(Save().Coins, 300);
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(StoreTest, TwoPromptsConfirmedInTurnNeverTakeTheCoinsBelowZero) {
  TSY_StoreManager* store = game::BuildStore();
  Save().Coins = 300;
  store->QueuePurchaseVirtualItem(1);  // 250
  // Queuing takes no coins, so 300 covers 250 both times and both prompts open.
  store->QueuePurchaseVirtualItem(1);  // a second prompt before the first is answered
  ASSERT_EQ(Alerts().size(), 2u);
  Answer("Purchase");
  EXPECT_EQ(Save().Coins, 50);
  // The result alert lies on top of the older prompt and must be closed before Answer can reach
  // that prompt.
  Answer("Ok");  // "Item Purchased"
  // The first purchase left the pending values set, so this confirmation still has an item to buy.
  // Only a second check of the balance stops it: 50 - 250 would give -200.
  Answer("Purchase");
  EXPECT_EQ(Save().Coins, 50);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0]->title, "Purchase Failed");
}

TEST_F(StoreTest, ASecondStoreDestroysItselfAndTheFirstSurvivesSceneLoads) {
  TSY_StoreManager* first = game::BuildStore();
  ASSERT_TRUE(first);
  EXPECT_EQ(game::BuildStore(), nullptr);
  // The count is taken after a frame, so a removal that waits for the end of the frame is
  // included.
  rt.Step(kFrame);
  EXPECT_EQ(engine::SceneObject::FindComponents<TSY_StoreManager>().size(), 1u);
  EXPECT_EQ(TSY_StoreManager::Instance.get(), first);
  LoadScene("LoadingScreen");
  EXPECT_EQ(TSY_StoreManager::Instance.get(), first);
}

TEST_F(StoreTest, TheDemonstrationScreenOpensTheStoreOrWarns) {
  // The demonstration is built while no store exists, so the first OpenStore call takes the
  // warning branch.
  engine::SceneObject* demo = game::BuildStoreDemoScreen(&engine::ui::MakeCanvas("MenuCanvas")->gameObject());
  EXPECT_FALSE(demo->activeSelf());
  demo->SetActive(true);
  auto* opener = demo->GetComponent<TSY_StoreDemo>();
  {
    engine::LogCapture log;
    opener->OpenStore();
    EXPECT_TRUE(log.Contains("Tessary: StoreManager Instace not found !"));
  }
  TSY_StoreManager* store = game::BuildStore();
  // Sets a known scale, so the last expectation shows that opening the store this way left time
  // running.
  engine::Time::SetScale(1);
  for (auto* b : demo->GetComponentsInChildren<engine::Button>())
    if (b->gameObject().name() == "OpenStoreButton") b->Click();
  EXPECT_TRUE(store->StorePanel->activeSelf());
  EXPECT_FLOAT_EQ(engine::Time::scale(), 1.0f);  // the demonstration does not stop time
}

}  // namespace

namespace {

// In the running game: the settings dialog's Item Store button leads to the demonstration,
// whose Open Store button shows the store the gameplay scene keeps.
TEST_F(StoreTest, TheGameReachesTheStoreFromTheSettings) {
  LoadScene("GamePlay");
  StepFor(0.2);
  // Clicks the first interactable button with that name and reports whether there was one, so the
  // ASSERT around each call stops the walk at the step that broke.
  auto click = [](const char* name) {
    for (auto* b : engine::SceneObject::FindComponents<engine::Button>())
      if (b->gameObject().name() == name && b->IsInteractable()) {
        b->Click();
        return true;
      }
    return false;
  };
  ASSERT_TRUE(click("SettingsButton"));
  ASSERT_TRUE(click("StoreDemoButton"));
  ASSERT_TRUE(click("OpenStoreButton"));
  ASSERT_TRUE(TSY_StoreManager::Instance);
  // activeInHierarchy also needs every parent to be active, so it fails if the panel is switched
  // on under a hidden root.
  EXPECT_TRUE(TSY_StoreManager::Instance->StorePanel->activeInHierarchy());
  ASSERT_TRUE(click("CloseButton"));
  EXPECT_FALSE(TSY_StoreManager::Instance->StorePanel->activeInHierarchy());
  // The menu reloads the scene: the store that was there stays the one.
  TSY_StoreManager* store = TSY_StoreManager::Instance.get();
  LoadScene("GamePlay");
  EXPECT_EQ(TSY_StoreManager::Instance.get(), store);
  EXPECT_EQ(engine::SceneObject::FindComponents<TSY_StoreManager>().size(), 1u);
}

}  // namespace
