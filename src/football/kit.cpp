// Kit textures drawn in code, and the colour-vision model that keeps kits apart.
#include "football/kit.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <vector>

namespace football {
namespace {

using engine::Color;
constexpr float kPi = std::numbers::pi_v<float>;

const Color kNavy = Color::FromHex(0x1E272E);
const Color kWhite = Color::FromHex(0xF5F6FA);

// Digits 3 × 5, rows from the top, bit 2 the left column.
constexpr uint8_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7},
                                    {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2},
                                    {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// The number's colour: whichever of white and navy stands out more on the shirt.
Color NumberColour(const KitDesign& k) { return Lightness(k.shirt) < 58 ? kWhite : kNavy; }

// Is texel (x, y) of the back number lit? x round the body, y up.
bool NumberAt(int number, int x, int y) {
  number = std::clamp(number, 0, 99);
  constexpr int kScaleX = 2, kScaleY = 2, kDigitW = 3 * kScaleX, kGap = 2, kTop = 44;
  const int digits = number >= 10 ? 2 : 1;
  const int width = digits * kDigitW + (digits - 1) * kGap;
  const int left = kKitTextureWidth * 3 / 4 - width / 2;  // centred on the back
  const int row = (kTop - y) / kScaleY;
  if (y > kTop || row >= 5 || x < left || x >= left + width) return false;
  const int cx = x - left;
  const int d = cx / (kDigitW + kGap), col = (cx % (kDigitW + kGap)) / kScaleX;
  if (col >= 3) return false;
  const int digit = digits == 2 ? (d == 0 ? number / 10 : number % 10) : number;
  return (kDigits[digit][row] >> (2 - col)) & 1;
}

// Which of the shirt's colours is at (u, v) of the capsule, before the number: 0 the shirt, 1 the trim.
int ShirtAt(const KitDesign& k, float u, float v) {
  const float a = u * 2 * kPi;
  const float side = std::cos(a);  // +1 the wearer's right, -1 the left
  if (v > 0.93f) return 1;         // the collar
  switch (k.pattern) {
    case KitPattern::Plain:
      return 0;
    case KitPattern::Stripes:
      return int(std::floor(u * 14)) % 2;
    case KitPattern::Hoops:
      return int(std::floor(v * 9)) % 2;
    case KitPattern::Halves:
      return side > 0 ? 0 : 1;
    case KitPattern::Sash: {
      // From the right shoulder to the left hip, front and back alike.
      const float across = side, up = v * 2 - 1;
      return std::abs(across - up) < 0.38f ? 1 : 0;
    }
  }
  return 0;
}

// Texel (x, y) of the shirt: 0 the shirt colour, 1 the trim, 2 the number.
int KitTexel(const KitDesign& k, int x, int y) {
  if (NumberAt(k.number, x, y)) return 2;
  return ShirtAt(k, (float(x) + 0.5f) / kKitTextureWidth, (float(y) + 0.5f) / kKitTextureHeight);
}

std::array<Color, 3> Palette(const KitDesign& k) { return {k.shirt, k.trim, NumberColour(k)}; }

float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float Gamma(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

struct Registry {
  std::mutex mutex;
  std::vector<std::pair<KitDesign, std::shared_ptr<engine::Texture>>> kits;
};
Registry& Kits() {
  static Registry r;
  return r;
}

uint8_t Byte(float c) { return uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255)); }

}  // namespace

const char* KitPatternName(KitPattern p) {
  switch (p) {
    case KitPattern::Plain: return "plain";
    case KitPattern::Stripes: return "stripes";
    case KitPattern::Hoops: return "hoops";
    case KitPattern::Halves: return "halves";
    case KitPattern::Sash: return "sash";
  }
  return "plain";
}

std::optional<KitPattern> ParseKitPattern(const std::string& name) {
  for (KitPattern p : {KitPattern::Plain, KitPattern::Stripes, KitPattern::Hoops, KitPattern::Halves, KitPattern::Sash})
    if (name == KitPatternName(p)) return p;
  return std::nullopt;
}

KitDesign DefaultKit(Color shirt, KitPattern pattern, int number) {
  KitDesign k;
  k.shirt = shirt;
  k.trim = Lightness(shirt) < 58 ? kWhite : kNavy;
  k.pattern = pattern;
  k.shorts = k.trim;
  k.socks = shirt;
  k.number = std::clamp(number, 0, 99);
  return k;
}

