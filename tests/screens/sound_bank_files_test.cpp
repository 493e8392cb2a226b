// The sound bank over the files the build renders: each file holds exactly its synthesized
// piece, a headless run from the splash into the menu music decodes none of them, and a
// missing file is synthesized in its place with a warning that names it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "engine/log.hpp"
#include "game/audio/sound_bank.hpp"
#include "screens/sfx_controller.hpp"
#include "screens_fixture.hpp"

namespace {

std::vector<std::shared_ptr<engine::AudioClip>> Clips(const game::SoundBank& b) {
  return {b.SplashScreen, b.MenusMusic, b.GamePlayMusic, b.LevelComplete,
          b.LevelFailed,  b.CountDown,  b.ButtonPress,   b.VirtualItemPurchase, b.CrowdCheer};
}

using SoundBankFilesTest = ScreensTest;

TEST_F(SoundBankFilesTest, AHeadlessStartIntoTheMenuMusicDecodesNoSound) {
  LoadScene("SplashScreen");
  ASSERT_TRUE(StepUntil([] {
    // Instance is tested first because there may be no controller yet during the first frames.
    return TSY_SFXController::Instance && TSY_SFXController::Instance->BGAudioSource->clip == game::GetSoundBank().MenusMusic &&
           TSY_SFXController::Instance->BGAudioSource->isPlaying();
  }));
  StepFor(1);
  for (const auto& clip : Clips(game::GetSoundBank())) {
    SCOPED_TRACE(clip->name);
    // Playing the music has moved its time on without its samples being read: the clip is still
    // only tied to its file.
    EXPECT_TRUE(clip->deferred()) << "opened from its file in " << game::FindSoundsDir();
    EXPECT_FALSE(clip->loaded());
  }
}

TEST(SoundBankFiles, EachFileHoldsExactlyItsSynthesizedPiece) {
  const auto clips = Clips(game::MakeSoundBank(game::FindSoundsDir()));
  ASSERT_EQ(clips.size(), std::size(game::kSoundPieces));
  for (size_t i = 0; i < clips.size(); ++i) {
    const game::SoundPiece& piece = game::kSoundPieces[i];
    SCOPED_TRACE(piece.name);
    const std::vector<float> want = piece.synth();
    ASSERT_TRUE(clips[i]->deferred());
    EXPECT_EQ(clips[i]->name, piece.name);
    EXPECT_EQ(clips[i]->frames(), want.size()) << "known before loading";
    ASSERT_TRUE(clips[i]->Load());
    std::vector<float> got(want.size());  // music is streamed: read, not held
    EXPECT_EQ(clips[i]->ReadFrames(0, want.size(), got.data()), want.size());
    EXPECT_EQ(got, want);
  }
}

TEST(SoundBankFiles, AMissingFileIsSynthesizedInItsPlace) {
  // The process id keeps test runs at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("passchain-no-sounds-" + std::to_string(::getpid()));
  // The directory exists but is empty, so every piece is missing.
  std::filesystem::create_directories(dir);
  engine::LogCapture log;
  const auto clips = Clips(game::MakeSoundBank(dir.string()));
  for (size_t i = 0; i < clips.size(); ++i) {
    const game::SoundPiece& piece = game::kSoundPieces[i];
    SCOPED_TRACE(piece.name);
    EXPECT_TRUE(log.ContainsPart(std::string(piece.name) + ".wav"));
    ASSERT_NE(clips[i], nullptr);
    // Unlike a clip opened from its file, a synthesized one has its samples at once.
    EXPECT_TRUE(clips[i]->loaded());
    EXPECT_EQ(clips[i]->samples, piece.synth());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
