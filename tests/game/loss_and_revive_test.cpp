// The end of a lost level in the game as built: the loss dialogue names what really lost it, and
// the revive offer shows a rewarded video whose reward gives the failed pass again, once per
// level, with the coins already picked up kept (and not paid twice).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/save_system.hpp"
#include "engine/physics.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "football/ai.hpp"
#include "football/ball.hpp"
#include "football/coins.hpp"
#include "football/player_controller.hpp"
#include "football/top_down_camera.hpp"
#include "game/screens/gameplay_overlay.hpp"
#include "level/tsy_gameplay.hpp"
#include "monetization/pallora.hpp"
#include "platform/ad_sdk.hpp"
#include "platform/simulated_ad_network.hpp"
#include "platform/stub_ad_network.hpp"
#include "screens/interface_controller.hpp"
#include "screens/screens_fixture.hpp"
#include "service_slots.hpp"

namespace {

using engine::Vec3;

class LossAndReviveTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    auto net = std::make_unique<StubAdNetwork>();
    net->rewardedReady = true;
    network = net.get();
    platform::AdNetwork::Install(std::move(net));
    TSYSettings::Instance().FadeTransition = false;
    TSYSettings::Instance().EnableAdvertisements = false;  // no interstitials over the dialogues
    LoadScene("GamePlay");
    StepFor(1.0);
    ASSERT_TRUE(Pallora::Instance);
    Pallora::Instance->IsInitialized = true;
  }
  void TearDown() override {
    ResetServices<platform::AdNetwork>();
    ScreensTest::TearDown();
  }

  // Plays saved level `level` (0-based) from the menu.
  PlayerController* Play(int32_t level) {
    // The level must be saved before StartGamePlay, because no level number is passed to that
    // call.
    SaveData::Instance->Level = level;
    TSY_InterfaceController::Instance->StartGamePlay();
    StepFor(0.2);
    gc = GameManager::Instance().GC.get();
    return Chain();
  }
  static PlayerController* Chain() { return engine::SceneObject::FindComponent<PlayerController>(); }
  static engine::Collider* GameOverCollider(engine::SceneObject& o) {
    // Searches the whole subtree, since the collider that loses the level may sit below the object
    // named by the test. The first tagged one wins, and null means there is none.
    for (engine::Collider* c : o.GetComponentsInChildren<engine::Collider>())
      if (c->gameObject().tag() == "GameOver") return c;
    return nullptr;
  }
  static Ai* Defender(PlayerController& chain, const std::string& name) {
    // The defenders are not children of the chain, so the search starts one level up, at the
    // parent they share.
    for (Ai* ai : chain.gameObject().parent()->GetComponentsInChildren<Ai>())
      if (ai->gameObject().name() == name) return ai;
    return nullptr;
  }
  // The ball touches what loses the level, as the physics would report it.
  static void BallTouches(PlayerController& chain, engine::SceneObject& what) {
    engine::Collider* c = GameOverCollider(what);
    // A failed ASSERT returns from this helper only, so the calling test runs on and fails again
    // at its own checks.
    ASSERT_NE(c, nullptr) << what.name();
    chain.ballRig->GetComponent<Ball>()->OnCollisionEnter(*c);
  }
  std::string LossText() {
    engine::SceneObject* d = engine::SceneObject::Find("GameLooseDialogue");
    // A missing dialogue gives a placeholder text, so the comparison fails with a readable message
    // instead of a null dereference.
    return d ? d->FindPath("Window/Message")->GetComponent<engine::Text>()->text : "(no dialogue)";
  }
  void WaitForLossDialogue() { StepFor(gc->GameLooseDelay + 0.1); }
  bool ReviveOffered() {
    // The order matters: the null check guards the two calls after it. A button that is shown but
    // greyed out does not count as an offer.
    return gc->ReviveButton && gc->ReviveButton->gameObject().activeInHierarchy() && gc->ReviveButton->IsInteractable();
  }
  void Reward() { Pallora::Instance->RewardedVideoAdRewardedEvent({}); }

  TSY_GamePlay* gc = nullptr;
  StubAdNetwork* network = nullptr;
};

