// Surface description of a mesh: colour, optional texture, glow and lighting mode.
// The renderer multiplies the texture (when present) by `color`.
#pragma once

#include <memory>
#include <string>

#include "engine/math.hpp"
#include "engine/texture.hpp"

namespace engine {

struct Material {
  std::string name;
  Color color{1, 1, 1, 1};           // base colour; alpha below 1 draws the surface blended
  std::shared_ptr<Texture> texture;  // optional; multiplied by color
  Vec2 tiling{1, 1};                 // texture repeats across the surface
  float emission = 0;                // 0 none .. 1 glows in its own colour
  bool unlit = false;                // ignore lights: drawn in its flat colour
};

}  // namespace engine
