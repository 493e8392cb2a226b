// The level overlay as a player sees it: the 3-2-1-GO count-down large in the middle of the
// screen, and the outcome's coins and revive offer on screen from the moment of the loss, before
// the dialogue they sit on opens.
#include <gtest/gtest.h>

#include <string>

#include "core/game_manager.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "game/window_fixture.hpp"
#include "level/tsy_gameplay.hpp"
#include "screens/interface_controller.hpp"

namespace {

class GameplayOverlayTest : public WindowTest, public ::testing::WithParamInterface<WindowSize> {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    gc = StartLevel(GetParam().pixels);
    ASSERT_NE(gc, nullptr);
  }

  // The drawn colour of a label, or nothing when it is not drawn.
  const engine::UISystem::DrawItem* Drawn(const engine::UIGraphic* g) {
    rt.ui().Layout();
    list = rt.ui().DrawList();
    for (const auto& item : list)
      if (item.graphic == g) return &item;
    return nullptr;
  }

  TSY_GamePlay* gc = nullptr;
  std::vector<engine::UISystem::DrawItem> list;
};

TEST_P(GameplayOverlayTest, TheCountDownIsLargeInTheMiddle) {
  ASSERT_TRUE(gc->EnableStartCounter);
  ASSERT_TRUE(gc->StartCounterObject->activeInHierarchy());
  const engine::Vec2 screen = rt.backend().screenSize();
  const engine::Rect r = gc->StartCounterText->rectTransform()->screenRect();
  EXPECT_NEAR(r.center().x, screen.x / 2, screen.x * 0.02f);
  EXPECT_NEAR(r.center().y, screen.y / 2, screen.y * 0.1f);
  const float px = gc->StartCounterText->fontSize * gc->StartCounterText->rectTransform()->canvas()->scaleFactor();
  EXPECT_GE(px, screen.y * 0.15f) << "the digits are " << px << " px tall";
}

TEST_P(GameplayOverlayTest, TheRewardAndTheReviveShowFromTheLossOn) {
  gc->EnableReviveSystem = false;  // no rewarded video here: the ring stays hidden
  gc->LevelCoins = 15;
  gc->GameLooseDelay = 1.0f;
  GameManager::Instance().GameLoose();
  rt.Step(kFrame);
  ASSERT_FALSE(gc->GameLooseDialogue->activeSelf()) << "the dialogue waits for its delay";
  const auto* reward = Drawn(gc->RewardText.get());
  ASSERT_NE(reward, nullptr) << "the reward pill is not drawn at the loss";
  EXPECT_GT(reward->color.a, 0.9f);
  EXPECT_EQ(gc->RewardText->text, "15") << "the pill first shows the level's coins";

  // The revive ring is drawn as soon as it is switched on, and can be pressed.
  gc->ReviveButton->gameObject().SetActive(true);
  rt.Step(kFrame);
  const auto* ring = Drawn(gc->ReviveFill.get());
  ASSERT_NE(ring, nullptr);
  EXPECT_GT(ring->color.a, 0.9f);
  EXPECT_TRUE(gc->ReviveButton->IsInteractable());
}

INSTANTIATE_TEST_SUITE_P(Windows, GameplayOverlayTest,
                         ::testing::Values(WindowSize{"Portrait540x960", {540, 960}},
                                           WindowSize{"Landscape1280x720", {1280, 720}}),
                         [](const ::testing::TestParamInfo<WindowSize>& p) { return std::string(p.param.name); });

}  // namespace
