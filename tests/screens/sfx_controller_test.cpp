// The audio controller: menu music started once, the two-half music switch on real time, the
// one-shot effects per sound type, the saved volumes on the mixer, and its singleton rule.
#include <gtest/gtest.h>

#include <vector>

#include "core/save_system.hpp"
#include "engine/audio.hpp"
#include "engine/scene_loader.hpp"
#include "engine/time.hpp"
#include "game/audio/sound_bank.hpp"
#include "screens/sfx_controller.hpp"
#include "screens_fixture.hpp"

namespace {

using VelmarInteractive::Tessary::SoundType;

// Runs against the real controller. The two source pointers are taken once in SetUp() and stay
// usable because the tests keep that same controller alive, even across a scene change.
class SFXControllerTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    audio = game::BuildAudioController();
    rt.Step(kFrame);  // Start: the start-up contract applies the saved volumes
    music = audio->BGAudioSource.get();
    effects = audio->SFXAudioSource.get();
  }
  // Starts from -1, which no test expects as a volume, so a parameter the mixer does not know
  // cannot pass for a real value.
  static float Param(const char* name) {
    float v = -1;
    engine::AudioMixer::Main().GetFloat(name, v);
    return v;
  }

  TSY_SFXController* audio = nullptr;
  engine::SoundSource* music = nullptr;
  engine::SoundSource* effects = nullptr;
};

TEST_F(SFXControllerTest, StartAppliesTheSavedVolumesToTheMixer) {
  ASSERT_TRUE(SaveData::Instance);
  SaveData::Instance->MusicVolume = 0.25f;
  SaveData::Instance->SFXVolume = 0.5f;
  // SetUp() has already applied the volumes once; this second call picks up the values changed
  // above.
  audio->LoadDefaultVolumes();
  EXPECT_EQ(Param("MusicVolume"), 0.25f);
  EXPECT_EQ(Param("SFXVolume"), 0.5f);
  EXPECT_FALSE(GameManager::Instance().OnGameInitialized.HasHandlers()) << "its handler removed itself";
}

TEST_F(SFXControllerTest, OpeningTheMenuTwiceStartsTheMenuMusicOnce) {
  audio->PlayMusicLoop(SoundType::MenusMusic);
  EXPECT_TRUE(audio->Initialized);
  EXPECT_EQ(music->clip, game::GetSoundBank().MenusMusic);
  EXPECT_EQ(music->volume, audio->MenusMusicVolume);
  StepFor(1.0);
  // An odd volume serves as a marker: a restart would put MenusMusicVolume back and set the time
  // to 0, so 0.3 and a time above 0.9 s show that the second request did nothing.
  music->volume = 0.3f;

  audio->PlayMusicLoop(SoundType::MenusMusic);
  EXPECT_GT(music->time(), 0.9f) << "not restarted";
  EXPECT_EQ(music->volume, 0.3f);

  // The gameplay music plays at once at the current volume; a switch to it re-arms the menu music.
  audio->PlayMusicLoop(SoundType::GamePlayMusic);
  EXPECT_EQ(music->clip, game::GetSoundBank().GamePlayMusic);
  EXPECT_EQ(music->volume, 0.3f);
  // Stopping clears Initialized, the flag set when the menu music started.
  audio->StopMusicLoop();
  EXPECT_FALSE(audio->Initialized);
  EXPECT_FALSE(music->isPlaying());
}

TEST_F(SFXControllerTest, MusicSwitchRampsDownToTheGameplayVolumeThenUpFromSilenceOnRealTime) {
  audio->SoundFadeDuration = 0.5f;
  audio->GamePlayVolume = 0.6f;
  audio->PlayMusicLoop(SoundType::MenusMusic);
  engine::Time::SetScale(0.0f);  // paused: the switch runs on real time all the same

  audio->CrossFadeMusicLoop(SoundType::GamePlayMusic);
  EXPECT_FALSE(audio->Initialized);
  std::vector<float> out, in;
  // Collects one volume per frame until the second half reaches 0.6, sorted into out or in by the
  // clip then playing. The limit of 600 frames, 10 s at 60 Hz, ends the loop if the switch never
  // completes.
  for (int frame = 0; frame < 600 && (in.empty() || in.back() < 0.6f); ++frame) {
    (music->clip == game::GetSoundBank().MenusMusic ? out : in).push_back(music->volume);
    rt.Step(kFrame);
  }
  in.push_back(music->volume);
  // A half of 0.5 s takes about 30 frames, so more than 20 samples means a real ramp and not a
  // jump.
  ASSERT_GT(out.size(), 20u);
  ASSERT_GT(in.size(), 20u);
  EXPECT_LE(out.front(), 1.0f);
  EXPECT_GT(out.front(), 0.9f);
  // The first half stops at the gameplay volume, not at silence; the new clip then starts near 0
  // and climbs to the same 0.6.
  EXPECT_FLOAT_EQ(out.back(), 0.6f);
  EXPECT_LT(in.front(), 0.1f);
  EXPECT_FLOAT_EQ(in.back(), 0.6f);
  for (size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i], out[i - 1]);
  for (size_t i = 1; i < in.size(); ++i) EXPECT_GE(in[i], in[i - 1]);
  EXPECT_GE(out.size() * kFrame, audio->SoundFadeDuration) << "each half lasts at least its duration";
  EXPECT_TRUE(music->isPlaying());
}