TEST_F(LossAndReviveTest, TheLossDialogueNamesWhatLostTheLevel) {
  struct Case {
    const char* name;
    int32_t level;
    std::function<void(PlayerController&)> lose;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"a defender on the first of two passes", 0,
       [](PlayerController& c) { BallTouches(c, *Defender(c, "Defender1")->gameObject().FindChild("Model")); },
       "A defender intercepted it!"},
      {"the defender at the goal on the last pass", 0,
       [](PlayerController& c) {
         c.swtichToNextPlayer();
         BallTouches(c, *Defender(c, "Defender2")->gameObject().FindChild("Model"));
       },
       "The keeper caught it!"},
      {"an obstacle", 4,  // "First Gate": a gate in a wall on its second pass
       [](PlayerController& c) { BallTouches(c, *c.gameObject().parent()->FindChild("GateLeft2")); },
       "The ball hit an obstacle!"},
      {"a forward walk that reaches the team", 9,  // "Pressing": a presser walks in
       [](PlayerController& c) {
         for (Ai* ai : c.gameObject().parent()->GetComponentsInChildren<Ai>())
           if (ai->canMoveFarword) ai->transform().SetPosition(ai->FarwordPoint->transform().position());
       },
       "Too slow! A defender reached your team."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerController* chain = Play(c.level);
    ASSERT_NE(chain, nullptr);
    c.lose(*chain);
    rt.Step(kFrame);
    ASSERT_TRUE(gc->GameEnded);
    WaitForLossDialogue();
    ASSERT_TRUE(gc->GameLooseDialogue->activeSelf());
    EXPECT_EQ(LossText(), c.text);
    TSY_InterfaceController::Instance->StartMainMenu(VelmarInteractive::Tessary::Scenes::GamePlay);
    rt.Step(kFrame);
  }
}

TEST_F(LossAndReviveTest, ReviveGivesTheFailedPassAgainOncePerLevel) {
  PlayerController* chain = Play(0);
  ASSERT_NE(chain, nullptr);
  // The first pass made, a coin picked up on the way.
  chain->kickCounter = 1;
  chain->swtichToNextPlayer();
  Coins* coin = chain->gameObject().parent()->GetComponentsInChildren<Coins>().front();
  coin->OnTriggerEnter(*chain->ballRig->GetComponent<engine::Collider>());
  const int32_t coinsAfterPickUp = SaveData::Instance->Coins;
  BallTouches(*chain, *Defender(*chain, "Defender2")->gameObject().FindChild("Model"));
  rt.Step(kFrame);
  WaitForLossDialogue();
  ASSERT_TRUE(ReviveOffered());
  const int32_t coinsAfterLoss = SaveData::Instance->Coins;  // the consolation reward is paid
  {
    // The offer and the reward are drawn over the dialogue's window, not hidden under it.
    rt.ui().Layout();
    const auto list = rt.ui().DrawList();
    auto index = [&](const engine::SceneObject* root) {
      for (int i = int(list.size()) - 1; i >= 0; --i)
        for (const engine::SceneObject* o = &list[size_t(i)].rect->gameObject(); o; o = o->parent())
          if (o == root) return i;
      return -1;
    };
    const int window = index(gc->GameLooseDialogue->FindChild("Window"));
    ASSERT_GE(window, 0);
    EXPECT_GT(index(&gc->ReviveButton->gameObject()), window) << "the REVIVE ring is under the dialogue";
    EXPECT_GT(index(gc->RewardPanel.get()), window) << "the reward pill is under the dialogue";
  }

  gc->ReviveButton->Click();
  rt.Step(kFrame);
  EXPECT_EQ(network->rewardedShown, 1);
  EXPECT_TRUE(gc->GameEnded) << "the level came back before the reward";
  EXPECT_FALSE(ReviveOffered()) << "the offer stays while its video plays";

  Reward();
  rt.Step(kFrame);
  EXPECT_FALSE(gc->GameEnded);
  EXPECT_FALSE(gc->GameLooseDialogue->activeSelf());
  EXPECT_FALSE(gc->RewardPanel->activeSelf());
  PlayerController* again = Chain();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, chain) << "the level was not built anew";
  EXPECT_EQ(again->currentPlayerIndex, 1);
  EXPECT_EQ(again->kickCounter, 1);
  EXPECT_FALSE(again->isGameOver);
  const Vec3 ball = again->ballRig->transform().position();
  const Vec3 feet = again->players[1]->FindChild("BallHitPos")->transform().position();
  EXPECT_NEAR(ball.x, feet.x, 1e-3f);
  EXPECT_NEAR(ball.z, feet.z, 1e-3f);
  const std::vector<Coins*> coins = again->gameObject().parent()->GetComponentsInChildren<Coins>(true);
  ASSERT_FALSE(coins.empty());
  EXPECT_TRUE(coins.front()->enter);
  EXPECT_FALSE(coins.front()->gameObject().activeSelf()) << "a coin picked up came back";
  EXPECT_EQ(SaveData::Instance->Coins, coinsAfterLoss) << "the revive paid or took coins";
  EXPECT_GE(coinsAfterLoss, coinsAfterPickUp);
  if (auto* cam = engine::SceneObject::FindComponent<TopDownCamera>()) {
    EXPECT_TRUE(cam->enabled());
  }

  // The same level lost again: no second revive.
  BallTouches(*again, *Defender(*again, "Defender2")->gameObject().FindChild("Model"));
  rt.Step(kFrame);
  WaitForLossDialogue();
  EXPECT_TRUE(gc->GameLooseDialogue->activeSelf());
  EXPECT_FALSE(ReviveOffered());

  // A reward that arrives after the player moved on revives nothing; the next level offers again.
  gc->ReloadGame();
  StepFor(0.2);
  Reward();
  rt.Step(kFrame);
  EXPECT_FALSE(gc->GameEnded);
  PlayerController* next = Chain();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->currentPlayerIndex, 0);
  BallTouches(*next, *Defender(*next, "Defender1")->gameObject().FindChild("Model"));
  rt.Step(kFrame);
  WaitForLossDialogue();
  EXPECT_TRUE(ReviveOffered());
}

