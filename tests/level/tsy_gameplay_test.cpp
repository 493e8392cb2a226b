// Level set-up: the layout chosen from the saved level (including saves outside the authored
// list), the player, the overlay's starting state, the 3-2-1-GO count-down on real time, pause
// and resume, and the coins kept across a replay but not across a return to the menu.
#include <set>

#include "engine/scene_loader.hpp"
#include "game/scenes/startup_content.hpp"
#include "level/level_fixture.hpp"

namespace {

// Runs a controller's set-up and reads back which objects are active, what the labels say and what
// was logged. MakeController builds the scene under root; a test then edits the save, the
// controller's fields or GameManager, and only then calls Start, which acts on those edits. Replay
// repeats the set-up on the same controller, so several tests change a list after Start and check
// the second pass. The last test goes through SceneLoader instead, because it needs a scene that
// can be thrown away and built again.
class GamePlaySetupTest : public LevelTest {};

TEST_F(GamePlaySetupTest, SavedLevelPicksTheLayout) {
  struct Case {
    const char* name;
    int layouts;
    int32_t saved;
    int expected;  // -1: any of the repeat layouts
    bool warns;
  };
  // A save inside the list maps straight to its index, and from 10 on the layout is drawn from
  // index 5 upwards. Without such a layout the last one is used with a warning: five layouts end
  // at index 4, so save 10 gives 4. A negative save gives 0, also with a warning.
  const std::vector<Case> cases = {
      {"first level", 12, 0, 0, false},
      {"tenth level", 12, 9, 9, false},
      {"eleventh level draws", 12, 10, -1, false},
      {"far level draws", 12, 250, -1, false},
      {"saved beyond a shorter list", 4, 7, 3, true},
      {"repeat range missing", 4, 12, 3, true},
      {"repeat range missing, six layouts", 5, 10, 4, true},
      {"negative save", 12, -3, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSY_GamePlay* gc = MakeController(c.layouts);
    Save().Level = c.saved;
    // A new capture for each case, so a warning logged by an earlier case cannot satisfy this one.
    engine::LogCapture log;
    Start();
    const auto active = ActiveIndices(gc->levels);
    ASSERT_EQ(active.size(), 1u);
    if (c.expected >= 0)
      EXPECT_EQ(active[0], c.expected);
    else
      EXPECT_TRUE(active[0] >= 5 && active[0] < c.layouts) << active[0];
    EXPECT_EQ(log.ContainsPart("TSY_GamePlay: saved level"), c.warns);
    // The level number itself is never clamped: save 250 stays 250 and -3 stays -3, whatever
    // layout stands in for it.
    EXPECT_EQ(gc->currentLevel, c.saved);
    EXPECT_EQ(ActiveIndices(gc->Envoirnments).size(), 1u);
    // Takes this case's controller and layouts away before the next MakeController builds its own.
    engine::DestroyImmediate(root);
  }
}

TEST_F(GamePlaySetupTest, RepeatLevelsDrawEveryLayoutFromTheSixthOnAgainAtEachReplay) {
  TSY_GamePlay* gc = MakeController(8);
  Save().Level = 15;
  Start();
  std::set<int> seen, envs;
  // With three layouts and an even draw, the chance that 60 rounds miss one of them is below one
  // in a billion, so the exact sets compared below are not left to luck.
  for (int i = 0; i < 60; ++i) {
    seen.insert(ActiveIndices(gc->levels).at(0));
    const int env = ActiveIndices(gc->Envoirnments).at(0);
    envs.insert(env);
    // Blue is 1 only with environment 1, so a colour kept from the previous draw would fail here.
    EXPECT_EQ(gc->CameraColor.b, env == 1 ? 1.0f : 0.0f);
    Replay();
  }
  EXPECT_EQ(seen, (std::set<int>{5, 6, 7}));
  EXPECT_EQ(envs, (std::set<int>{0, 1}));
}

TEST_F(GamePlaySetupTest, NoLayoutsIsAnErrorNotACrash) {
  TSY_GamePlay* gc = MakeController(0);
  engine::LogCapture log;
  Start();
  EXPECT_TRUE(log.ContainsPart("no level layouts are authored"));
  // The controller still registers itself with GameManager when it has no layout to show.
  EXPECT_EQ(GameManager::Instance().GC.get(), gc);
}

TEST_F(GamePlaySetupTest, ChosenPlayerOutsideTheRosterUsesTheNearestOne) {
  TSY_GamePlay* gc = MakeController();
  // MakeController has already authored one player, so this one gets index 1, the nearest to the
  // chosen 7.
  gc->Players.push_back({engine::SceneObject::Create("Player1", root)});
  gc->DeactivateOnStart = true;
  // Both start out active, so the inactive first player below proves that Start switched it off.
  for (auto& p : gc->Players) p.PlayerObject->SetActive(true);
  GameManager::Instance().CurrentPlayer = 7;
  engine::LogCapture log;
  Start();
  EXPECT_EQ(gc->currentPlayer, 1);
  EXPECT_EQ(gc->currentPlayerObj, gc->Players[1].PlayerObject);
  EXPECT_FALSE(gc->Players[0].PlayerObject->activeSelf());
  EXPECT_TRUE(gc->Players[1].PlayerObject->activeSelf());
  EXPECT_TRUE(log.ContainsPart("chosen player 7 is outside the 2 authored players; using player 1"));

  // An empty roster has no nearest player to fall back on, so the replay has to report it instead.
  gc->Players.clear();
  engine::LogCapture log2;
  Replay();
  EXPECT_TRUE(log2.Contains("No Players have been assigned in the inspector !"));
}

TEST_F(GamePlaySetupTest, SkinIndexOutsideTheListUsesTheNearestSkin) {
  TSY_GamePlay* gc = MakeController();
  // An empty list has no nearest skin either, and the answer is null, which callers must expect.
  EXPECT_EQ(gc->SkinAt(0), nullptr);
  gc->Skins.resize(3);
  engine::LogCapture log;
  EXPECT_EQ(gc->SkinAt(1), &gc->Skins[1]);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(gc->SkinAt(9), &gc->Skins[2]);
  EXPECT_EQ(gc->SkinAt(-4), &gc->Skins[0]);
  // One line for each of the two lookups outside the list, 9 and -4; the lookup of 1 logged
  // nothing.
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(GamePlaySetupTest, RandomSpawnPlacesThePlayerOnASpawnPoint) {
  TSY_GamePlay* gc = MakeController();
  gc->RandomSpawn = true;
  // A single point leaves the random choice one outcome, so the position can be checked exactly.
  engine::SceneObject* point = engine::SceneObject::Create("Spawn", root);
  point->transform().SetPosition({3, 0, -7});
  point->transform().SetEulerAngles({0, 90, 0});
  gc->SpawnPoints.emplace_back(point);
  Start();
  EXPECT_FLOAT_EQ(gc->currentPlayerObj->transform().position().x, 3);
  EXPECT_FLOAT_EQ(gc->currentPlayerObj->transform().position().z, -7);

  gc->SpawnPoints.clear();
  engine::LogCapture log;
  Replay();
  EXPECT_TRUE(log.ContainsPart("no spawn points"));
}

TEST_F(GamePlaySetupTest, OverlayStartsClosedAndFollowsTheSwitches) {
  // The two switches are set opposite to each other in both passes, so a panel that follows the
  // wrong one fails.
  for (bool sublevels : {false, true}) {
    SCOPED_TRACE(sublevels ? "sub-levels on" : "sub-levels off");
    TSY_GamePlay* gc = MakeController();
    gc->EnableSublevelSystem = sublevels;
    gc->EnableScoring = !sublevels;
    Save().Level = 4;
    Save().SubLevel = 1;
    Start();
    for (const auto& o : {gc->PauseDialogue, gc->ExitDialogue, gc->GameLooseDialogue, gc->GameWinDialogue,
                          gc->RewardPanel, gc->GameWinTitleObject, gc->SubLevelWinTitleObject, gc->StartCounterObject})
      EXPECT_FALSE(o->activeSelf()) << o->name();
    EXPECT_FALSE(gc->ReviveButton->gameObject().activeSelf());
    EXPECT_EQ(gc->SubLevelPanel->activeSelf(), sublevels);
    EXPECT_EQ(gc->GameWinNextButton->activeSelf(), sublevels);
    EXPECT_TRUE(gc->GameWinMenuButton->activeSelf());
    EXPECT_EQ(gc->ScorePanel->activeSelf(), !sublevels);
    if (sublevels) {
      // The saved level is shown as it is, without adding one: save 4 reads 4, with 5 as the next.
      EXPECT_EQ(gc->SubCurrentLevel->text, "4");
      EXPECT_EQ(gc->SubNextLevel->text, "5");
      EXPECT_FLOAT_EQ(gc->SubLevelProgress->fillAmount, 1.0f / 3.0f);
    }
    engine::DestroyImmediate(root);
  }
}

TEST_F(GamePlaySetupTest, CountDownRunsOnRealTimeThroughAPause) {
  TSY_GamePlay* gc = MakeController();
  gc->EnableStartCounter = true;
  int completed = 0;
  GameManager::Instance().OnStartCounterCompleted.Add([&] { ++completed; });
  Start();
  EXPECT_TRUE(gc->StartCounterObject->activeSelf());
  EXPECT_EQ(gc->StartCounterText->text, "3");
  // The half second puts every later reading in the middle of a count, at 1.5, 2.5 and 3.5
  // seconds, away from the moments when the text changes.
  StepFor(0.5);
  gc->PauseGame();
  EXPECT_FLOAT_EQ(engine::Time::scale(), TSYSettings::GetPauseTimeScale());
  std::vector<std::string> shown;
  for (int second = 1; second <= 3; ++second) {
    StepFor(1.0);
    shown.push_back(gc->StartCounterText->text);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"2", "1", "GO"}));
  EXPECT_TRUE(gc->StartCounterObject->activeSelf());
  // At 3.5 seconds GO is still on screen; the callback comes only when the counter closes, before
  // the reading at 4.5.
  EXPECT_EQ(completed, 0);
  StepFor(1.0);
  EXPECT_FALSE(gc->StartCounterObject->activeSelf());
  EXPECT_EQ(completed, 1);
  // Three more seconds show that the callback does not fire a second time.
  StepFor(3.0);
  EXPECT_EQ(completed, 1);
}

TEST_F(GamePlaySetupTest, PauseAndResume) {
  TSY_GamePlay* gc = MakeController();
  Start();
  engine::LogCapture log;
  gc->PauseGame();
  EXPECT_TRUE(gc->PauseDialogue->activeSelf());
  EXPECT_FLOAT_EQ(engine::Time::scale(), TSYSettings::GetPauseTimeScale());
  EXPECT_EQ(log.Count("Tessary: Show Advertisement Called ----------> Placement Name : PauseScreen"), 1u);
  gc->ResumeGame();
  EXPECT_FALSE(gc->PauseDialogue->activeSelf());
  EXPECT_FLOAT_EQ(engine::Time::scale(), TSYSettings::GetDefaultTimeScale());

  // Without a placement no ad can be requested, but the pause dialogue must open all the same.
  TSYSettings::Instance().AdPlacement.clear();
  Replay();
  engine::LogCapture log2;
  gc->PauseGame();
  EXPECT_TRUE(log2.Contains("Tessary: Placement not defined for PauseScreen in TSYSettings !"));
  EXPECT_TRUE(gc->PauseDialogue->activeSelf());
}

// The gameplay scene as a test authors it: the gameplay root, active, with its controller.
void BuildTestGameplayScene() {
  auto* gameplay = engine::SceneObject::Create("GamePlay");
  // Inactive while it is put together, so the controller goes live with its layout list already
  // filled.
  gameplay->SetActive(false);
  TSY_GamePlay* gc = game::BuildGameplayOverlay(gameplay).controller;
  gc->levels.emplace_back(engine::SceneObject::Create("Level0", gameplay));
  gameplay->SetActive(true);
}

TEST_F(GamePlaySetupTest, ReplayKeepsLevelCoinsAndCountsAndTheMenuReturnStartsAFreshController) {
  // Replaces the game's own builder under this name, which is why the start-up content is
  // registered again at the end.
  engine::SceneLoader::Register("GamePlay", BuildTestGameplayScene);
  engine::SceneLoader::Load("GamePlay");
  rt.Step(kFrame);
  TSY_GamePlay* gc = GameManager::Instance().GC.get();
  ASSERT_NE(gc, nullptr);
  gc->LevelCoins = 25;
  gc->GameWin();
  StepFor(0.2);
  ASSERT_EQ(gc->currentWinCounter, 1);

  gc->ReloadGame();
  rt.Step(kFrame);
  // A replay keeps the very same controller; coins and win count live in its fields and survive,
  // while GameEnded is cleared.
  EXPECT_EQ(GameManager::Instance().GC.get(), gc);
  EXPECT_EQ(gc->LevelCoins, 25);
  EXPECT_EQ(gc->currentWinCounter, 1);
  EXPECT_FALSE(gc->GameEnded);

  // The reference turns false once its object is destroyed. Comparing raw pointers would prove
  // nothing, since a new controller could be given the old address.
  engine::Ref<TSY_GamePlay> old(gc);
  gc->LoadMainMenu();
  rt.Step(kFrame);
  rt.Step(kFrame);
  EXPECT_FALSE(old) << "the scene was not loaded anew";
  TSY_GamePlay* fresh = GameManager::Instance().GC.get();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->LevelCoins, 0);
  EXPECT_EQ(fresh->currentWinCounter, 0);
  EXPECT_EQ(fresh->currentLooseCounter, 0);
  game::RegisterStartupContent();  // the game's own scenes for the tests that follow
}

}  // namespace
