// The cancel key (Esc; a controller's Start arrives as Esc) and the window's focus in the game as
// built: in a level the key pauses through the pause button's own path, ad included, and in a
// dialogue it answers the dialogue's cancel button; losing the focus pauses a level in play
// without an ad, and nothing else.
#include <gtest/gtest.h>

#include "core/save_system.hpp"
#include "core/shared_utils.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "game/scenes/startup_content.hpp"
#include "level/tsy_gameplay.hpp"
#include "platform/in_game_alerts.hpp"
#include "roster/tsy_player_selection.hpp"
#include "screens/interface_controller.hpp"
#include "screens/main_menu.hpp"
#include "screens/sfx_controller.hpp"
#include "screens/screens_fixture.hpp"

namespace {

// The pause screen's ad is asked for (ads are off here, so the policy says so).
constexpr const char* kPauseAdAsked = "Ads are turned off for this Project !";

class PauseAndCancelTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    TSYSettings::Instance().FadeTransition = false;
    TSYSettings::Instance().EnableAdvertisements = false;
    VelmarInteractive::Shared::SharedUtils::EnableLogs = true;
    LoadScene("GamePlay");
    StepFor(1.0);  // the start-up's region check settles (it ends the consent step, which resets the time scale)
    menu =  engine::SceneObject::FindComponent<TSY_MainMenu>();
    ASSERT_NE(menu, nullptr);
  }

  void PressCancel() {
    rt.input().PressKey(engine::Key::Escape);
    rt.Step(kFrame);
    rt.input().ReleaseKey(engine::Key::Escape);
    rt.Step(kFrame);
  }
  TSY_GamePlay* StartLevel() {
    TSY_InterfaceController::Instance->StartGamePlay();
    StepFor(0.5);  // the level start asks the facade to start; its region check settles too
    return GameManager::Instance().GC.get();
  }
  static bool Shown(const engine::Ref<engine::SceneObject>& o) { return o && o->activeInHierarchy(); }

  TSY_MainMenu* menu = nullptr;
};

TEST_F(PauseAndCancelTest, InALevelTheKeyPausesWithTheAdAndAnswersEachDialogue) {
  TSY_GamePlay* gc = StartLevel();
  ASSERT_NE(gc, nullptr);
  {
    engine::LogCapture log;
    PressCancel();
    EXPECT_TRUE(Shown(gc->PauseDialogue));
    EXPECT_FLOAT_EQ(engine::Time::scale(), TSYSettings::GetPauseTimeScale());
    EXPECT_TRUE(log.ContainsPart(kPauseAdAsked)) << "the key skipped the pause button's ad";
  }
  // Main Menu asks first; the key answers "Stay", then "Resume".
  engine::SceneObject::Find("PauseDialogue")->FindPath("Window/MenuButton")->GetComponent<engine::Button>()->Click();
  rt.Step(kFrame);
  ASSERT_TRUE(Shown(gc->ExitDialogue));
  PressCancel();
  EXPECT_FALSE(Shown(gc->ExitDialogue));
  EXPECT_TRUE(Shown(gc->PauseDialogue));
  PressCancel();
  EXPECT_FALSE(Shown(gc->PauseDialogue));
  EXPECT_FLOAT_EQ(engine::Time::scale(), TSYSettings::GetDefaultTimeScale());

  // Once the loss dialogue is up the key means its Menu button, never the pause under it; the
  // review prompt of the first outcome comes first, and the key says "Not Now" to it.
  gc->GameLoose();
  StepFor(gc->GameLooseDelay + 0.1);
  ASSERT_TRUE(Shown(gc->GameLooseDialogue));
  engine::Button* target = rt.ui().CancelTarget();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->gameObject().name(), "NotNowButton");
  PressCancel();
  EXPECT_FALSE(Shown(gc->PauseDialogue));
  target = rt.ui().CancelTarget();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->gameObject().name(), "MenuButton");
  EXPECT_TRUE(target->gameObject().parent()->parent() == engine::SceneObject::Find("GameLooseDialogue")->FindChild("Window"));
}

TEST_F(PauseAndCancelTest, LosingTheFocusPausesALevelInPlayWithoutAnAd) {
  // On the menu the focus only mutes the sound: nothing opens.
  rt.SendApplicationPause(true);
  rt.SendApplicationPause(false);
  EXPECT_FALSE(menu->ExitScreen->activeSelf());

  TSY_GamePlay* gc = StartLevel();
  ASSERT_NE(gc, nullptr);
  if (!TSY_SFXController::Instance) game::BuildAudioController();
  rt.Step(kFrame);
  ASSERT_TRUE(TSY_SFXController::Instance);
  engine::SoundSource& effects = *TSY_SFXController::Instance->SFXAudioSource;
  effects.Stop();
  {
    engine::LogCapture log;
    rt.SendApplicationPause(true);
    rt.Step(kFrame);
    EXPECT_TRUE(Shown(gc->PauseDialogue));
    // Nobody pressed a button: no button sound.
    EXPECT_FALSE(effects.isPlaying() && effects.clip == TSY_SFXController::Instance->ButtonPress);
    EXPECT_FLOAT_EQ(engine::Time::scale(), TSYSettings::GetPauseTimeScale());
    EXPECT_FALSE(log.ContainsPart(kPauseAdAsked));
    // Coming back leaves the dialogue up for the player to resume.
    rt.SendApplicationPause(false);
    rt.Step(kFrame);
    EXPECT_TRUE(Shown(gc->PauseDialogue));
  }
  PressCancel();
  ASSERT_FALSE(Shown(gc->PauseDialogue));

  // An ended level keeps its outcome on screen.
  gc->GameWin();
  rt.SendApplicationPause(true);
  rt.Step(kFrame);
  EXPECT_FALSE(Shown(gc->PauseDialogue));
}

TEST_F(PauseAndCancelTest, OnTheMenuTheKeyClosesWhatIsOpenAndOtherwiseAsksToLeave) {
  PressCancel();
  EXPECT_TRUE(menu->ExitScreen->activeSelf());
  PressCancel();
  EXPECT_FALSE(menu->ExitScreen->activeSelf());

  menu->OpenSettingsScreen();
  rt.Step(kFrame);
  PressCancel();
  EXPECT_FALSE(menu->SettingsScreen->activeSelf());
  EXPECT_FALSE(menu->ExitScreen->activeSelf()) << "one press closed the settings and asked to leave";

  // The reset question backs out with its last answer, "Cancel": the progress stays.
  SaveData::Instance->Coins = 120;
  engine::SceneObject::Find("ResetButton")->GetComponent<engine::Button>()->Click();
  rt.Step(kFrame);
  ASSERT_EQ(static_cast<platform::InGameAlerts&>(platform::NativeAlerts::Get()).openPanels().size(), 1u);
  PressCancel();
  EXPECT_TRUE(static_cast<platform::InGameAlerts&>(platform::NativeAlerts::Get()).openPanels().empty());
  EXPECT_EQ(SaveData::Instance->Coins, 120);

  // The player selection goes back to the menu.
  TSY_InterfaceController::Instance->StartPlayerSelection();
  rt.Step(kFrame);
  PressCancel();
  EXPECT_TRUE(TSY_InterfaceController::Instance->MainMenu->activeSelf());
  EXPECT_FALSE(TSY_InterfaceController::Instance->PlayerSelection->activeSelf());
}

}  // namespace
