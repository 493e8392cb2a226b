// The player selection: unlock records at entry, the refresh of the entry on show, paging,
// coin purchases with their alerts, the grid tiles, the screen ad by entry count, locking off,
// the skin the team wears, the entry on show kept between entries and the coin total kept on
// the saved coins.
#include <gtest/gtest.h>

#include "core/game_manager.hpp"
#include "engine/log.hpp"
#include "engine/physics.hpp"
#include "football/coins.hpp"
#include "football/football_prefabs.hpp"
#include "level/tsy_gameplay.hpp"
#include "roster/roster_fixture.hpp"

namespace {

constexpr const char* kMissingPlacement = "Tessary: Placement not defined for PlayerSelection in TSYSettings !";

TEST_F(RosterTest, EntryMakesOneRecordPerRosterEntryAndKeepsALongerList) {
  struct Case {
    const char* name;
    std::vector<bool> before;
    std::string after;
  };
  const Case cases[] = {
      {"empty: the first unlocked", {}, "1000"},
      {"the roster grew: locked records appended", {true, true}, "1100"},
      {"the roster shrank: the list is kept", {true, false, true, false, true, true}, "101011"},
  };
  Build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Save().PlayersData.clear();
    for (bool b : c.before) Save().PlayersData.push_back(PlayerData{b});
    Enter();
    EXPECT_EQ(Records(), c.after);
    EXPECT_EQ(Saved().PlayersData, Save().PlayersData);  // saved at once
    EXPECT_EQ(TSYSettings::GetTotalPlayers(), 4);
  }
  // The extra records of a shrunk roster are never read: paging to the end and tapping every
  // tile is safe, and the last entry is the last of the roster.
  Save().Coins = 1000;
  for (int i = 0; i < 6; ++i) ButtonNamed("NextButton")->Click();
  EXPECT_EQ(selection->currentPlayer, 3);
  for (size_t i = 0; i < 4; ++i) ButtonNamed("Tile" + std::to_string(i))->Click();
}

TEST_F(RosterTest, TheEntryOnShowHasItsModelNameInfoAndButtons) {
  Build();
  Enter();
  EXPECT_EQ(selection->PlayerName->text, "Red");
  EXPECT_TRUE(Shown(selection->Players[0].PlayerObject));
  EXPECT_FALSE(ButtonNamed("PreviousButton")->interactable);
  EXPECT_TRUE(ButtonNamed("NextButton")->interactable);
  EXPECT_FALSE(Shown(selection->ChoosePlayer));  // entry 0 is the chosen player already

  ButtonNamed("NextButton")->Click();
  EXPECT_EQ(selection->PlayerName->text, "Blue");
  EXPECT_FALSE(Shown(selection->Players[0].PlayerObject));
  EXPECT_TRUE(Shown(selection->Players[1].PlayerObject));
  EXPECT_EQ(selection->PlayerInfoText->text, "How to get Blue");
  EXPECT_TRUE(Shown(selection->PlayerInfoObject));
  EXPECT_TRUE(selection->PurchaseButton_Virtual->gameObject().activeSelf());
  EXPECT_EQ(selection->PurchaseAmount_Virtual->text, "100");
  EXPECT_FALSE(Shown(selection->ChoosePlayer));

  // Back on an unlocked entry the locked entry's text is gone and the purchase button hidden.
  ButtonNamed("PreviousButton")->Click();
  EXPECT_EQ(selection->PlayerInfoText->text, "");
  EXPECT_FALSE(selection->PurchaseButton_Virtual->gameObject().activeSelf());

  for (int i = 0; i < 3; ++i) ButtonNamed("NextButton")->Click();
  EXPECT_EQ(selection->PlayerName->text, "Gold");
  EXPECT_TRUE(ButtonNamed("PreviousButton")->interactable);
  EXPECT_FALSE(ButtonNamed("NextButton")->interactable);
  EXPECT_FALSE(selection->PurchaseButton_Virtual->gameObject().activeSelf());  // a level skin is not sold
}

