// Headless audio: play positions, loops, pauses, the mixer's group gains and WAV decoding.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/synth.hpp"

using namespace engine;

namespace {

// Steps a Runtime by hand in sixtieths of a second and compares sound positions, voice lists and
// gains with values worked out from the number of steps. The fixture gives each test one
// SoundSource with a half-second tone; a test starts it, runs some frames and then reads the
// source or the audio system's voices. The WAV tests build files byte by byte in a temporary
// directory, open or load them through AudioClip and remove the directory at the end. The last
// test needs no Runtime, as it works on the synth's sample buffers alone.
constexpr double kDt = 1.0 / 60;

class AudioTest : public ::testing::Test {
 protected:
  // The body runs after the member rt has been built, so the Speaker object is created while a
  // Runtime exists. A test that needs another sound replaces source->clip before it calls Play.
  AudioTest() {
    source = SceneObject::Create("Speaker")->AddComponent<SoundSource>();
    source->clip = synth::ToClip("half", synth::Tone(440, 0.5f));
  }
  // Rounds to the nearest whole number of frames, so a division that lands just under an integer
  // loses no step. Run(0.4) makes 24 steps, and Run(0.12) makes 7, since 7.2 rounds down.
  void Run(double seconds) {
    for (int i = 0, n = int(seconds / kDt + 0.5); i < n; ++i) rt.Step(kDt);
  }
  const Voice* MainVoice() const { return rt_audio().MainVoice(source); }
  // The cast lets the const MainVoice() reach the non-const audio(). The Runtime is an ordinary
  // non-const member, so casting the const away is legal here.
  AudioSystem& rt_audio() const { return const_cast<Runtime&>(rt).audio(); }

  Runtime rt;
  SoundSource* source;
};

TEST_F(AudioTest, PlayEndsWhenTheClipWouldHaveEnded) {
  EXPECT_NEAR(source->clip->length(), 0.5, 1e-6);
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  rt.Step(kDt);
  EXPECT_FLOAT_EQ(source->time(), 0.0f);  // the frame it starts in does not move it
  Run(0.4);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 0.4, 1e-3);
  // The 24 steps before and these 7 make 31 moving frames, or 0.517 s, just past the clip's 0.5 s.
  // The finished voice must also leave the voice list, not merely stop counting as playing.
  Run(0.12);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(rt.audio().voices().empty());

  // Scaled time plays no part: a paused game still hears its clip end.
  rt.timeScale = 0;
  source->Play();
  Run(0.6);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, LoopKeepsPlayingAndWraps) {
  source->loop = true;
  source->Play();
  Run(1.3);
  EXPECT_TRUE(source->isPlaying());
  // 78 steps less the start frame give 77/60 = 1.283 s; taking off two rounds of 0.5 s leaves
  // 0.283 s.
  EXPECT_NEAR(source->time(), 0.3 - kDt, 2e-3);  // 1.3 s less the start frame, wrapped twice
  source->loop = false;  // takes effect on the running clip
  // From 0.283 s another 18 steps would reach 0.583 s, so the clip passes its end once and, no
  // longer looping, stops there.
  Run(0.3);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, PausesFreezeThePosition) {
  source->Play();
  Run(0.2);
  const float at = source->time();

  // A pause of the whole system freezes the position but leaves isPlaying() true, whereas Pause()
  // on the source, further down, turns it false. Code that waits for a sound to end relies on that
  // difference.
  rt.audio().SetPaused(true);  // the window lost focus
  Run(1.0);
  EXPECT_FLOAT_EQ(source->time(), at);
  EXPECT_TRUE(source->isPlaying());
  rt.audio().SetPaused(false);

  source->Pause();
  EXPECT_FALSE(source->isPlaying());
  Run(1.0);
  EXPECT_FLOAT_EQ(source->time(), at);
  source->UnPause();
  // Resuming has no start frame: all 6 steps count, so the position moves by the full 0.1 s.
  Run(0.1);
  EXPECT_NEAR(source->time(), at + 0.1, 1e-3);
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.0f);
}

