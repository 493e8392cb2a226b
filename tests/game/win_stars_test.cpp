// The win dialogue's stars count the level's coins picked up: one for none, two for some,
// three for all of them (and three in a level without coins); the crowd cheers as it opens.
#include <gtest/gtest.h>

#include <vector>

#include "core/game_manager.hpp"
#include "engine/audio.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "football/coins.hpp"
#include "football/player_controller.hpp"
#include "game/audio/sound_bank.hpp"
#include "game/screens/win_stars.hpp"
#include "game/window_fixture.hpp"
#include "level/tsy_gameplay.hpp"
#include "screens/interface_controller.hpp"
#include "screens/sfx_controller.hpp"

namespace {

TEST(WinStars, CountTheCoinsPickedUp) {
  struct Case {
    int picked, total, stars;
  };
  for (const Case c : std::vector<Case>{
           {0, 3, 1},   // none
           {1, 3, 2},   // some
           {2, 3, 2},   // all but one
           {3, 3, 3},   // all
           {0, 1, 1},
           {1, 1, 3},
           {0, 0, 3},   // nothing to pick up: a clean win
           {-2, 4, 1},  // counts out of range are brought into it
           {9, 4, 3},
           {1, -1, 3},
       })
    EXPECT_EQ(game::WinStars(c.picked, c.total), c.stars) << c.picked << " of " << c.total;
}

class WinStarsInLevel : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    gc = StartLevel({540, 960});
    ASSERT_NE(gc, nullptr);
    chain = engine::SceneObject::FindComponent<PlayerController>();
    ASSERT_NE(chain, nullptr);
    coins = chain->gameObject().parent()->GetComponentsInChildren<Coins>(true);
    ASSERT_GE(coins.size(), 2u) << "the first level needs two coins for this test";
  }
  // Wins the level and opens the dialogue; the stars lit, or -1 when a star is not as the count says.
  int WinAndCountLit() {
    gc->GameWinDelay = 0.1f;
    GameManager::Instance().GameWin();
    for (int i = 0; i < 30; ++i) rt.Step(kFrame);
    EXPECT_TRUE(gc->GameWinDialogue->activeSelf());
    auto* display = gc->GameWinDialogue->GetComponent<game::WinStarsDisplay>();
    if (!display) return -1;
    int lit = 0;
    for (const auto& star : display->stars) {
      EXPECT_TRUE(star);
      if (star && star->color.a > 0.9f) ++lit;
    }
    return lit == display->shown ? lit : -1;
  }

  TSY_GamePlay* gc = nullptr;
  PlayerController* chain = nullptr;
  std::vector<Coins*> coins;
};

TEST_F(WinStarsInLevel, NoCoinIsOneStar) {
  EXPECT_EQ(game::CountLevelCoins(chain).total, int(coins.size()));
  EXPECT_EQ(WinAndCountLit(), 1);
}

TEST_F(WinStarsInLevel, SomeCoinsAreTwoStars) {
  coins[0]->enter = true;
  coins[0]->gameObject().SetActive(false);  // as a pick-up leaves it
  EXPECT_EQ(game::CountLevelCoins(chain).picked, 1);
  EXPECT_EQ(WinAndCountLit(), 2);
}

// The crowd cheers as the win dialogue opens, on the audio controller's effects source, so the
// effects volume of the settings applies to it.
TEST_F(WinStarsInLevel, TheCrowdCheersOnTheEffectsSource) {
  if (!GameManager::IsSFXControllerAvailable()) game::BuildAudioController();
  rt.Step(kFrame);
  ASSERT_TRUE(GameManager::IsSFXControllerAvailable());
  engine::SoundSource* effects = TSY_SFXController::Instance->SFXAudioSource.get();
  ASSERT_NE(effects, nullptr);
  EXPECT_EQ(effects->outputGroup, "SFX");
  auto cheering = [&] {
    for (const engine::Voice& v : rt.audio().voices())
      if (v.clip == game::GetSoundBank().CrowdCheer && v.source.get() == effects) return true;
    return false;
  };
  EXPECT_FALSE(cheering());
  EXPECT_GE(WinAndCountLit(), 1);
  EXPECT_TRUE(cheering());
}

TEST_F(WinStarsInLevel, EveryCoinIsThreeStars) {
  for (Coins* c : coins) {
    c->enter = true;
    c->gameObject().SetActive(false);
  }
  EXPECT_EQ(WinAndCountLit(), 3);
}

}  // namespace
