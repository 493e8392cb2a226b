// Fitting a one-line label into its rectangle: the text shrinks (to 60 % of its size at most),
// then what still does not fit is cut at a whole character and ends in an ellipsis. The rule
// takes the width measure as a function, so the renderer fits with its font and a headless run
// (or a test) with EstimateTextWidth: the same label is cut the same way in both.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

inline constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026

struct FittedLine {
  std::string text;   // the text drawn: whole, or a prefix ending in kEllipsis (empty: nothing fits)
  int pixelSize = 0;  // the size it is drawn at
  bool cut = false;   // the text was shortened
};

// Width in pixels of `text` at `pixelSize`, and the height of a line at a size.
using TextWidthFn = std::function<int(const std::string& text, int pixelSize)>;
using LineHeightFn = std::function<int(int pixelSize)>;

// Fits `text` (one line; line breaks count as spaces) into width x height pixels, starting at
// pixelSize and shrinking in steps down to 60 % of it.
FittedLine FitOneLine(std::string_view text, int pixelSize, float width, float height, const TextWidthFn& measure,
                      const LineHeightFn& lineHeight);

// A font-free estimate of a string's width, close to the game's sans-serif font: used where no
// font is open (headless runs and tests).
int EstimateTextWidth(std::string_view text, int pixelSize, bool bold = false);
// The line height the estimate goes with.
inline int EstimateLineHeight(int pixelSize) { return pixelSize + pixelSize / 6; }

}  // namespace engine
