// Rendered strings packed into one alpha texture. Each distinct one-line string at a pixel size
// and style is rasterised once with SDL2_ttf in white and drawn tinted by its colour, so a
// string costs a texture upload only the first time it appears. The texture starts small
// (kStartSize a side) and grows, up to kSize a side, when the strings of one frame do not fit it
// or fill most of it: wider for a string wider than it, else taller. When it is full, the
// strings not drawn in the current frame are dropped and the rest repacked.
#pragma once

#include <SDL_ttf.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/math.hpp"

namespace render {

struct TextKey {
  std::string text;    // one line
  int pixelSize = 16;  // font size in screen pixels
  bool bold = false;
  bool italic = false;
  bool operator==(const TextKey&) const = default;
};

// Vertical metrics of a font at a pixel size.
struct FontMetrics {
  int ascent = 0;    // pixels above the baseline
  int height = 0;    // ascent + descent
  int lineSkip = 0;  // recommended distance between baselines
};

struct TextKeyHash {
  size_t operator()(const TextKey& k) const;
};

// Where a string sits in the atlas; uv0 is its top-left corner, uv1 its bottom-right.
struct TextSprite {
  engine::Vec2 uv0{0, 0}, uv1{0, 0};
  int width = 0, height = 0;  // pixels
};

class TextAtlas {
 public:
  static constexpr int kStartSize = 512;  // atlas width and height when it opens, pixels
  static constexpr int kSize = 2048;       // largest atlas width and height, pixels

  TextAtlas() = default;
  ~TextAtlas();
  TextAtlas(const TextAtlas&) = delete;
  TextAtlas& operator=(const TextAtlas&) = delete;

  // Opens the regular and bold fonts and creates the atlas texture; false with `error` set.
  bool Open(const std::string& regularPath, const std::string& boldPath, std::string& error);
  // The sprite for `key`, rasterising it on first use; nullptr for empty text or a failure
  // (logged once per string).
  const TextSprite* Get(const TextKey& key, uint64_t frame);
  // Width in pixels of a one-line string, without rasterising it.
  int MeasureWidth(const TextKey& key);
  FontMetrics Metrics(int pixelSize, bool bold);
  GLuint texture() const { return texture_; }
  int width() const { return width_; }  // the texture's size now, pixels
  int height() const { return height_; }
  size_t size() const { return entries_.size(); }
  uint64_t rasterised() const { return rasterised_; }  // strings rendered so far
  // Changes whenever strings move (a repack); sprites fetched before a change are stale.
  uint64_t generation() const { return generation_; }

 private:
  struct Entry {
    TextSprite sprite;
    int x = -1, y = -1;  // top left of the string in the atlas; -1: not placed
    std::vector<uint8_t> alpha;  // kept to repack without rasterising again
    uint64_t lastFrame = 0;
  };
  TTF_Font* Font(int pixelSize, bool bold, bool italic = false);
  bool Rasterise(const TextKey& key, std::vector<uint8_t>& alpha, int& w, int& h);
  bool Place(Entry& e);
  // Places every string again from the top left; with `frame` set, drops those not drawn in it.
  void Repack(std::optional<uint64_t> frame);
  // Doubles the width (`wider`, or when the height is at kSize) or else the height, into a new,
  // unfilled texture; false when both are at kSize. Grow repacks every string into it too.
  bool Enlarge(bool wider);
  bool Grow(bool wider);
  void Write(const Entry& e);

  std::string regularPath_, boldPath_;
  struct OpenFont {
    TTF_Font* font = nullptr;
    int size = 0;  // pixels, as last set
  };
  std::map<std::pair<bool, bool>, OpenFont> fonts_;  // by (bold, italic)
  std::unordered_map<TextKey, Entry, TextKeyHash> entries_;
  std::unordered_map<TextKey, bool, TextKeyHash> failed_;
  GLuint texture_ = 0;
  int width_ = kStartSize, height_ = kStartSize;
  int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
  uint64_t rasterised_ = 0;
  uint64_t generation_ = 0;
  bool ttfOwned_ = false;
};

}  // namespace render
