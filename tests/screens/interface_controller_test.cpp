// The screen switcher of the gameplay scene: at once without fades, on the covered screen with
// them, the replay's disable and enable inside one completion, and its singleton rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/time.hpp"
#include "screens/fade_system.hpp"
#include "screens/interface_controller.hpp"
#include "screens_fixture.hpp"

namespace {

using VelmarInteractive::Tessary::Scenes;

// Checks the switcher that shows one of three roots (menu, player selection, gameplay) in the
// loaded gameplay scene. Without fades a call swaps the roots at once; with them the swap waits
// until FadeSystem has covered the screen. RootProbe writes its notes through this pointer into
// the running fixture's events list, tagging each enable or disable with the number of fade
// triggers fired, which places it within the fade.
std::vector<std::string>* g_events = nullptr;

// Records its object's enable and disable with the fade triggers fired so far.
class RootProbe : public engine::Component {
 public:
  void OnEnable() override { Note("enable"); }
  void OnDisable() override { Note("disable"); }

 private:
  void Note(const char* what) {
    // Enables and disables also happen while scenes are set up or torn down, when there may be no
    // list to write to or no fade system to ask.
    if (g_events && FadeSystem::Instance)
      g_events->push_back(std::string(what) + " after " +
                          std::to_string(FadeSystem::Instance->fadeAnim->firedTriggers().size()) + " triggers");
  }
};

class InterfaceControllerTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    GameManager::Instance();
    LoadScene("GamePlay");
    ASSERT_TRUE(TSY_InterfaceController::Instance);
    screens = TSY_InterfaceController::Instance.get();
    g_events = &events;
  }
  void TearDown() override {
    // The list belongs to the fixture, so the pointer is cleared before the base teardown, where a
    // probe may still be disabled.
    g_events = nullptr;
    ScreensTest::TearDown();
  }
  // Which roots are active, as "M", "P", "G" letters.
  std::string Shown() const {
    // Two active roots would give two letters, such as "MG", so comparing with a single letter
    // also proves that the others are off.
    return std::string(screens->MainMenu->activeSelf() ? "M" : "") + (screens->PlayerSelection->activeSelf() ? "P" : "") +
           (screens->GamePlay->activeSelf() ? "G" : "");
  }

  TSY_InterfaceController* screens = nullptr;
  std::vector<std::string> events;
};

TEST_F(InterfaceControllerTest, WithoutFadesEverySwitchHappensAtOnceAfterResettingTheTimeScale) {
  TSYSettings::Instance().FadeTransition = false;
  EXPECT_EQ(Shown(), "M");

  // A nearly stopped clock stands in for a paused game; the switch must bring the default scale
  // back.
  engine::Time::SetScale(0.01f);
  screens->StartGamePlay();
  EXPECT_EQ(Shown(), "G");
  EXPECT_EQ(engine::Time::scale(), TSYSettings::GetDefaultTimeScale());

  // The argument names the screen being left, not the one to show.
  screens->StartMainMenu(Scenes::GamePlay);
  EXPECT_EQ(Shown(), "M");
  screens->StartPlayerSelection();
  EXPECT_EQ(Shown(), "P");
  screens->StartMainMenu(Scenes::PlayerSelection);
  EXPECT_EQ(Shown(), "M");
  EXPECT_TRUE(FadeSystem::Instance->fadeAnim->firedTriggers().empty());
}

TEST_F(InterfaceControllerTest, WithFadesTheRootsChangeOnlyWhenTheScreenIsCovered) {
  ASSERT_TRUE(TSYSettings::EnableFadeTransition());
  screens->StartGamePlay();
  int frames = 0;
  // The frame limit ends the loop if the switch never comes, and the check on Shown() then reports
  // it.
  while (Shown() == "M" && frames < 120) {
    rt.Step(kFrame);
    ++frames;
  }
  EXPECT_EQ(Shown(), "G");
  // The small tolerance absorbs floating-point rounding in the product of frames and frame length.
  EXPECT_GE(frames * kFrame, game::kFaderSeconds - 1e-6) << "both roots keep their state until then";
}