TEST_F(RosterTest, ALevelSkinUnlocksAtItsLevelWithoutAPurchase) {
  Build();
  Save().Level = 4;
  Save().Coins = 500;
  Enter();
  for (int i = 0; i < 3; ++i) ButtonNamed("NextButton")->Click();
  EXPECT_FALSE(selection->IsPlayerUnlocked());
  EXPECT_FALSE(Shown(selection->ChoosePlayer));
  EXPECT_EQ(selection->PlayerInfoText->text, "How to get Gold");
  // Its tile shows the level it comes with; a tap neither charges nor selects it.
  EXPECT_EQ(Tile(3)->coinText->text, "LV 6");
  ButtonNamed("Tile3")->Click();
  EXPECT_EQ(Save().Coins, 500);
  EXPECT_EQ(Save().LastSelectedSkin, 0);
  EXPECT_FALSE(Save().PlayersData[3].isUnlocked);

  Save().Level = 5;
  selection->GetPlayerInfo();
  EXPECT_TRUE(selection->IsPlayerUnlocked());
  EXPECT_TRUE(Shown(selection->ChoosePlayer));
  EXPECT_FALSE(Save().PlayersData[3].isUnlocked);  // the record plays no part
  StepFor(0.05);
  EXPECT_FALSE(Tile(3)->coinBg->activeSelf());
  ButtonNamed("Tile3")->Click();
  EXPECT_EQ(Save().Coins, 500);
  EXPECT_EQ(Save().LastSelectedSkin, 3);
}

TEST_F(RosterTest, BuyingOnTheScreenChargesThePriceOnceAndTellsThePlayer) {
  Build();
  Save().Coins = 99;
  Enter();
  ButtonNamed("NextButton")->Click();
  // The button is off while the coins fall short; a purchase asked for anyway is refused.
  EXPECT_FALSE(ButtonNamed("PurchaseButton")->IsInteractable());
  selection->PurchasePlayer(ItemPurchaseTypes::VirtualItem);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0]->title, "Purchase Failed");
  EXPECT_EQ(Alerts()[0]->message, " You need 100 coins to buy this item.");
  EXPECT_EQ(Save().Coins, 99);
  EXPECT_EQ(Records(), "1000");
  Alerts()[0]->Press(0);
  rt.Step(kFrame);

  Save().Coins = 100;  // exactly the price
  rt.Step(kFrame);     // the button comes on with the coins
  ButtonNamed("PurchaseButton")->Click();
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0]->title, "Player Unlocked");
  EXPECT_EQ(Alerts()[0]->message, " You have unlocked Blue.");
  EXPECT_EQ(Save().Coins, 0);
  EXPECT_EQ(Records(), "1100");
  EXPECT_EQ(Saved().Coins, 0);
  EXPECT_EQ(selection->CoinsAmount->text, "0");
  EXPECT_FALSE(selection->PurchaseButton_Virtual->gameObject().activeSelf());
  EXPECT_TRUE(Shown(selection->ChoosePlayer));

  // Choose: the chosen player, and the skin the team wears.
  ButtonNamed("ChooseButton")->Click();
  EXPECT_EQ(GameManager::Instance().CurrentPlayer, 1);
  EXPECT_EQ(Save().LastSelectedSkin, 1);
  EXPECT_EQ(Saved().LastSelectedSkin, 1);
  EXPECT_FALSE(Shown(selection->ChoosePlayer));
}

TEST_F(RosterTest, TilesBuyOnceSelectOwnedSkinsFreeAndSayWhenCoinsAreShort) {
  Build();
  Save().Coins = 150;
  Enter();
  EXPECT_TRUE(Tile(0)->GetComponent<engine::Image>()->enabled());
  EXPECT_FALSE(Tile(0)->coinBg->activeSelf());
  EXPECT_TRUE(Tile(1)->coinBg->activeSelf());
  EXPECT_EQ(Tile(1)->coinText->text, "100");

  ButtonNamed("Tile1")->Click();
  EXPECT_EQ(Save().Coins, 50);
  EXPECT_EQ(Records(), "1100");
  EXPECT_EQ(Save().LastSelectedSkin, 1);
  EXPECT_EQ(Saved().LastSelectedSkin, 1);
  EXPECT_FALSE(Tile(1)->coinBg->activeSelf());
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Tile(i)->GetComponent<engine::Image>()->enabled(), i == 1) << i;
  EXPECT_TRUE(Shown(selection->Players[1].PlayerObject));
  EXPECT_EQ(selection->PlayerName->text, "Blue");  // the screen follows the tile
  EXPECT_EQ(GameManager::Instance().CurrentPlayer, 1);  // and the chosen player with it
  EXPECT_FALSE(Shown(selection->ChoosePlayer));

  ButtonNamed("Tile0")->Click();
  ButtonNamed("Tile1")->Click();  // owned: selected again without a charge
  EXPECT_EQ(Save().Coins, 50);
  EXPECT_EQ(Save().LastSelectedSkin, 1);

  ButtonNamed("Tile2")->Click();  // 200 coins
  EXPECT_TRUE(Shown(selection->notEnoughCoinsPanel));
  EXPECT_FALSE(Shown(selection->playersParent));
  EXPECT_EQ(Save().Coins, 50);
  EXPECT_EQ(Save().LastSelectedSkin, 1);
  ButtonNamed("NotEnoughCoinsOk")->Click();
  EXPECT_FALSE(Shown(selection->notEnoughCoinsPanel));
  EXPECT_TRUE(Shown(selection->playersParent));
}

