#include "render/dynamic_scale.hpp"

#include <gtest/gtest.h>

namespace {

using render::DynamicScale;
constexpr double kPeriod = 1.0 / 60;

// Frames whose cost is `fixed` plus `perPixel` times the share of pixels the scale draws.
void Frames(DynamicScale& s, int frames, double fixed, double perPixel) {
  for (int i = 0; i < frames; ++i) s.Note(fixed + perPixel * double(s.scale()) * double(s.scale()));
}

}  // namespace

TEST(DynamicScaleTest, ACostlySceneStepsDownUntilTheFrameFitsAndThenHolds) {
  DynamicScale s(std::nullopt, true, kPeriod);
  ASSERT_TRUE(s.adaptive());
  EXPECT_FLOAT_EQ(s.scale(), 1.0f);
  // 30 ms at full scale: 0.7 still takes 15.7 ms, over the step-down line of 15.3 ms; 0.6 takes 12.1.
  Frames(s, 600, 0.002, 0.028);
  EXPECT_FLOAT_EQ(s.scale(), 0.6f);
  const size_t changes = s.changes();
  // Going back up to 0.7 would take 16.5 ms by the pessimistic guess: it stays, however long it runs.
  Frames(s, 3000, 0.002, 0.028);
  EXPECT_FLOAT_EQ(s.scale(), 0.6f);
  EXPECT_EQ(s.changes(), changes);
}

TEST(DynamicScaleTest, LighterFramesClimbBackToFullScale) {
  DynamicScale s(std::nullopt, true, kPeriod);
  Frames(s, 600, 0.002, 0.060);
  EXPECT_FLOAT_EQ(s.scale(), DynamicScale::kLowest);
  Frames(s, 3000, 0.002, 0.008);  // the game got lighter: 10 ms at full scale
  EXPECT_FLOAT_EQ(s.scale(), 1.0f);
}

TEST(DynamicScaleTest, ALoneSlowFrameDoesNotMoveTheScale) {
  DynamicScale s(std::nullopt, true, kPeriod);
  for (int i = 0; i < 1000; ++i) s.Note(i % 100 == 50 ? 0.200 : 0.008);
  EXPECT_FLOAT_EQ(s.scale(), 1.0f);
  EXPECT_EQ(s.changes(), 0u);
}

TEST(DynamicScaleTest, APinnedScaleOrOneWithoutAPeriodNeverMoves) {
  DynamicScale pinned(0.6f, true, kPeriod);
  DynamicScale unpaced(std::nullopt, true, 0);
  DynamicScale gpu(std::nullopt, false, kPeriod);
  DynamicScale low(0.1f, false, 0);
  for (DynamicScale* s : {&pinned, &unpaced, &gpu}) {
    EXPECT_FALSE(s->adaptive());
    Frames(*s, 600, 0.002, 0.060);
    EXPECT_EQ(s->changes(), 0u);
  }
  EXPECT_FLOAT_EQ(pinned.scale(), 0.6f);
  EXPECT_FLOAT_EQ(unpaced.scale(), 1.0f);
  EXPECT_FLOAT_EQ(gpu.scale(), 1.0f);
  EXPECT_FLOAT_EQ(low.scale(), DynamicScale::kLowestPinned);  // a pin below the lowest is raised to it
}
