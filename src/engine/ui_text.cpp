// UI graphics and rich text: the markup of a text run (colour and bold tags).
#include <string>
#include <vector>

#include "engine/scene_object.hpp"
#include "engine/ui.hpp"

namespace engine {

UIRect* UIGraphic::rectTransform() const { return GetComponent<UIRect>(); }

std::vector<TextRun> ParseRichText(const std::string& text, Color baseColor, bool baseBold) {
  std::vector<TextRun> runs;
  std::vector<Color> colors{baseColor};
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
    cur += text[i++];
  }
  flush();
  return runs;
}

}  // namespace engine
