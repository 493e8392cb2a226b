// One-line labels fitted to their rectangles: text of any length shrinks, then is cut at a whole
// character and ends in an ellipsis, and what is drawn always fits the rectangle.
#include <gtest/gtest.h>

#include <string>

#include "engine/text_fit.hpp"

namespace {

using engine::EstimateLineHeight;
using engine::EstimateTextWidth;
using engine::FitOneLine;
using engine::kEllipsis;

engine::FittedLine Fit(const std::string& text, int px, float width, float height) {
  return FitOneLine(
      text, px, width, height, [](const std::string& s, int size) { return EstimateTextWidth(s, size, true); },
      EstimateLineHeight);
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TEST(TextFitTest, TextOfAnyLengthStaysInItsRectangle) {
  const struct {
    const char* name;
    std::string text;
    float width, height;
    bool cut;
  } cases[] = {
      {"short", "Kick Off", 560, 90, false},
      {"a little long: shrinks, whole", "Football Legends Pro", 560, 90, false},
      {"long", "Super Mega Ultra Football Legends: The Championship Season Deluxe Edition", 560, 90, true},
      {"very long, one word", std::string(400, 'W'), 560, 90, true},
      {"thousands of characters", std::string(5000, 'a'), 300, 60, true},
      {"beyond ASCII", "\xC3\x9C" "berfu\xC3\x9F" "ball \xE2\x9A\xBD " + std::string(60, 'x'), 200, 50, true},
      {"line breaks", "Two\nLines\tand tabs", 2000, 90, false},
      {"a rectangle too low to grow in", "Kick", 560, 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::FittedLine f = Fit(c.text, 48, c.width, c.height);
    EXPECT_EQ(f.cut, c.cut);
    EXPECT_GE(f.pixelSize, int(48 * 0.6f));
    EXPECT_LE(f.pixelSize, 48);
    if (!f.text.empty()) {
      EXPECT_LE(float(EstimateTextWidth(f.text, f.pixelSize, true)), c.width + 0.5f) << f.text;
      EXPECT_LE(float(EstimateLineHeight(f.pixelSize)), c.height + 0.5f);
    }
    EXPECT_EQ(f.text.find('\n'), std::string::npos);
    if (c.cut) {
      if (f.text.empty()) continue;  // not even the ellipsis fits
      ASSERT_TRUE(EndsWith(f.text, kEllipsis)) << f.text;
      // A prefix of the text, cut between whole characters, at the smallest size.
      const std::string kept = f.text.substr(0, f.text.size() - std::string(kEllipsis).size());
      EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0) << f.text;
      EXPECT_NE(static_cast<unsigned char>(c.text[kept.size()]) & 0xC0, 0x80) << "cut inside a character";
      EXPECT_EQ(f.pixelSize, int(48 * 0.6f));
      // As much as fits: one more character would not.
      EXPECT_GT(float(EstimateTextWidth(c.text.substr(0, kept.size() + 1) + kEllipsis, f.pixelSize, true)),
                c.width + 0.5f);
    } else {
      EXPECT_FALSE(EndsWith(f.text, kEllipsis));
      EXPECT_EQ(f.text.size(), c.text.size());
    }
  }
}

TEST(TextFitTest, EmptyTextAndEmptyRectangles) {
  EXPECT_EQ(Fit("", 48, 500, 90).text, "");
  EXPECT_FALSE(Fit("", 48, 500, 90).cut);
  EXPECT_EQ(Fit("Name", 48, 0, 90).text, "");
  EXPECT_TRUE(Fit("Name", 48, 0, 90).cut);
  EXPECT_EQ(Fit("Name", 48, 3, 90).text, "");  // not even the ellipsis fits
}

}  // namespace