TEST_F(RosterTest, CoinsNeverGoBelowZero) {
  Build();
  Save().Coins = 120;
  Enter();
  ButtonNamed("NextButton")->Click();
  ButtonNamed("Tile1")->Click();           // 100 on the grid
  ButtonNamed("PurchaseButton")->Click();  // the screen's button is hidden now: nothing
  ButtonNamed("NextButton")->Click();
  ButtonNamed("PurchaseButton")->Click();  // 200 with 20 left: refused
  ButtonNamed("Tile2")->Click();
  selection->DecreaseCoins(21);
  selection->DecreaseCoins(-5);
  EXPECT_EQ(Save().Coins, 20);
  selection->DecreaseCoins(20);
  EXPECT_EQ(Save().Coins, 0);
  EXPECT_EQ(Saved().Coins, 0);
}

TEST_F(RosterTest, TheScreenAdComesOnTheFirstEntryAndEveryAdCounterthAfter) {
  TSYSettings::Instance().AdPlacement.clear();
  Build();
  std::vector<int> withAd;
  for (int entry = 1; entry <= 8; ++entry) {
    engine::LogCapture log;
    Enter();
    if (log.Count(kMissingPlacement) == 1) withAd.push_back(entry);
  }
  EXPECT_EQ(withAd, (std::vector<int>{1, 4, 7}));
}

TEST_F(RosterTest, WithLockingOffTheRefreshStopsAfterThePurchaseButton) {
  TSYSettings::Instance().LockPlayers = false;
  Build();
  Enter();
  selection->PlayerInfoText->text = "before";
  const bool previous = ButtonNamed("PreviousButton")->interactable;
  const bool next = ButtonNamed("NextButton")->interactable;
  selection->ShowPlayer(2);
  EXPECT_EQ(selection->PlayerName->text, "Green");
  EXPECT_FALSE(selection->PurchaseButton_Virtual->gameObject().activeSelf());
  EXPECT_FALSE(Shown(selection->ChoosePlayer));
  EXPECT_EQ(selection->PlayerInfoText->text, "before");
  EXPECT_EQ(ButtonNamed("PreviousButton")->interactable, previous);
  EXPECT_EQ(ButtonNamed("NextButton")->interactable, next);
  // Every skin may be worn.
  Save().LastSelectedSkin = 2;
  EXPECT_EQ(TSY_PlayerSelection::WornSkin(4).index, 2);
}

