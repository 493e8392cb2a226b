// From process start: the splash scene plays its sting, waits its 3 s of game time and fades to
// the gameplay scene, which opens on the main menu with the other two roots hidden.
#include <gtest/gtest.h>

#include "engine/scene_loader.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "game/audio/sound_bank.hpp"
#include "screens/fade_system.hpp"
#include "screens/interface_controller.hpp"
#include "screens/sfx_controller.hpp"
#include "screens_fixture.hpp"

namespace {

using StartupFlowTest = ScreensTest;

TEST_F(StartupFlowTest, SplashPlaysItsStingWaitsThreeSecondsAndFadesToTheMainMenu) {
  LoadScene("SplashScreen");
  rt.Step(kFrame);  // Start phase: the manager, the fade system, the save file, the sting
  const double started = engine::Time::time();

  ASSERT_TRUE(TSY_SFXController::Instance);
  engine::SoundSource& sfx = *TSY_SFXController::Instance->SFXAudioSource;
  EXPECT_EQ(sfx.clip, game::GetSoundBank().SplashScreen);
  EXPECT_TRUE(sfx.isPlaying());
  ASSERT_TRUE(FadeSystem::Instance);
  engine::Ref<FadeSystem> fade = FadeSystem::Instance;
  ASSERT_TRUE(fade->fadeAnim);

  StepFor(2.9);
  EXPECT_TRUE(fade->fadeAnim->firedTriggers().empty()) << "the splash waits its full 3 s";
  EXPECT_EQ(engine::SceneLoader::ActiveSceneName(), "SplashScreen");

  ASSERT_TRUE(StepUntil([] { return engine::SceneLoader::ActiveSceneName() == "GamePlay"; }));
  const double took = engine::Time::time() - started;
  // 3 s of waiting, then the fader's fade-out, then the load at the end of that frame.
  EXPECT_GE(took, 3.0 + game::kFaderSeconds);
  EXPECT_LT(took, 3.0 + game::kFaderSeconds + 0.1);

  EXPECT_EQ(FadeSystem::Instance, fade) << "the fade system survives the scene change";
  EXPECT_TRUE(TSY_SFXController::Instance) << "so does the audio controller";
  ASSERT_TRUE(TSY_InterfaceController::Instance);
  const TSY_InterfaceController& screens = *TSY_InterfaceController::Instance;
  EXPECT_TRUE(screens.MainMenu->activeSelf());
  EXPECT_FALSE(screens.PlayerSelection->activeSelf());
  EXPECT_FALSE(screens.GamePlay->activeSelf());

  // The fader then uncovers the screen and lets the pointer through again.
  StepFor(game::kFaderSeconds + 0.1);
  EXPECT_EQ(fade->fadeAnim->firedTriggers(), (std::vector<std::string>{"FadeOut", "FadeIn"}));
  auto* cover = fade->fadeAnim->GetComponent<engine::CanvasGroup>();
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->alpha, 0.0f);
  EXPECT_FALSE(cover->blocksRaycasts);
}

}  // namespace
