// The end of a level: the interval rule for outcome ads and the review prompt, sub-level and
// level advance with what is saved, rewards, the delayed dialogues on scaled time, only the
// first outcome counting, and the revive offer's draining ring.
#include <cmath>

#include "level/level_fixture.hpp"

namespace {

// Drives a gameplay controller from the level fixture through wins and losses, then reads the
// effects from captured log lines, the controller's counters, the dialogues, and the save in
// memory and on disk. Outcomes go in through GameManager or straight to the controller, and both
// routes must give the same results. A controller takes one outcome per showing of its root, so
// tests with several outcomes call Replay between them. Delays and rings move only as frames are
// stepped. Tests that loop over settings destroy the root after each case, so that two gameplay
// roots never coexist.
constexpr const char* kWinAd = "Tessary: Show Advertisement Called ----------> Placement Name : LevelComplete";
constexpr const char* kLossAd = "Tessary: Show Advertisement Called ----------> Placement Name : LevelFailed";

class LevelOutcomeTest : public LevelTest {};

TEST(IntervalRule, RemainderTruncatesAndZeroSelectsOnlyTheFirst) {
  struct Case {
    int32_t N;
    std::vector<bool> first8;  // counters 0..7
  };
  // The remainder takes the sign of the counter, so 3 % -3 is 0 and a negative N selects the same
  // counters as its positive twin. N = 0 cannot be divided by and selects counter 0 alone.
  const std::vector<Case> cases = {
      {3, {true, false, false, true, false, false, true, false}},
      {-3, {true, false, false, true, false, false, true, false}},
      {1, {true, true, true, true, true, true, true, true}},
      {-1, {true, true, true, true, true, true, true, true}},
      {0, {true, false, false, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    std::vector<bool> got;
    for (int32_t counter = 0; counter < 8; ++counter) got.push_back(TSY_GamePlay::FallsOnInterval(counter, c.N));
    EXPECT_EQ(got, c.first8) << "N = " << c.N;
  }
  // INT32_MIN % -1 is undefined in C++ because the quotient does not fit in 32 bits, so the rule
  // has to answer for -1 without dividing.
  EXPECT_TRUE(TSY_GamePlay::FallsOnInterval(INT32_MIN, -1));
}

TEST_F(LevelOutcomeTest, LevelCompleteAdFollowsTheWinInterval) {
  struct Case {
    int32_t N;
    std::vector<size_t> adsPerWin;  // wins 1..7
  };
  // The counter is tested before the win is added to it: with N = 3, wins 1, 4 and 7 see counters
  // 0, 3 and 6 and show an ad.
  for (const Case& c : std::vector<Case>{{3, {1, 0, 0, 1, 0, 0, 1}}, {0, {1, 0, 0, 0, 0, 0, 0}}, {-1, {1, 1, 1, 1, 1, 1, 1}}}) {
    SCOPED_TRACE("LevelWinCounter " + std::to_string(c.N));
    TSY_GamePlay* gc = MakeController();
    gc->LevelWinCounter = c.N;
    Start();
    std::vector<size_t> ads;
    for (int win = 0; win < 7; ++win) {
      // A new capture for each win, so the count covers that win alone and not the sum so far.
      engine::LogCapture log;
      GameManager::Instance().GameWin();
      StepFor(0.1);
      ads.push_back(log.Count(kWinAd));
      Replay();
    }
    EXPECT_EQ(ads, c.adsPerWin);
    EXPECT_EQ(gc->currentWinCounter, 7);
    engine::DestroyImmediate(root);
  }
}

TEST_F(LevelOutcomeTest, LevelFailedAdFollowsTheLossIntervalAndMissingPlacementsWarn) {
  TSY_GamePlay* gc = MakeController();
  gc->LevelLooseCounter = 2;
  Start();
  std::vector<size_t> ads;
  for (int loss = 0; loss < 4; ++loss) {
    engine::LogCapture log;
    GameManager::Instance().GameLoose();
    StepFor(0.1);
    ads.push_back(log.Count(kLossAd));
    Replay();
  }
  EXPECT_EQ(ads, (std::vector<size_t>{1, 0, 1, 0}));

  // Without the table's rows the outcomes warn by name, and the counters still advance.
  TSYSettings::Instance().AdPlacement.clear();
  Replay();
  engine::LogCapture log;
  // The fifth loss sees counter 4, which falls on the interval of 2, so an ad is due and the
  // missing row is reported. The win below sees counter 0 and is due as well.
  gc->GameLoose();
  StepFor(0.1);
  Replay();
  gc->LevelWinCounter = 1;
  gc->GameWin();
  StepFor(0.1);
  EXPECT_TRUE(log.Contains("Tessary: Placement not defined for LevelFailed in TSYSettings !"));
  EXPECT_TRUE(log.Contains("Tessary: Placement not defined for LevelComplete in TSYSettings !"));
  EXPECT_FALSE(log.ContainsPart("Show Advertisement Called"));
  EXPECT_EQ(gc->currentLooseCounter, 5);
  EXPECT_EQ(gc->currentWinCounter, 1);
}

TEST_F(LevelOutcomeTest, ReviewPromptWithIntervalZeroOnlyAtTheProcessFirstOutcome) {
  TSY_GamePlay* gc = MakeController();
  Start();
  for (int i = 0; i < 4; ++i) {
    // Wins and losses alternate to show that both add to the same PlayCount, which outlives a
    // replay.
    if (i % 2) gc->GameWin(); else gc->GameLoose();
    StepFor(0.1);
    Replay();
  }
  EXPECT_EQ(reviews, 1);
  EXPECT_EQ(GameManager::Instance().PlayCount, 4);

  gc->RateCounter = 2;  // PlayCount 4 and 6 fall on it
  for (int i = 0; i < 3; ++i) {
    gc->GameWin();
    StepFor(0.1);
    Replay();
  }
  // One prompt from the first loop, plus two for PlayCount 4 and 6; the win at 5 asks for nothing.
  EXPECT_EQ(reviews, 3);
}

TEST_F(LevelOutcomeTest, ThreeSubLevelsMakeALevel) {
  TSY_GamePlay* gc = MakeController();
  gc->EnableSublevelSystem = true;
  gc->TotalSubLevels = 3;
  gc->GameWinDelay = 0.5f;
  Save().Level = 4;
  Save().SubLevel = 0;
  Start();
  struct Expect {
    int32_t sub, level;
    bool levelTitle;
    float fill;
  };
  // The third win wraps the sub-level to 0 and raises the level from 4 to 5, yet the bar shows
  // full, not the empty state of the new sub-level.
  const std::vector<Expect> wins = {{1, 4, false, 1 / 3.f}, {2, 4, false, 2 / 3.f}, {0, 5, true, 1.f}};
  for (size_t i = 0; i < wins.size(); ++i) {
    SCOPED_TRACE("win " + std::to_string(i + 1));
    gc->GameWin();
    EXPECT_FLOAT_EQ(gc->SubLevelProgress->fillAmount, wins[i].fill);
    StepFor(0.6);
    EXPECT_TRUE(gc->GameWinDialogue->activeSelf());
    EXPECT_EQ(gc->GameWinTitleObject->activeSelf(), wins[i].levelTitle);
    EXPECT_EQ(gc->SubLevelWinTitleObject->activeSelf(), !wins[i].levelTitle);
    // Read back from the file, so an advance made only in memory would fail here.
    const SaveData onDisk = Reloaded();
    EXPECT_EQ(onDisk.SubLevel, wins[i].sub);
    EXPECT_EQ(onDisk.Level, wins[i].level);
    Replay();
  }
  EXPECT_EQ(gc->currentSublevel, 0);
  EXPECT_EQ(gc->currentLevel, 5);
}

TEST_F(LevelOutcomeTest, ASaveLeftAtTheLastSubLevelCompletesTheLevelOnTheNextWin) {
  TSY_GamePlay* gc = MakeController();
  gc->EnableSublevelSystem = true;
  Save().Level = 2;
  // Counting up in the usual way stores 1, 2 and then 0, never 3. The next win must finish the
  // level and not go on to 4.
  Save().SubLevel = 3;
  Start();
  gc->GameWin();
  StepFor(0.1);
  EXPECT_TRUE(gc->GameWinDialogue->activeSelf());
  EXPECT_TRUE(gc->GameWinTitleObject->activeSelf());
  EXPECT_EQ(Save().SubLevel, 0);
  EXPECT_EQ(Save().Level, 3);
}

TEST_F(LevelOutcomeTest, RewardsByOutcomeAndCondition) {
  using VelmarInteractive::Tessary::RewardMultipliers;
  struct Case {
    const char* name;
    bool win;
    RewardMultipliers condition;
    int32_t level, score;
    int32_t reward;
  };
  // A win pays the base times the chosen factor, 10 x 4 = 40 by level or 10 x 7 = 70 by score.
  // Level 0 therefore pays nothing, and a loss pays the plain base of 10 whatever the level.
  const std::vector<Case> cases = {
      {"win by level", true, RewardMultipliers::Level, 4, 0, 40},
      {"win on level 0", true, RewardMultipliers::Level, 0, 9, 0},
      {"win by score", true, RewardMultipliers::Score, 4, 7, 70},
      {"loss", false, RewardMultipliers::Level, 4, 7, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSY_GamePlay* gc = MakeController();
    gc->EnableRewardSystem = true;
    gc->GameReward.BaseAmount = 10;
    gc->GameReward.MultiplierCondition = c.condition;
    // A full second of delay leaves time to see the picked-up coins before the reward takes their
    // place.
    gc->GameWinDelay = gc->GameLooseDelay = 1.0f;
    gc->LevelCoins = 15;
    Save().Level = c.level;
    Save().Coins = 100;
    Start();
    // Set after Start, so that nothing in the level's set-up can overwrite it.
    GameManager::Instance().Score = c.score;
    if (c.win) gc->GameWin(); else gc->GameLoose();
    // The coins picked up show at once; the reward replaces them with the dialogue.
    EXPECT_TRUE(gc->RewardPanel->activeSelf());
    EXPECT_EQ(gc->RewardText->text, "15");
    StepFor(1.1);
    EXPECT_EQ(gc->RewardText->text, std::to_string(c.reward));
    EXPECT_EQ(gc->rewardAmount, c.reward);
    // Only the reward is added here: the first case ends at 140, without the 15 in LevelCoins.
    EXPECT_EQ(Reloaded().Coins, 100 + c.reward);
    engine::DestroyImmediate(root);
  }
}

TEST_F(LevelOutcomeTest, DialoguesWaitTheirDelayInScaledTime) {
  for (bool win : {true, false}) {
    SCOPED_TRACE(win ? "win" : "loss");
    TSY_GamePlay* gc = MakeController();
    gc->GameWinDelay = 1.5f;
    gc->GameLooseDelay = 1.5f;
    Start();
    engine::Time::SetScale(0.5f);
    if (win) gc->GameWin(); else gc->GameLoose();
    const auto dialogue = win ? gc->GameWinDialogue : gc->GameLooseDialogue;
    StepFor(2.9);  // 1.45 s of game time
    EXPECT_FALSE(dialogue->activeSelf());
    // Now 3.1 s of frames, or 1.55 s of game time, which is past the 1.5 s delay.
    StepFor(0.2);
    EXPECT_TRUE(dialogue->activeSelf());
    // The time scale is global, so it goes back to 1 before the next case starts.
    engine::Time::SetScale(1.0f);
    engine::DestroyImmediate(root);
  }
}

TEST_F(LevelOutcomeTest, OnlyTheFirstOutcomeOfALevelCounts) {
  TSY_GamePlay* gc = MakeController();
  Start();
  GameManager::Instance().GameWin();
  GameManager::Instance().GameLoose();
  // The repeated win checks that the same outcome is not counted twice either.
  GameManager::Instance().GameWin();
  StepFor(0.5);
  EXPECT_TRUE(gc->GameWinDialogue->activeSelf());
  EXPECT_FALSE(gc->GameLooseDialogue->activeSelf());
  EXPECT_EQ(GameManager::Instance().PlayCount, 1);
  EXPECT_EQ(gc->currentWinCounter, 1);
  EXPECT_EQ(gc->currentLooseCounter, 0);
}

TEST_F(LevelOutcomeTest, ReviveRingDrainsOncePerSecond) {
  struct Case {
    int32_t countdown;
    std::vector<float> fills;  // at the loss, then after each second while shown
  };
  // Each second takes 1/5 off a countdown of 5, and the empty ring stays up for one last second,
  // which makes six readings. A countdown of zero or less starts empty and is gone a second later.
  for (const Case& c : std::vector<Case>{{5, {1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f}}, {0, {0.0f}}, {-2, {0.0f}}}) {
    SCOPED_TRACE("ReviveCountdown " + std::to_string(c.countdown));
    TSY_GamePlay* gc = MakeController();
    gc->EnableReviveSystem = true;
    gc->ReviveCountdown = c.countdown;
    network->rewardedReady = true;
    Start();
    gc->GameLoose();
    std::vector<float> fills;
    // The limit of 20 ends the loop if the button never hides; the size check below then fails
    // instead of the test hanging.
    while (gc->ReviveButton->gameObject().activeSelf() && fills.size() < 20) {
      // Dividing by a countdown of 0 would give a NaN or infinite fill.
      ASSERT_TRUE(std::isfinite(gc->ReviveFill->fillAmount));
      fills.push_back(gc->ReviveFill->fillAmount);
      StepFor(1.0);
    }
    ASSERT_EQ(fills.size(), c.fills.size());
    for (size_t i = 0; i < fills.size(); ++i) EXPECT_NEAR(fills[i], c.fills[i], 1e-5) << i;
    EXPECT_FALSE(gc->ReviveButton->gameObject().activeSelf());
    engine::DestroyImmediate(root);
  }
}

TEST_F(LevelOutcomeTest, NoReviveWithoutARewardedVideo) {
  TSY_GamePlay* gc = MakeController();
  gc->EnableReviveSystem = true;
  gc->ReviveCountdown = 5;
  // The one condition changed from the countdown of 5 above. The offer is decided during the loss
  // itself, so no frame is stepped before the check.
  network->rewardedReady = false;
  Start();
  gc->GameLoose();
  EXPECT_FALSE(gc->ReviveButton->gameObject().activeSelf());
}

TEST_F(LevelOutcomeTest, UpdateRewardsOnlyWritesTheText) {
  TSY_GamePlay* gc = MakeController();
  Start();
  Save().Coins = 12;
  GameManager::Instance().UpdateRewards(40);
  EXPECT_EQ(gc->RewardText->text, "40");
  // The 40 is only displayed; the saved coins stay at 12.
  EXPECT_EQ(Save().Coins, 12);
  GameManager::Instance().UpdateScore(3);
  EXPECT_EQ(gc->ScoreText->text, "3");
}

}  // namespace
