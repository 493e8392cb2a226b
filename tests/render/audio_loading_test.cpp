// Deferred clips on the audio device's side: the mixer leaves a voice silent until its clip is
// loaded and then joins it where the engine has it; the loader decodes what it is asked for,
// the clips voices play first, and reports the loads that failed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "render/audio_device.hpp"

using engine::AudioClip;

namespace {

namespace fs = std::filesystem;

// A mono 16-bit WAV file at 1000 Hz whose sample at frame i is i / 2000 of full scale.
void WriteRamp(const fs::path& path, int frames) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string data;
  for (int i = 0; i < frames; ++i) data += u16(uint16_t(int16_t(i * 32768 / 2000)));
  std::ofstream(path, std::ios::binary) << "RIFF" << u32(uint32_t(36 + data.size())) << "WAVEfmt " << u32(16) << u16(1)
                                        << u16(1) << u32(1000) << u32(2000) << u16(2) << u16(16) << "data"
                                        << u32(uint32_t(data.size())) << data;
}

class AudioLoadingTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("passchain-audio-loading-" + std::to_string(::getpid()));
  AudioLoadingTest() { fs::create_directories(dir); }
  ~AudioLoadingTest() override { fs::remove_all(dir); }
  std::shared_ptr<AudioClip> Open(const std::string& name, int frames = 1000) {
    WriteRamp(dir / name, frames);
    return AudioClip::OpenWav((dir / name).string());
  }
};

TEST_F(AudioLoadingTest, AVoiceIsSilentUntilItsClipIsLoadedThenJoinsWhereTheEngineIs) {
  auto clip = Open("ramp.wav");
  ASSERT_NE(clip, nullptr);
  render::VoiceMixer mixer(1000);
  mixer.Submit({{1, clip, 0.0, 1, 1, false, false}});
  std::vector<float> out(2 * 10);
  mixer.Mix(out.data(), 10);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(mixer.playingVoices(), 0u);

  ASSERT_TRUE(clip->Load());
  mixer.Submit({{1, clip, 0.5, 1, 1, false, false}});  // the engine went on meanwhile
  out.assign(2 * 40, 0);
  mixer.Mix(out.data(), 40);
  EXPECT_EQ(mixer.playingVoices(), 1u);
  // Joined mid-way it glides in; once in, it plays from the engine's position on.
  EXPECT_NEAR(out[2 * 39] / clip->samples[539], 1.0f, 0.02f);
}

TEST_F(AudioLoadingTest, TheLoaderDecodesWhatItIsAskedForAndReportsWhatFails) {
  auto first = Open("first.wav");
  auto second = Open("second.wav");
  auto broken = Open("broken.wav");
  ASSERT_TRUE(first && second && broken);
  fs::remove(dir / "broken.wav");
  {
    render::ClipLoader loader;
    loader.Want(first, false);
    loader.Want(broken, true);
    loader.Want(second, true);
    loader.Want(first, false);  // already queued
    loader.WaitIdle();
    EXPECT_TRUE(first->loaded());
    EXPECT_TRUE(second->loaded());
    EXPECT_TRUE(broken->failed());
    const auto errors = loader.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("broken.wav"), std::string::npos);
    EXPECT_TRUE(loader.TakeErrors().empty());
    loader.Want(broken, true);  // a failed clip is not tried again
    loader.WaitIdle();
    EXPECT_TRUE(loader.TakeErrors().empty());
  }
  EXPECT_EQ(first->samples.size(), 1000u);
}

// A streamed clip (music) mixes to exactly what the same sound held whole does: from the start,
// between interpolated frames across the mixer's read blocks, and around its loop.
TEST_F(AudioLoadingTest, AStreamedClipMixesLikeTheSameSoundHeldWhole) {
  const int frames = int(AudioClip::kStreamSeconds * 1000) + 500;  // at 1000 Hz
  auto streamed = Open("music.wav", frames);
  ASSERT_NE(streamed, nullptr);
  ASSERT_TRUE(streamed->streamed());
  ASSERT_TRUE(streamed->Load());
  auto whole = AudioClip::LoadWav((dir / "music.wav").string());
  ASSERT_NE(whole, nullptr);
  ASSERT_FALSE(whole->streamed());

  auto mix = [&](std::shared_ptr<AudioClip> clip) {
    render::VoiceMixer mixer(1000);
    mixer.Submit({{1, clip, 0.0, 0.8f, 0.75f, true, false}});
    std::vector<float> out;
    std::vector<float> buffer(2 * 512);
    for (int i = 0; i < 30; ++i) {  // 15 s of sound: once around the loop and on
      mixer.Mix(buffer.data(), 512);
      out.insert(out.end(), buffer.begin(), buffer.end());
    }
    return out;
  };
  const std::vector<float> a = mix(streamed), b = mix(whole);
  ASSERT_EQ(a.size(), b.size());
  size_t differ = 0, loud = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    differ += a[i] != b[i];
    loud += std::abs(b[i]) > 0.01f;
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(loud, a.size() / 2);  // it did play
}

}  // namespace