TEST_F(RosterTest, TheTeamWearsTheSavedSkinOnlyWhenItIsOwned) {
  Build();
  Enter();
  struct Case {
    int32_t saved;
    int32_t level;
    int32_t worn;
    const char* problem;  // part of the reason, or "" for none
  };
  const Case cases[] = {
      {0, 0, 0, ""},
      {1, 0, 0, "the saved skin 1 (Blue) is locked; wearing skin 0"},
      {3, 4, 0, "(Gold) is locked"},
      {3, 5, 3, ""},
      {7, 9, 0, "the saved skin 7 is not one of the 4 skins; wearing skin 0"},
      {-1, 9, 0, "is not one of the 4 skins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.saved) + " at level " + std::to_string(c.level));
    Save().LastSelectedSkin = c.saved;
    Save().Level = c.level;
    const auto choice = TSY_PlayerSelection::WornSkin(4);
    EXPECT_EQ(choice.index, c.worn);
    if (*c.problem == '\0')
      EXPECT_EQ(choice.problem, "");
    else
      EXPECT_NE(choice.problem.find(c.problem), std::string::npos) << choice.problem;
  }
  // The grid highlights the tile of the skin worn; the saved value stays as it was.
  Save().LastSelectedSkin = 2;
  Save().Level = 0;
  engine::LogCapture log;
  Enter();
  EXPECT_TRUE(Tile(0)->GetComponent<engine::Image>()->enabled());
  EXPECT_FALSE(Tile(2)->GetComponent<engine::Image>()->enabled());
  EXPECT_EQ(Save().LastSelectedSkin, 2);
  EXPECT_TRUE(log.ContainsPart("Player selection: the saved skin 2 (Green) is locked; wearing skin 0"));

  Save().PlayersData[2].isUnlocked = true;
  Enter();
  EXPECT_TRUE(Tile(2)->GetComponent<engine::Image>()->enabled());
  EXPECT_FALSE(Tile(0)->GetComponent<engine::Image>()->enabled());
}

TEST_F(RosterTest, TheScreenOpensOnTheEntryItWasLeftOnWithThatEntrysOwnModel) {
  Build();
  Save().Coins = 1000;
  Enter();
  EXPECT_EQ(selection->currentPlayer, 0);
  ButtonNamed("Tile1")->Click();  // bought and worn
  ASSERT_EQ(Save().LastSelectedSkin, 1);
  ButtonNamed("NextButton")->Click();
  ButtonNamed("NextButton")->Click();  // paged on to Gold, which waits for its level
  ASSERT_EQ(selection->currentPlayer, 3);

  for (int entry = 0; entry < 2; ++entry) {
    SCOPED_TRACE(entry);
    ButtonNamed("BackButton")->Click();
    StepFor(0.1);
    ASSERT_FALSE(selectionRoot->activeSelf());
    Enter();
    EXPECT_EQ(selection->currentPlayer, 3);
    EXPECT_EQ(selection->PlayerName->text, "Gold");
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Shown(selection->Players[i].PlayerObject), i == 3) << "model " << i;
    EXPECT_EQ(selection->PlayerInfoText->text, "How to get Gold");
    EXPECT_TRUE(ButtonNamed("PreviousButton")->interactable);
    EXPECT_FALSE(ButtonNamed("NextButton")->interactable);
    EXPECT_TRUE(Tile(1)->GetComponent<engine::Image>()->enabled()) << "the worn skin keeps its highlight";
    EXPECT_EQ(Save().LastSelectedSkin, 1);
  }
}

TEST_F(RosterTest, TheCoinTotalFollowsTheSavedCoinsWhileTheScreenIsUp) {
  Build();
  Save().Coins = 300;
  Enter();
  EXPECT_EQ(selection->CoinsAmount->text, "300");

  // A coin picked up and a level's reward change the saved coins under the screen.
  engine::SceneObject* pitch = engine::SceneObject::Create("Pitch");
  Coins* coin = football::MakeCoin(pitch, engine::Vec3(0));
  engine::SceneObject* ball = engine::SceneObject::Create("Ball");
  coin->OnTriggerEnter(*ball->AddComponent<engine::SphereCollider>());
  ASSERT_EQ(Save().Coins, 300 + Coins::kValue);
  rt.Step(kFrame);
  EXPECT_EQ(selection->CoinsAmount->text, std::to_string(300 + Coins::kValue));

  engine::SceneObject* level = engine::SceneObject::Create("Level");
  level->SetActive(false);
  auto* gameplay = level->AddComponent<TSY_GamePlay>();
  gameplay->GameReward.BaseAmount = 40;
  gameplay->CalculateRewards(false);
  rt.Step(kFrame);
  EXPECT_EQ(selection->CoinsAmount->text, std::to_string(340 + Coins::kValue));
  EXPECT_EQ(Saved().Coins, 340 + Coins::kValue);

  // A purchase on the screen shows at once.
  ButtonNamed("Tile1")->Click();
  EXPECT_EQ(selection->CoinsAmount->text, std::to_string(240 + Coins::kValue));

  // Hidden, the screen shows the saved coins again when it comes back.
  ButtonNamed("BackButton")->Click();
  StepFor(0.1);
  Save().Coins = 7;
  Enter();
  EXPECT_EQ(selection->CoinsAmount->text, "7");
}

}  // namespace