TEST_F(AudioTest, OneShotsOverlapAndPlayOnlyWhileLive) {
  auto click = synth::ToClip("click", synth::Tone(1000, 0.05f));
  source->Play();
  source->PlayOneShot(click, 0.5f);
  source->PlayOneShot(click);
  // One voice for the clip and one for each click: a one-shot neither replaces the main voice nor
  // an earlier one-shot.
  EXPECT_EQ(rt.audio().voices().size(), 3u);
  Run(0.1);
  EXPECT_EQ(rt.audio().voices().size(), 1u);  // the clicks ended, the clip goes on

  // Deactivating the object stops it; reactivating with playOnAwake starts again from 0.
  source->playOnAwake = true;
  source->gameObject().SetActive(false);
  EXPECT_FALSE(source->isPlaying());
  {
    LogCapture log;
    // Play on an inactive object is refused, and the log must name the object so that the caller
    // can be found.
    source->Play();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_TRUE(log.ContainsPart("Speaker"));
  }
  source->gameObject().SetActive(true);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.0f);
  Destroy(&source->gameObject());
  // The step lets the destroy take effect before the voice list is checked.
  rt.Step(kDt);
  EXPECT_TRUE(rt.audio().voices().empty());
}

TEST_F(AudioTest, MixerParametersAreLinearGroupGains) {
  AudioMixer& mixer = AudioMixer::Main();
  source->outputGroup = "Music";
  source->volume = 0.5f;
  source->loop = true;
  source->Play();
  struct Case {
    float parameter;
    float groupGain;
  };
  // The values beyond the ends show that the gain is clamped to 0..1 while the parameter is not:
  // 1.5 reads back as 1.5 but gives gain 1, and -1 gives gain 0.
  for (const Case c : {Case{0, 0}, Case{0.25f, 0.25f}, Case{1, 1}, Case{1.5f, 1}, Case{-1, 0}}) {
    SCOPED_TRACE(c.parameter);
    ASSERT_TRUE(mixer.SetFloat("MusicVolume", c.parameter));
    // Starts at a value no case uses, so a GetFloat that reports success without writing is
    // noticed.
    float back = -7;
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", back));
    EXPECT_EQ(back, c.parameter);  // stored unchanged
    EXPECT_FLOAT_EQ(mixer.GroupGain("Music"), c.groupGain);
    rt.Step(kDt);
    // The voice's gain is the source volume times the group gain, as of the last step: parameter
    // 0.25 gives 0.125. The voice is looked up afresh after each step, not kept across frames.
    EXPECT_FLOAT_EQ(MainVoice()->gain, 0.5f * c.groupGain);
  }
  EXPECT_FLOAT_EQ(mixer.GroupGain("SFX"), 1.0f);  // the other group is untouched
  float out = -7;
  EXPECT_FALSE(mixer.SetFloat("Nope", 1));
  EXPECT_FALSE(mixer.GetFloat("Nope", out));
  // A failed read must leave the caller's variable as it was.
  EXPECT_EQ(out, -7);
  mixer.AddGroup("Voice", "VoiceVolume");
  EXPECT_TRUE(mixer.SetFloat("VoiceVolume", 0.3f));
  EXPECT_FLOAT_EQ(mixer.GroupGain("Voice"), 0.3f);
}

// A 16-bit PCM WAV file.
std::string Wav(const std::vector<int16_t>& samples, int rate, int channels) {
  // WAV numbers are little-endian, so the low byte goes first whatever the byte order of the
  // machine.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // Counts samples over all channels, two bytes each. The RIFF size leaves out its own first 8
  // bytes, hence 36 + data for a 44-byte header: 16000 samples give 32000 and 32036.
  const uint32_t data = uint32_t(samples.size() * 2);
  std::string f = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(uint16_t(channels)) + u32(uint32_t(rate)) +
                  u32(uint32_t(rate * channels * 2)) + u16(uint16_t(channels * 2)) + u16(16) + "data" + u32(data);
  for (int16_t s : samples) f += u16(uint16_t(s));
  return f;
}

