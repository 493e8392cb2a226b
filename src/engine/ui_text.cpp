// UI graphics and rich text: the markup of a text run (colour and bold tags), and fitting a
// one-line label into its rectangle.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/scene_object.hpp"
#include "engine/text_fit.hpp"
#include "engine/ui.hpp"

namespace engine {

// Splits marked-up text into runs of one style, and makes a single line fit a box by shrinking it
// and then cutting it. The functions keep no state between calls; fitting relies on the width and
// line height callbacks it is given. Cutting and width estimates read the text as UTF-8, so that
// bytes of one character stay together.
UIRect* UIGraphic::rectTransform() const { return GetComponent<UIRect>(); }

// Each known tag first flushes the text gathered so far, then changes the style, so "a<b>c" gives
// "a" plain and "c" bold. Tags left open last to the end of the text.
std::vector<TextRun> ParseRichText(const std::string& text, Color baseColor, bool baseBold) {
  std::vector<TextRun> runs;
  std::vector<Color> colors{baseColor};
  // Depths rather than flags: in "<b><b>x</b>y" the y is still bold. A bold base counts as one
  // level, which a "</b>" can close.
  int bold = baseBold ? 1 : 0, italic = 0;
  std::string cur;
  auto flush = [&] {
    if (cur.empty()) return;
    runs.push_back({cur, colors.back(), bold > 0, italic > 0});
    cur.clear();
  };
  auto parseColor = [](const std::string& v, Color& out) {
    static const struct { const char* name; uint32_t rgb; } kNamed[] = {
        {"black", 0x000000}, {"white", 0xffffff}, {"red", 0xff0000}, {"green", 0x008000},
        {"blue", 0x0000ff}, {"yellow", 0xffff00}, {"orange", 0xffa500}, {"navy", 0x000080},
        {"grey", 0x808080}, {"gray", 0x808080}, {"cyan", 0x00ffff}, {"magenta", 0xff00ff}};
    if (!v.empty() && v[0] == '#' && (v.size() == 7 || v.size() == 9)) {
      char* end = nullptr;
      const unsigned long x = std::strtoul(v.c_str() + 1, &end, 16);
      // A leftover character rejects the colour, as in "#12345g".
      if (*end != '\0') return false;
      if (v.size() == 7)
        out = Color::FromHex(uint32_t(x));
      else
        out = Color::FromHex(uint32_t(x >> 8), float(x & 0xff) / 255.0f);
      return true;
    }
    for (auto& n : kNamed)
      if (v == n.name) {
        out = Color::FromHex(n.rgb);
        return true;
      }
    return false;
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const size_t close = text.find('>', i);
      if (close != std::string::npos) {
        const std::string tag = text.substr(i + 1, close - i - 1);
        bool known = true;
        Color c;
        if (tag == "b") {
          flush();
          ++bold;
        } else if (tag == "/b" && bold > 0) {
          flush();
          --bold;
        } else if (tag == "i") {
          flush();
          ++italic;
        } else if (tag == "/i" && italic > 0) {
          flush();
          --italic;
        } else if (tag.rfind("color=", 0) == 0 && parseColor(tag.substr(6), c)) {
          flush();
          // The base colour stays at the bottom of the stack, so colors.back() is valid in flush.
          colors.push_back(c);
        } else if (tag == "/color" && colors.size() > 1) {
          flush();
          colors.pop_back();
        } else {
          known = false;
        }
        if (known) {
          i = close + 1;
          continue;
        }
      }
    }
    // An unknown or unmatched tag stays as text. Only its '<' is taken here, so in "<<b>x" the
    // second '<' still opens a tag.
    cur += text[i++];
  }
  flush();
  return runs;
}

namespace {

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

FittedLine FitOneLine(std::string_view text, int pixelSize, float width, float height, const TextWidthFn& measure,
                      const LineHeightFn& lineHeight) {
  FittedLine out;
  out.text.reserve(text.size());
  for (char c : text) out.text += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  out.pixelSize = std::max(1, pixelSize);
  if (out.text.empty()) return out;
  if (width <= 0 || height <= 0) {
    out.text.clear();
    out.cut = true;
    return out;
  }
  const auto fits = [&](const std::string& s, int px) {
    return float(measure(s, px)) <= width + 0.5f && float(lineHeight(px)) <= height + 0.5f;
  };
  // Shrink first, to 60 % at most.
  const int smallest = std::max(1, int(float(out.pixelSize) * 0.6f));
  // From 20 pixels the sizes tried are 18, 16, 14 and 12, the smallest allowed. Each step drops at
  // least one pixel, so the loop ends.
  while (out.pixelSize > smallest && !fits(out.text, out.pixelSize))
    out.pixelSize = std::max(smallest, std::min(out.pixelSize - 1, int(float(out.pixelSize) * 0.92f)));
  if (fits(out.text, out.pixelSize)) return out;
  // Then cut: the longest prefix of whole characters that fits with the ellipsis (found by halving,
  // so a name of any length costs a few measures), without the spaces before the ellipsis.
  out.cut = true;
  std::vector<size_t> ends;  // byte ends of each whole-character prefix
  for (size_t i = 1; i <= out.text.size(); ++i)
    if (i == out.text.size() || !Continuation(static_cast<unsigned char>(out.text[i]))) ends.push_back(i);
  const auto prefix = [&](size_t n) {
    std::string p = out.text.substr(0, n == 0 ? 0 : ends[n - 1]);
    while (!p.empty() && p.back() == ' ') p.pop_back();
    return p + kEllipsis;
  };
  // The whole text is left out of the search, since it did not fit even without the ellipsis.
  // Halving relies on longer prefixes not measuring narrower.
  size_t lo = 0, hi = ends.size() - 1;  // prefix(lo) is the best known to fit (or nothing)
  // When not even the ellipsis fits, the result is empty but still marked as cut.
  if (!fits(prefix(0), out.pixelSize)) {
    out.text.clear();
    return out;
  }
  while (lo < hi) {
    // Rounded up: with lo 2 and hi 3, rounding down would try 2 forever.
    const size_t mid = (lo + hi + 1) / 2;
    if (fits(prefix(mid), out.pixelSize))
      lo = mid;
    else
      hi = mid - 1;
  }
  out.text = prefix(lo);
  return out;
}

int EstimateTextWidth(std::string_view text, int pixelSize, bool bold) {
  // Advance widths in 1/100 em of a typical sans-serif face.
  int units = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (Continuation(c)) continue;
    int w = 60;
    if (c == ' ') w = 32;
    else if (std::string_view("iljI.,:;'!|").find(char(c)) != std::string_view::npos) w = 28;
    else if (std::string_view("mwMW@").find(char(c)) != std::string_view::npos) w = 90;
    else if (c >= 'A' && c <= 'Z') w = 70;
    else if (c >= '0' && c <= '9') w = 62;
    else if (c >= 0x80) w = 80;  // a character beyond ASCII
    units += bold ? w + w / 12 : w;
  }
  // "Hi" at 20 pixels is 70 + 28 = 98 units, or 19.6, rounded up to 20.
  return int(std::ceil(float(units) * float(pixelSize) / 100.0f));
}

}  // namespace engine
