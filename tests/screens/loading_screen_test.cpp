// The loading scene: its missing-placement warning, the indicator it shows, the bar that follows
// the background load and eases to full, and the single activation behind a fade.
#include <gtest/gtest.h>

#include "core/shared_utils.hpp"
#include "engine/log.hpp"
#include "engine/scene_loader.hpp"
#include "game/audio/sound_bank.hpp"
#include "screens/fade_system.hpp"
#include "screens/interface_controller.hpp"
#include "screens/loading_screen.hpp"
#include "screens/sfx_controller.hpp"
#include "screens_fixture.hpp"

namespace {

using VelmarInteractive::Tessary::Scenes;

TEST(LoadingBarTest, FollowsTheLoadThenEasesToFullAndActivatesOnce) {
  const struct {
    float fill, progress, dt;
    bool started;
    float expectFill;
    bool expectDue;
  } cases[] = {
      {0.0f, 0.9f, 0.1f, false, 0.09f, false},    // follows the progress by dt
      {0.5f, 0.3f, 0.5f, false, 0.4f, false},     // toward the progress, even downward
      {0.9f, 0.9f, 0.1f, false, 0.95f, false},    // from 0.8 eases toward 1 by 5 dt
      {0.97f, 0.9f, 0.1f, false, 0.985f, true},   // 0.98 reached with the load held at 0.9
      {0.97f, 0.6f, 0.1f, false, 0.985f, false},  // the load is not ready yet
      {0.99f, 0.9f, 0.1f, true, 0.995f, false},   // already started: never twice
      {0.9f, 0.9f, 0.3f, false, 1.0f, true},      // 5 dt past 1 is clamped: exactly full
      {1.0f, 0.9f, 0.1f, false, 1.0f, true},      // a bar full before the load was ready still activates
  };
  for (const auto& c : cases) {
    float fill = c.fill;
    const bool due = TSY_LoadingScreen::AdvanceFill(fill, c.progress, c.dt, c.started);
    EXPECT_NEAR(fill, c.expectFill, 1e-6f) << "fill " << c.fill << " progress " << c.progress;
    EXPECT_EQ(due, c.expectDue) << "fill " << c.fill << " progress " << c.progress;
  }
}

class LoadingScreenTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    VelmarInteractive::Shared::SharedUtils::EnableLogs = true;
    GameManager::Instance().NextSceneToLoad = Scenes::GamePlay;
    game::BuildAudioController();
    rt.Step(kFrame);  // the controller starts: save loaded, volumes applied
    TSY_SFXController::Instance->PlayMusicLoop(VelmarInteractive::Tessary::SoundType::MenusMusic);
  }
};

TEST_F(LoadingScreenTest, LoadsTheNextSceneBehindTheBarAndItsMenuMusicWinsOverTheSwitch) {
  TSYSettings::Instance().AdPlacement.clear();
  engine::LogCapture log;
  LoadScene("LoadingScreen");
  engine::Ref<TSY_LoadingScreen> loading(engine::SceneObject::FindComponent<TSY_LoadingScreen>());
  ASSERT_TRUE(loading);
  rt.Step(kFrame);  // Start
  EXPECT_TRUE(log.Contains("Tessary: Placement not defined for LoadingScreen in TSYSettings !"));
  EXPECT_TRUE(loading->LoadingBar->activeSelf());
  EXPECT_FALSE(loading->LoadingIcon->activeSelf());
  EXPECT_EQ(loading->LoadingBarFill->fillAmount, 0.0f);

  StepFor(loading->DelayTime - 0.1);
  EXPECT_FALSE(loading->Async) << "the load waits DelayTime of game time";
  StepFor(0.2);
  ASSERT_TRUE(loading->Async);
  EXPECT_FALSE(loading->Async->allowActivation());

  // Follow the bar until the activation starts; it never goes back and only starts once.
  float last = 0;
  ASSERT_TRUE(StepUntil([&] {
    const float fill = loading->LoadingBarFill->fillAmount;
    EXPECT_GE(fill, last);
    last = fill;
    return loading->LevelLoadComplete;
  }));
  EXPECT_GE(last, 0.98f);
  EXPECT_FALSE(TSY_SFXController::Instance->Initialized) << "the switch to the gameplay music began";
  EXPECT_EQ(FadeSystem::Instance->fadeAnim->firedTriggers(), (std::vector<std::string>{"FadeOut"}));

  StepFor(0.9);
  EXPECT_EQ(engine::SceneLoader::ActiveSceneName(), "LoadingScreen") << "activation waits 1 s";
  EXPECT_TRUE(StepUntil([] { return engine::SceneLoader::ActiveSceneName() == "GamePlay"; }, 1.0));
  EXPECT_FALSE(loading);
  ASSERT_TRUE(TSY_InterfaceController::Instance);
  EXPECT_TRUE(TSY_InterfaceController::Instance->MainMenu->activeSelf());

  // The loaded scene opens on the main menu, whose music is the newer request: the switch the
  // loading screen began does not swap the gameplay music in behind it.
  StepFor(2.0);
  EXPECT_EQ(TSY_SFXController::Instance->BGAudioSource->clip, game::GetSoundBank().MenusMusic);
  EXPECT_TRUE(TSY_SFXController::Instance->Initialized);
  EXPECT_EQ(FadeSystem::Instance->fadeAnim->firedTriggers(), (std::vector<std::string>{"FadeOut", "FadeIn"}));
}

TEST_F(LoadingScreenTest, IconTypeShowsTheIconAndAConfiguredPlacementLogsNoWarning) {
  ASSERT_TRUE(TSYSettings::GetPlacementByName(VelmarInteractive::Shared::PlacementNames::LoadingScreen));
  engine::LogCapture log;
  LoadScene("LoadingScreen");
  auto* loading = engine::SceneObject::FindComponent<TSY_LoadingScreen>();
  loading->LoadingType = LoadingTypes::Icon;
  rt.Step(kFrame);
  EXPECT_FALSE(log.ContainsPart("Placement not defined"));
  EXPECT_FALSE(loading->LoadingBar->activeSelf());
  EXPECT_TRUE(loading->LoadingIcon->activeSelf());
}

}  // namespace