TEST_F(AudioTest, WavFilesDecodeToFloatSamples) {
  const auto dir = std::filesystem::temp_directory_path() / ("passchain-wav-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<int16_t> pcm;
  // Samples are interleaved, so this is 8000 frames of two samples, one second at 8000 Hz. The
  // decoder scales by about 32768: 16384 becomes 0.5 and -32768 becomes -1.
  for (int i = 0; i < 8000; ++i) pcm.insert(pcm.end(), {int16_t(16384), int16_t(-32768)});  // L, R
  std::ofstream(dir / "beep.wav", std::ios::binary) << Wav(pcm, 8000, 2);
  std::ofstream(dir / "broken.wav", std::ios::binary) << "RIFF....WAVE";

  auto clip = AudioClip::LoadWav((dir / "beep.wav").string());
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->channels, 2);
  EXPECT_EQ(clip->sampleRate, 8000);
  EXPECT_NEAR(clip->length(), 1.0, 1e-6);
  EXPECT_NEAR(clip->samples[0], 0.5, 1e-3);
  EXPECT_NEAR(clip->samples[1], -1.0, 1e-3);

  LogCapture log;
  EXPECT_EQ(AudioClip::LoadWav((dir / "broken.wav").string()), nullptr);
  EXPECT_TRUE(log.ContainsPart("broken.wav"));
  std::filesystem::remove_all(dir);
}

// A WAV file whose format chunk is given whole (for formats the deferred reader refuses).
std::string WavWith(const std::string& fmt, const std::string& data, bool dataFirst = false) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const std::string fmtChunk = "fmt " + u32(uint32_t(fmt.size())) + fmt;
  const std::string dataChunk = "data" + u32(uint32_t(data.size())) + data;
  const std::string body = dataFirst ? dataChunk + fmtChunk : fmtChunk + dataChunk;
  // The RIFF size covers the word WAVE, 4 bytes, plus both chunks with their 8-byte headers.
  return "RIFF" + u32(uint32_t(4 + body.size())) + "WAVE" + body;
}

TEST_F(AudioTest, AWavFileOpensByItsHeaderAndIsDecodedOnlyWhenLoaded) {
  const auto dir = std::filesystem::temp_directory_path() / ("passchain-deferred-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<int16_t> pcm;
  // Both ramps stay inside 16 bits (at most 23997 and at least -15998), and they differ, so
  // swapped channels would show in the comparison of samples.
  for (int i = 0; i < 8000; ++i) pcm.insert(pcm.end(), {int16_t(i * 3), int16_t(-i * 2)});  // 1 s stereo
  const std::string path = (dir / "music.wav").string();
  std::ofstream(path, std::ios::binary) << Wav(pcm, 8000, 2);

  auto clip = AudioClip::OpenWav(path);
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(clip->deferred());
  EXPECT_FALSE(clip->loaded());
  EXPECT_TRUE(clip->samples.empty());
  EXPECT_EQ(clip->channels, 2);
  EXPECT_EQ(clip->sampleRate, 8000);
  EXPECT_EQ(clip->frames(), 8000u);
  EXPECT_NEAR(clip->length(), 1.0, 1e-6);
  auto pending = AudioClip::Unloaded();
  EXPECT_NE(std::find(pending.begin(), pending.end(), clip), pending.end());

  // Played headless it keeps its timing without a sample decoded.
  source->clip = clip;
  source->Play();
  // 57 steps less the start frame reach 0.933 s of the one-second clip; the 6 after them reach
  // 1.033 s. The timing can come only from the header, as the samples stay undecoded throughout.
  Run(0.95);
  EXPECT_TRUE(source->isPlaying());
  Run(0.1);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FALSE(clip->loaded());

  ASSERT_TRUE(clip->Load());
  EXPECT_TRUE(clip->loaded());
  EXPECT_EQ(clip->samples, AudioClip::LoadWav(path)->samples);
  EXPECT_TRUE(clip->Load());  // once only
  pending = AudioClip::Unloaded();
  EXPECT_EQ(std::find(pending.begin(), pending.end(), clip), pending.end());

  // A file that vanishes before its clip is loaded leaves the clip silent, its length kept.
  auto gone = AudioClip::OpenWav(path);
  // The open has to come before the removal: the header gives the length, and only the later
  // Load() meets the absent file.
  ASSERT_NE(gone, nullptr);
  std::filesystem::remove(path);
  EXPECT_FALSE(gone->Load());
  EXPECT_TRUE(gone->failed());
  EXPECT_NE(gone->loadError().find("music.wav"), std::string::npos);
  EXPECT_NEAR(gone->length(), 1.0, 1e-6);
  std::filesystem::remove_all(dir);
}

TEST_F(AudioTest, FilesThatAreNoPlainWavAreRefusedWithTheirNameAndReason) {
  const auto dir = std::filesystem::temp_directory_path() / ("passchain-badwav-" + std::to_string(::getpid()));
  // Makes a directory with a .wav name, and its parent on the way, to check that a path which
  // exists but is no regular file is refused too.
  std::filesystem::create_directories(dir / "folder.wav");
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  // tag, channels, rate, bytes per second, block align, bits
  auto fmt = [&](int tag, int ch, int rate, int align, int bits) {
    return u16(uint16_t(tag)) + u16(uint16_t(ch)) + u32(uint32_t(rate)) + u32(uint32_t(rate * align)) +
           u16(uint16_t(align)) + u16(uint16_t(bits));
  };
  // Each row breaks one thing. In odd-align, two 16-bit channels need 4 bytes a frame but the
  // header says 3; in short-fmt, the format chunk holds 6 bytes instead of the 16 that plain PCM
  // uses.
  const struct {
    const char* file;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty.wav", "", "not a WAV file"},
      {"riff-only.wav", "RIFF....WAVE", "no sound data"},
      {"adpcm.wav", WavWith(fmt(2, 1, 8000, 256, 4), std::string(512, '\0')), "unsupported format"},
      {"zero-rate.wav", WavWith(fmt(1, 1, 0, 2, 16), std::string(64, '\0')), "unsupported format"},
      {"odd-align.wav", WavWith(fmt(1, 2, 8000, 3, 16), std::string(64, '\0')), "unsupported format"},
      {"data-first.wav", WavWith(fmt(1, 1, 8000, 2, 16), std::string(64, '\0'), true), "data comes before"},
      {"short-fmt.wav", WavWith(std::string(6, '\1'), std::string(64, '\0')), "format chunk"},
  };
  // Each stream is a temporary that closes at the end of its statement, so the bytes are written
  // out before any file is opened below.
  for (const auto& c : cases) std::ofstream(dir / c.file, std::ios::binary) << c.bytes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    LogCapture log;
    EXPECT_EQ(AudioClip::OpenWav((dir / c.file).string()), nullptr);
    EXPECT_TRUE(log.ContainsPart(c.file));
    EXPECT_TRUE(log.ContainsPart(c.reason));
  }
  for (const char* file : {"missing.wav", "folder.wav"}) {
    SCOPED_TRACE(file);
    LogCapture log;
    EXPECT_EQ(AudioClip::OpenWav((dir / file).string()), nullptr);
    EXPECT_TRUE(log.ContainsPart(file));
  }
  std::filesystem::remove_all(dir);
}