// Play, then back to the menu before the fade-out half has ended: the menu music must stay.
TEST_F(SFXControllerTest, ANewerMusicRequestCancelsASwitchStillPending) {
  audio->SoundFadeDuration = 0.5f;
  audio->GamePlayVolume = 0.6f;
  audio->PlayMusicLoop(SoundType::MenusMusic);
  StepFor(0.5);
  audio->CrossFadeMusicLoop(SoundType::GamePlayMusic);  // Play
  // Only 0.3 s of the 0.5 s first half, so the switch has not swapped its clip yet when the menu
  // asks for its music.
  StepFor(0.3);
  audio->PlayMusicLoop(SoundType::MenusMusic);  // the menu opens again
  EXPECT_EQ(music->clip, game::GetSoundBank().MenusMusic);
  // Longer than both halves together (1 s), so a switch that was still running would have shown
  // itself by now.
  StepFor(3.0);
  EXPECT_EQ(music->clip, game::GetSoundBank().MenusMusic) << "the stale switch swapped its clip in";
  EXPECT_FLOAT_EQ(music->volume, audio->MenusMusicVolume);
  EXPECT_TRUE(music->isPlaying());

  // Two switches in a row: the later one wins, whatever the order their halves end in.
  audio->CrossFadeMusicLoop(SoundType::GamePlayMusic);
  StepFor(0.2);
  audio->CrossFadeMusicLoop(SoundType::MenusMusic);
  StepFor(3.0);
  EXPECT_EQ(music->clip, game::GetSoundBank().MenusMusic);
  // A switch ends at GamePlayVolume whichever clip it brings in, so the menu music is at 0.6 here
  // and not at MenusMusicVolume.
  EXPECT_FLOAT_EQ(music->volume, 0.6f);
}

TEST_F(SFXControllerTest, ASwitchWithZeroDurationStillCompletes) {
  // With no duration there is nothing to divide the elapsed time by, yet the clip and the final
  // volume must still arrive, here within 0.1 s.
  audio->SoundFadeDuration = 0.0f;
  audio->GamePlayVolume = 0.7f;
  audio->CrossFadeMusicLoop(SoundType::MenusMusic);
  StepFor(0.1);
  EXPECT_EQ(music->clip, game::GetSoundBank().MenusMusic);
  EXPECT_FLOAT_EQ(music->volume, 0.7f);
}

TEST_F(SFXControllerTest, EachEffectTypePlaysItsClipAndMusicTypesReplayTheCurrentOne) {
  const game::SoundBank& bank = game::GetSoundBank();
  // The order of the rows matters: the last three, among them a value outside the enum, expect the
  // clip left behind by the purchase row.
  const struct {
    SoundType type;
    std::shared_ptr<engine::AudioClip> clip;
  } cases[] = {{SoundType::GameSplash, bank.SplashScreen},
               {SoundType::LevelComplete, bank.LevelComplete},
               {SoundType::LevelFailed, bank.LevelFailed},
               {SoundType::ButtonPressed, bank.ButtonPress},
               {SoundType::CountDown, bank.CountDown},
               {SoundType::VirtualItemPurchased, bank.VirtualItemPurchase},
               {SoundType::MenusMusic, bank.VirtualItemPurchase},  // keeps the last clip
               {SoundType::GamePlayMusic, bank.VirtualItemPurchase},
               {static_cast<SoundType>(42), bank.VirtualItemPurchase}};
  for (const auto& c : cases) {
    // Lets the previous effect move on from 0, so a time of 0 after the call proves a restart.
    StepFor(0.05);
    audio->PlaySingleSFX(c.type);
    EXPECT_EQ(effects->clip, c.clip) << NameOf(c.type);
    EXPECT_TRUE(effects->isPlaying()) << NameOf(c.type);
    EXPECT_EQ(effects->time(), 0.0f) << NameOf(c.type) << " plays from the start";
  }
}

TEST_F(SFXControllerTest, PauseHoldsTheMusicAndResumeLetsItGoOn) {
  audio->PlayMusicLoop(SoundType::MenusMusic);
  StepFor(0.5);
  audio->PauseMusicLoop();
  const float at = music->time();
  StepFor(0.5);
  EXPECT_FALSE(music->isPlaying());
  EXPECT_EQ(music->time(), at);
  audio->ResumMusicLoop();
  StepFor(0.5);
  EXPECT_TRUE(music->isPlaying());
  // Of the 0.5 s since the resume, 0.4 s must show up; the rest is slack for frame steps.
  EXPECT_GT(music->time(), at + 0.4f);
}

TEST_F(SFXControllerTest, TheControllerSurvivesSceneChangesAndADuplicateDestroysItself) {
  // The builder returns null for a second controller, and Instance still points to the first.
  EXPECT_EQ(game::BuildAudioController(), nullptr);
  EXPECT_EQ(TSY_SFXController::Instance.get(), audio);
  EXPECT_TRUE(GameManager::IsSFXControllerAvailable());

  LoadScene("GamePlay");
  EXPECT_EQ(TSY_SFXController::Instance.get(), audio);
}

}  // namespace
