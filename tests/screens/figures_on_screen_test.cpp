// The figures on screen in the game as built stay true: every coin total (menu, level, store)
// shows the saved coins after any change, and the kick progress bar starts each level empty.
#include <gtest/gtest.h>

#include <string>

#include "core/save_system.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "level/tsy_gameplay.hpp"
#include "roster/tsy_store_manager.hpp"
#include "screens/interface_controller.hpp"
#include "screens/screens_fixture.hpp"

namespace {

class FiguresOnScreenTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    TSYSettings::Instance().FadeTransition = false;
    LoadScene("GamePlay");
    StepFor(0.5);
    ASSERT_TRUE(SaveData::Instance);
    ASSERT_TRUE(TSY_StoreManager::Instance);
  }
  // The coin total under a root ("CoinText" under its "CoinBadge").
  static std::string CoinsShownIn(const char* root) {
    if (engine::SceneObject* r = engine::SceneObject::Find(root))
      for (engine::Text* t : r->GetComponentsInChildren<engine::Text>(true))
        if (t->gameObject().name() == "CoinText" && t->gameObject().parent()->name() == "CoinBadge") return t->text;
    return std::string("(no coin total under ") + root + ")";
  }
  static std::string Saved() { return std::to_string(SaveData::Instance->Coins); }
  TSY_GamePlay* StartLevel() {
    TSY_InterfaceController::Instance->StartGamePlay();
    StepFor(0.3);
    return GameManager::Instance().GC.get();
  }
};

TEST_F(FiguresOnScreenTest, EveryCoinTotalShowsTheSavedCoinsAfterAnyChange) {
  // A store purchase, the store opened over the menu.
  SaveData::Instance->Coins = 500;
  TSY_SaveSystem::SaveProgress();
  TSY_StoreManager& store = *TSY_StoreManager::Instance;
  store.OpenStore(false);
  rt.Step(kFrame);
  store.QueuePurchaseVirtualItem(0);
  store.ConfirmItemPurchase("Purchase");
  ASSERT_LT(SaveData::Instance->Coins, 500);
  rt.Step(kFrame);
  EXPECT_EQ(CoinsShownIn("MainMenu"), Saved()) << "the menu behind the store";
  EXPECT_EQ(store.Coins->text, Saved());
  store.CloseStore();

  // A change the store did not make shows in it too.
  SaveData::Instance->Coins += 7;
  store.OpenStore(false);
  rt.Step(kFrame);
  SaveData::Instance->Coins += 3;
  rt.Step(kFrame);
  EXPECT_EQ(store.Coins->text, Saved());
  store.CloseStore();

  // A level's outcome reward shows on the level's own coin badge once it is paid.
  SaveData::Instance->Level = 4;  // the reward is the level times its base amount
  TSY_GamePlay* gc = StartLevel();
  ASSERT_NE(gc, nullptr);
  ASSERT_TRUE(gc->EnableRewardSystem);
  EXPECT_EQ(CoinsShownIn("GamePlay"), Saved());
  const int32_t before = SaveData::Instance->Coins;
  gc->GameWin();
  StepFor(gc->GameWinDelay + 0.2);
  ASSERT_GT(SaveData::Instance->Coins, before);
  EXPECT_EQ(CoinsShownIn("GamePlay"), Saved());
}

TEST_F(FiguresOnScreenTest, TheKickProgressBarStartsEachLevelEmpty) {
  TSY_GamePlay* gc = StartLevel();
  ASSERT_NE(gc, nullptr);
  engine::SceneObject* bar = engine::SceneObject::Find("Slider");
  ASSERT_NE(bar, nullptr);
  engine::Slider* slider = bar->GetComponent<engine::Slider>();
  EXPECT_FLOAT_EQ(slider->value(), slider->minValue);
  slider->SetValue(slider->maxValue);  // the chain kicked to its end
  gc->GameLoose();
  StepFor(gc->GameLooseDelay + 0.2);
  gc->ReloadGame();
  StepFor(0.3);
  EXPECT_FLOAT_EQ(slider->value(), slider->minValue);
}

}  // namespace
