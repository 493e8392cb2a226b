// Football kits: a shirt (colour, a second colour and a pattern, a number on the back),
// shorts and socks, drawn into one small texture that the shirt's material wears; and how far
// apart two kits look to players with the common forms of colour blindness.
//
// The kit texture is laid out for the capsule mesh: u runs round the body (0 at the wearer's
// right side, 0.25 the front, 0.75 the back), v from the bottom (0) to the top (1). The texture's
// first row (at the top, v = 1, under the wearer's neck) holds the shorts colour at pixel 0, the
// socks colour at pixel 1 and the plain shirt colour (for sleeves) at pixel 2, where the renderer reads them for meshes that wear part of the kit.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "engine/material.hpp"

namespace football {

enum class KitPattern { Plain, Stripes, Hoops, Halves, Sash };
// "plain", "stripes", "hoops", "halves", "sash" (as kits are written in data files).
const char* KitPatternName(KitPattern p);
std::optional<KitPattern> ParseKitPattern(const std::string& name);

struct KitDesign {
  engine::Color shirt{1, 1, 1, 1};
  engine::Color trim{1, 1, 1, 1};  // the pattern's second colour and the collar
  KitPattern pattern = KitPattern::Plain;
  engine::Color shorts{1, 1, 1, 1};
  engine::Color socks{1, 1, 1, 1};
  int number = 10;  // 0..99, on the back

  friend bool operator==(const KitDesign&, const KitDesign&) = default;
};

// A kit for a shirt colour when a data file gives only the colour: the second colour white on
// dark shirts and dark navy on light ones, shorts in the second colour, socks in the shirt's.
KitDesign DefaultKit(engine::Color shirt, KitPattern pattern, int number);

inline constexpr int kKitTextureWidth = 64;
inline constexpr int kKitTextureHeight = 64;
// The kit's texture, made once per distinct design and shared by every material that wears it.
std::shared_ptr<engine::Texture> KitTexture(const KitDesign& kit);
// A white material wearing the kit's texture.
engine::Material KitMaterial(const std::string& name, const KitDesign& kit);
// The kit a material wears (a texture KitTexture made), else nothing.
std::optional<KitDesign> KitOf(const engine::Material& material);

// ---- colour vision ----

enum class ColourVision { Normal, Protanopia, Deuteranopia, Tritanopia };
inline constexpr std::array<ColourVision, 4> kColourVisions{ColourVision::Normal, ColourVision::Protanopia,
                                                            ColourVision::Deuteranopia, ColourVision::Tritanopia};
const char* ColourVisionName(ColourVision v);
// The colour as seen with the given dichromacy, by the full-severity matrices of Machado,
// Oliveira and Fernandes (2009), applied to linear RGB.
engine::Color SimulateVision(engine::Color c, ColourVision v);
// CIE L* (0 black .. 100 white) of an sRGB colour.
float Lightness(engine::Color c);

// How different two shirts look with the given vision, in L* units: the mean, over the shirt's
// front and back, of the lightness difference point by point. It counts lightness and pattern
// (a white-striped shirt differs from a plain one of the same mean lightness), never hue.
float KitLightnessDistance(const KitDesign& a, const KitDesign& b, ColourVision v);
// The distance below which two kits count as too alike to play against each other.
inline constexpr float kKitMinDistance = 20;
// The smallest distance over the four visions.
float KitDistance(const KitDesign& a, const KitDesign& b);
// Every vision sees the two kits at least kKitMinDistance apart.
bool KitsTellApart(const KitDesign& a, const KitDesign& b);

}  // namespace football
