// The synthesized sounds: every clip exists within full scale, and the two music loops have the
// length of their bars and no click where they wrap around.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/audio/sound_bank.hpp"

namespace {

float Peak(const std::vector<float>& s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::fabs(v));
  return p;
}

TEST(SoundBankTest, EveryClipIsAudibleWithinFullScale) {
  const struct {
    const char* name;
    std::vector<float> (*make)();
    double maxSeconds;
  } clips[] = {{"splash", game::SynthSplashSting, 3},     {"menu", game::SynthMenuMusic, 10},
               {"gameplay", game::SynthGamePlayMusic, 10}, {"complete", game::SynthLevelComplete, 2},
               {"failed", game::SynthLevelFailed, 2},      {"button", game::SynthButtonPress, 0.2},
               {"count", game::SynthCountDown, 0.3},       {"purchase", game::SynthPurchase, 0.6},
               {"cheer", game::SynthCrowdCheer, 3.5}};
  for (const auto& c : clips) {
    const std::vector<float> s = c.make();
    ASSERT_FALSE(s.empty()) << c.name;
    EXPECT_LE(s.size(), size_t(c.maxSeconds * game::kSoundSampleRate)) << c.name;
    EXPECT_GT(Peak(s), 0.5f) << c.name;
    EXPECT_LE(Peak(s), 1.0f) << c.name;
  }
}

TEST(SoundBankTest, MusicLoopsLastWholeBarsAndWrapWithoutAClick) {
  const struct {
    const char* name;
    std::vector<float> (*make)();
    double seconds;
  } loops[] = {{"menu", game::SynthMenuMusic, 16 * 0.5}, {"gameplay", game::SynthGamePlayMusic, 16 * 60.0 / 140.0}};
  for (const auto& l : loops) {
    const std::vector<float> s = l.make();
    EXPECT_EQ(s.size(), size_t(std::lround(l.seconds * game::kSoundSampleRate))) << l.name;
    ASSERT_GT(s.size(), 3u);
    // Across the wrap the waveform moves like it does on either side of it; a seam would jump.
    const float wrapStep = std::fabs(s.front() - s.back());
    const float sideStep = std::max(std::fabs(s[1] - s[0]), std::fabs(s[s.size() - 1] - s[s.size() - 2]));
    EXPECT_LE(wrapStep, 4 * sideStep + 1e-3f) << l.name;
  }
}

}  // namespace