// Music (a clip longer than kStreamSeconds) is read from its file as it plays: the same sound as
// decoding it whole, for every sample format, with silence past its end and where the file has
// been cut short since.
TEST_F(AudioTest, LongClipsAreStreamedAsTheSameSoundTheirDecodeGives) {
  const auto dir = std::filesystem::temp_directory_path() / ("passchain-stream-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto fmt = [&](int tag, int ch, int rate, int bits) {
    const int align = ch * bits / 8;
    return u16(uint16_t(tag)) + u16(uint16_t(ch)) + u32(uint32_t(rate)) + u32(uint32_t(rate * align)) +
           u16(uint16_t(align)) + u16(uint16_t(bits));
  };
  constexpr int kRate = 2000;
  // The extra 777 frames take the clip over the streaming limit and off a round length, so the
  // last read ends on a partial block.
  const int frames = int(AudioClip::kStreamSeconds * kRate) + 777;
  // A sound that visits the whole range: a fast sawtooth, the other channel inverted.
  auto value = [](int i, int c) { return (c ? -1.0 : 1.0) * (double((i * 37) % 1000) / 500.0 - 1.0) * 0.99; };
  auto data = [&](int ch, int bits, bool ieee) {
    std::string d;
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < ch; ++c) {
        const double v = value(i, c);
        if (ieee) {
          const float f = float(v);
          uint32_t u;
          std::memcpy(&u, &f, 4);
          d += u32(u);
        } else if (bits == 8) {
          // 8-bit WAV samples are unsigned with silence at 128: -0.99 becomes -125 + 128 = 3.
          d += char(uint8_t(int(v * 127) + 128));
        } else if (bits == 16) {
          d += u16(uint16_t(int16_t(v * 32767)));
        } else if (bits == 24) {
          // Keeps the three low bytes. The dropped top byte only repeats the sign, since the value
          // fits in 24 bits.
          d += u32(uint32_t(int32_t(v * 8388607))).substr(0, 3);
        } else {
          d += u32(uint32_t(int32_t(v * 2147483647.0)));
        }
      }
    return d;
  };
  const struct {
    const char* file;
    int tag, channels, bits;
  } cases[] = {{"u8-mono.wav", 1, 1, 8},     {"s16-stereo.wav", 1, 2, 16}, {"s24-mono.wav", 1, 1, 24},
               {"s32-stereo.wav", 1, 2, 32}, {"f32-stereo.wav", 3, 2, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (dir / c.file).string();
    std::ofstream(path, std::ios::binary) << WavWith(fmt(c.tag, c.channels, kRate, c.bits), data(c.channels, c.bits, c.tag == 3));
    auto whole = AudioClip::LoadWav(path);
    ASSERT_NE(whole, nullptr);
    auto clip = AudioClip::OpenWav(path);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->streamed());
    EXPECT_EQ(clip->frames(), size_t(frames));
    ASSERT_TRUE(clip->Load());
    EXPECT_TRUE(clip->samples.empty());  // never held whole

    // Reads at the start, across the reader's own chunks, and over the end.
    const size_t ch = size_t(c.channels);
    for (size_t first : {size_t(0), size_t(1), size_t(3000), size_t(frames - 100)}) {
      // 7 lies outside the range of the sound, so a sample that ReadFrames leaves unwritten fails
      // the comparison, including those past the end, which must be set to 0.
      std::vector<float> got(500 * ch, 7.0f);
      const size_t n = clip->ReadFrames(first, 500, got.data());
      // Only real frames are counted: the read from frames - 100 returns 100, though all 500 are
      // filled.
      EXPECT_EQ(n, std::min<size_t>(500, size_t(frames) - first));
      for (size_t k = 0; k < 500 * ch; ++k) {
        const size_t at = first * ch + k;
        const float want = at < whole->samples.size() ? whole->samples[at] : 0.0f;
        ASSERT_NEAR(got[k], want, 1e-6) << "frame " << first + k / ch;
      }
    }
  }

  // A file cut short after it was loaded: what is left plays, the rest is silence.
  auto clip = AudioClip::OpenWav((dir / "s16-stereo.wav").string());
  ASSERT_TRUE(clip && clip->Load());
  // Leaves the 44 header bytes and 1000 stereo frames of 4 bytes. The clip took its length before
  // the cut, so the read has to cope with a file shorter than its header promises.
  std::filesystem::resize_file(dir / "s16-stereo.wav", 44 + 1000 * 4);
  std::vector<float> got(2000 * 2, 7.0f);
  EXPECT_EQ(clip->ReadFrames(0, 2000, got.data()), 1000u);
  // Frame 999 is the last one left, and index 2 * 999 is its left sample; the silence begins at
  // frame 1000.
  EXPECT_NEAR(got[2 * 999], float(value(999, 0)), 1e-3);
  EXPECT_EQ(got[2 * 1000], 0.0f);
  EXPECT_EQ(got.back(), 0.0f);
  std::filesystem::remove_all(dir);
}

TEST(SynthTest, LoopedPhraseHasExactLengthAndFoldsItsTail) {
  // One long note at the end of a two-beat phrase rings past the end; looping folds it to the start.
  const std::vector<synth::Note> notes = {{.midi = 60, .start = 1.5f, .length = 1.0f, .amp = 0.5f}};
  const auto looped = synth::RenderNotes(notes, 120, 2, true);
  const auto open = synth::RenderNotes(notes, 120, 2, false);
  EXPECT_EQ(looped.size(), size_t(synth::kRate));  // 2 beats at 120 bpm = 1 s
  EXPECT_GT(open.size(), looped.size());           // keeps its tail
  float startPeak = 0;
  // The only note starts at 0.75 s, so anything heard in the first quarter second must be the
  // folded tail.
  for (size_t i = 0; i < size_t(synth::kRate / 4); ++i) startPeak = std::max(startPeak, std::abs(looped[i]));
  EXPECT_GT(startPeak, 0.1f);
  EXPECT_NEAR(synth::NoteFrequency(69), 440.0f, 1e-3);
}

}  // namespace