std::shared_ptr<engine::Texture> KitTexture(const KitDesign& kit) {
  Registry& r = Kits();
  std::lock_guard lock(r.mutex);
  for (const auto& [design, tex] : r.kits)
    if (design == kit) return tex;
  constexpr int W = kKitTextureWidth, H = kKitTextureHeight;
  std::vector<uint8_t> px(size_t(W * H * 4));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Texture rows run from the top (v = 1) down; texel rows here from the bottom up.
      Color c = Palette(kit)[size_t(KitTexel(kit, x, H - 1 - y))];
      if (y == 0) c = x == 1 ? kit.socks : x == 2 ? kit.shirt : kit.shorts;
      uint8_t* p = &px[size_t((y * W + x) * 4)];
      p[0] = Byte(c.r);
      p[1] = Byte(c.g);
      p[2] = Byte(c.b);
      p[3] = 255;
    }
  auto tex = engine::Texture::FromPixels(W, H, std::move(px), std::string("Kit ") + KitPatternName(kit.pattern));
  // A handful of kits per run: the list stays small, and each texture lives as long as the run.
  r.kits.emplace_back(kit, tex);
  return tex;
}

engine::Material KitMaterial(const std::string& name, const KitDesign& kit) {
  engine::Material m;
  m.name = name;
  m.color = Color{1, 1, 1, 1};
  m.texture = KitTexture(kit);
  return m;
}

std::optional<KitDesign> KitOf(const engine::Material& material) {
  if (!material.texture) return std::nullopt;
  Registry& r = Kits();
  std::lock_guard lock(r.mutex);
  for (const auto& [design, tex] : r.kits)
    if (tex == material.texture) return design;
  return std::nullopt;
}

const char* ColourVisionName(ColourVision v) {
  switch (v) {
    case ColourVision::Normal: return "normal";
    case ColourVision::Protanopia: return "protanopia";
    case ColourVision::Deuteranopia: return "deuteranopia";
    case ColourVision::Tritanopia: return "tritanopia";
  }
  return "normal";
}

Color SimulateVision(Color c, ColourVision v) {
  // Machado, Oliveira & Fernandes, "A Physiologically-based Model for Simulation of Color Vision
  // Deficiency" (2009), severity 1.0, on linear RGB.
  static constexpr float kProtan[9] = {0.152286f, 1.052583f, -0.204868f, 0.114503f, 0.786281f,
                                       0.099216f, -0.003882f, -0.048116f, 1.051998f};
  static constexpr float kDeutan[9] = {0.367322f, 0.860646f, -0.227968f, 0.280085f, 0.672501f,
                                       0.047413f, -0.011820f, 0.042940f, 0.968881f};
  static constexpr float kTritan[9] = {1.255528f, -0.076749f, -0.178779f, -0.078411f, 0.930809f,
                                       0.147602f, 0.004733f, 0.691367f, 0.303900f};
  const float* m = v == ColourVision::Protanopia     ? kProtan
                   : v == ColourVision::Deuteranopia ? kDeutan
                   : v == ColourVision::Tritanopia   ? kTritan
                                                     : nullptr;
  if (!m) return c;
  const float r = Linear(c.r), g = Linear(c.g), b = Linear(c.b);
  return Color{Gamma(m[0] * r + m[1] * g + m[2] * b), Gamma(m[3] * r + m[4] * g + m[5] * b),
               Gamma(m[6] * r + m[7] * g + m[8] * b), c.a};
}

float Lightness(Color c) {
  const float y = 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b);
  const float f = y > 216.0f / 24389 ? std::cbrt(y) : (24389.0f / 27 * y + 16) / 116;
  return 116 * f - 16;
}

float KitLightnessDistance(const KitDesign& a, const KitDesign& b, ColourVision v) {
  // Every other texel of the texture (the number included), skipping the hem row.
  std::array<float, 3> la{}, lb{};
  const auto pa = Palette(a), pb = Palette(b);
  for (size_t i = 0; i < 3; ++i) {
    la[i] = Lightness(SimulateVision(pa[i], v));
    lb[i] = Lightness(SimulateVision(pb[i], v));
  }
  constexpr int kStep = 2;
  float sum = 0;
  int n = 0;
  for (int y = kStep / 2; y < kKitTextureHeight; y += kStep)
    for (int x = 0; x < kKitTextureWidth; x += kStep) {
      sum += std::abs(la[size_t(KitTexel(a, x, y))] - lb[size_t(KitTexel(b, x, y))]);
      ++n;
    }
  return n ? sum / float(n) : 0;
}

float KitDistance(const KitDesign& a, const KitDesign& b) {
  float least = 1e9f;
  for (ColourVision v : kColourVisions) least = std::min(least, KitLightnessDistance(a, b, v));
  return least;
}

bool KitsTellApart(const KitDesign& a, const KitDesign& b) { return KitDistance(a, b) >= kKitMinDistance; }

}  // namespace football