// A full-screen ad suspends the game under it: a level-failed interstitial over the loss
// dialogue leaves the revive offer, once the ad has closed, with the time it had when the ad opened.
TEST_F(LossAndReviveTest, AnInterstitialOverTheLossDialogueHoldsTheReviveOffer) {
  platform::SimulatedAdNetworkDesc d;
  d.latencySeconds = 0.1;
  d.fillRate = 1;
  d.interstitialSeconds = 8;  // longer than the whole offer
  d.autoClose = true;
  auto net = std::make_unique<platform::SimulatedAdNetwork>(d);
  platform::SimulatedAdNetwork* sim = net.get();
  platform::AdNetwork::Install(std::move(net));
  sim->Init("test-key");
  sim->LoadInterstitial();
  StepFor(0.3);
  ASSERT_TRUE(sim->interstitialReady());
  ASSERT_TRUE(sim->IsRewardedVideoAvailable());
  Pallora::Instance->isInterstitialLoaded = true;
  TSYSettings::Instance().EnableAdvertisements = true;

  PlayerController* chain = Play(0);
  ASSERT_NE(chain, nullptr);
  gc->levelFailedPlacement = VelmarInteractive::Tessary::AdPlacements{
      true, VelmarInteractive::Shared::PlacementNames::LevelFailed, VelmarInteractive::Shared::PlacementTypes::Network};
  BallTouches(*chain, *Defender(*chain, "Defender1")->gameObject().FindChild("Model"));
  rt.Step(kFrame);
  ASSERT_TRUE(gc->ReviveButton->gameObject().activeSelf());
  // The loss dialogue comes up with its interstitial over it.
  for (int i = 0; i < 600 && sim->overlay() == platform::SimulatedAdNetwork::Overlay::None; ++i) rt.Step(kFrame);
  ASSERT_EQ(sim->overlay(), platform::SimulatedAdNetwork::Overlay::Interstitial);
  EXPECT_TRUE(gc->GameLooseDialogue->activeSelf());
  rt.Step(kFrame);
  const int32_t counter = gc->reviveCounter;
  const float fill = gc->ReviveFill->fillAmount;
  const double gameTime = engine::Time::time();
  ASSERT_GE(counter, 1);

  StepFor(d.interstitialSeconds - 0.5);  // under the ad
  EXPECT_TRUE(engine::Time::suspended());
  EXPECT_EQ(gc->reviveCounter, counter);
  EXPECT_DOUBLE_EQ(engine::Time::time(), gameTime);
  EXPECT_FALSE(gc->PauseDialogue->activeSelf()) << "the ad opened the pause dialogue";

  for (int i = 0; i < 120 && sim->overlay() != platform::SimulatedAdNetwork::Overlay::None; ++i) rt.Step(kFrame);
  ASSERT_EQ(sim->overlay(), platform::SimulatedAdNetwork::Overlay::None);
  rt.Step(kFrame);  // the ad has closed
  EXPECT_FALSE(engine::Time::suspended());
  EXPECT_TRUE(ReviveOffered());
  EXPECT_EQ(gc->reviveCounter, counter);
  EXPECT_FLOAT_EQ(gc->ReviveFill->fillAmount, fill);
  EXPECT_FALSE(gc->PauseDialogue->activeSelf());
  // From there the offer runs out as it would have.
  StepFor(counter + 1.2);
  EXPECT_FALSE(ReviveOffered());
}

}  // namespace
