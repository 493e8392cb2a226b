/*
 * Looks through a frame's UI draw list for an opaque image that fills the screen, and condenses
 * the list into one number that can be compared between frames. OpaqueCover runs the Covers test
 * from the end of the list backwards, and UIDigest hashes the screen size and the items from a
 * given index on. Both only read the items.
 */
#include "render/ui_cover.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "render/digest.hpp"

namespace render {

namespace {

// Slightly below 1 so that rounding in a computed alpha doesn't matter: 0.999 × 255 is 254.7,
// which still rounds to 255.
constexpr float kOpaque = 0.999f;

bool Covers(const engine::UISystem::DrawItem& item, engine::Vec2 screen) {
  if (!item.graphic || !item.rect || item.graphic->kind() != engine::UIGraphic::Kind::Image) return false;
  const auto* image = static_cast<const engine::Image*>(item.graphic);
  // A texture may hold transparent pixels, which aren't inspected here, and rounded corners leave
  // gaps.
  if (image->texture || item.color.a < kOpaque || image->cornerRadius > 0) return false;
  if (image->fillMethod != engine::Image::FillMethod::None && image->fillAmount < 1) return false;
  // Unrotated: the corners make a box with axis-aligned sides.
  const auto c = item.rect->screenCorners();
  float minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
  for (const engine::Vec2& p : c) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // Each corner must lie on a vertical and a horizontal side of the bounding box. A square turned
  // by 45° has a corner at (5, 0) in a box from -5 to 5: on the right side but on neither
  // horizontal one, so it fails.
  for (const engine::Vec2& p : c) {
    const bool onX = std::abs(p.x - minX) < 0.01f || std::abs(p.x - maxX) < 0.01f;
    const bool onY = std::abs(p.y - minY) < 0.01f || std::abs(p.y - maxY) < 0.01f;
    if (!onX || !onY) return false;
  }
  return minX <= 0 && minY <= 0 && maxX >= screen.x && maxY >= screen.y;
}

}  // namespace

size_t OpaqueCover(const std::vector<engine::UISystem::DrawItem>& items, engine::Vec2 screen) {
  // The test runs before the decrement, so an empty list skips the loop and index 0 is still
  // visited.
  for (size_t i = items.size(); i-- > 0;)
    if (Covers(items[i], screen)) return i;
  return items.size();
}

// A property left out here can change without changing the digest. With `first` at or past the
// end, only the screen size counts.
uint64_t UIDigest(const std::vector<engine::UISystem::DrawItem>& items, size_t first, engine::Vec2 screen) {
  Digest d;
  d.Add(screen.x);
  d.Add(screen.y);
  for (size_t i = first; i < items.size(); ++i) {
    const engine::UISystem::DrawItem& item = items[i];
    d.Add(item.graphic);
    d.Add(item.color);
    d.Add(item.depth);
    if (item.rect) d.Add(item.rect->screenCorners());
    if (!item.graphic) continue;
    switch (item.graphic->kind()) {
      case engine::UIGraphic::Kind::Image: {
        const auto& g = static_cast<const engine::Image&>(*item.graphic);
        d.Add(g.texture.get());
        // The pointer stays the same when a texture's pixels are replaced, so the version has to
        // tell them apart.
        if (g.texture) d.Add(g.texture->version);
        d.Add(g.fillMethod);
        d.Add(g.fillAmount);
        d.Add(g.fillOrigin);
        d.Add(g.fillClockwise);
        d.Add(g.cornerRadius);
        d.Add(g.preserveAspect);
        break;
      }
      case engine::UIGraphic::Kind::RawImage: {
        const auto& g = static_cast<const engine::RawImage&>(*item.graphic);
        d.Add(g.texture.get());
        if (g.texture) d.Add(g.texture->version);
        d.Add(g.uvRect);
        d.Add(g.preserveAspect);
        break;
      }
      case engine::UIGraphic::Kind::Text: {
        const auto& g = static_cast<const engine::Text&>(*item.graphic);
        d.Add(std::string_view(g.text));
        d.Add(g.fontSize);
        d.Add(g.alignment);
        d.Add(g.bold);
        d.Add(g.richText);
        d.Add(g.wrap);
        d.Add(g.bestFit);
        d.Add(g.ellipsis);
        d.Add(g.balanced);
        d.Add(g.lineSpacing);
        break;
      }
    }
  }
  return d.value();
}

}  // namespace render