TEST_F(InterfaceControllerTest, ReplayWithFadesRestartsTheGameplayRootInsideOneCompletion) {
  // Fades stay off during preparation, so gameplay appears at once and no triggers are counted
  // before the replay.
  TSYSettings::Instance().FadeTransition = false;
  screens->StartGamePlay();
  screens->GamePlay->AddComponent<RootProbe>();
  // Adding the probe to an active root may already note an enable, which is not part of the
  // replay.
  events.clear();
  TSYSettings::Instance().FadeTransition = true;

  screens->ReloadGamePlay();
  // A tenth of a second falls within the fade-out, so the root must not have been touched yet.
  StepFor(0.1);
  EXPECT_TRUE(events.empty());
  StepFor(1.0);
  // Disable and enable both after "FadeOut" and before "FadeIn": then the screen uncovers.
  EXPECT_EQ(events, (std::vector<std::string>{"disable after 1 triggers", "enable after 1 triggers"}));
  // The probe saw 1 trigger both times and the total ends at 2, so the restart lies between
  // FadeOut and FadeIn.
  EXPECT_EQ(FadeSystem::Instance->fadeAnim->firedTriggers().size(), 2u);
  EXPECT_EQ(Shown(), "G");
}

TEST_F(InterfaceControllerTest, StartMainMenuFromAnotherSceneValueDoesNothing) {
  screens->StartGamePlay();
  // Lets the fade into gameplay finish, so the count taken next is a settled baseline.
  StepFor(1.0);
  const size_t fades = FadeSystem::Instance->fadeAnim->firedTriggers().size();
  for (Scenes s : {Scenes::SplashScreen, Scenes::MainMenu, Scenes::LoadingScreen}) {
    screens->StartMainMenu(s);
    // Gives a delayed switch time to show itself; the unchanged trigger count at the end proves
    // that not even a fade was started.
    StepFor(1.0);
    EXPECT_EQ(Shown(), "G") << NameOf(s);
  }
  EXPECT_EQ(FadeSystem::Instance->fadeAnim->firedTriggers().size(), fades);
}

TEST_F(InterfaceControllerTest, ASecondSwitcherLeavesTheRootsAloneAndAnAuthoredOneCanKeepThem) {
  TSYSettings::Instance().FadeTransition = false;
  screens->StartGamePlay();
  // The roots are assigned inside the batch so that they are in place before the new switcher
  // starts.
  rt.BeginBatch();
  auto* second = engine::SceneObject::Create("SecondSwitcher")->AddComponent<TSY_InterfaceController>();
  second->MainMenu = screens->MainMenu;
  second->PlayerSelection = screens->PlayerSelection;
  second->GamePlay = screens->GamePlay;
  rt.EndBatch();
  // The scene opens on the menu, so a second switcher that applied the starting state would show
  // "M" here.
  EXPECT_EQ(Shown(), "G");
  EXPECT_EQ(TSY_InterfaceController::Instance.get(), screens);

  // With no switcher registered, DontOverrideActivation keeps the authored roots too.
  engine::DestroyImmediate(&screens->gameObject());
  rt.BeginBatch();
  auto* kept = engine::SceneObject::Create("KeptSwitcher")->AddComponent<TSY_InterfaceController>();
  kept->DontOverrideActivation = true;
  kept->MainMenu = second->MainMenu;
  kept->GamePlay = second->GamePlay;
  rt.EndBatch();
  EXPECT_EQ(TSY_InterfaceController::Instance.get(), kept);
  // Without the flag, start-up would bring the menu back; with it, gameplay stays on as it was
  // left.
  EXPECT_FALSE(kept->MainMenu->activeSelf());
  EXPECT_TRUE(kept->GamePlay->activeSelf());
}

}  // namespace
