// String rasterising and atlas packing.
#include "render/text_atlas.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/log.hpp"

namespace render {
namespace {
constexpr int kPad = 2;       // pixels kept clear around each string (no bleeding under filtering)
}  // namespace

size_t TextKeyHash::operator()(const TextKey& k) const {
  size_t h = std::hash<std::string>()(k.text);
  const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mix(size_t(k.pixelSize));
  mix(size_t(k.bold) | size_t(k.italic) << 1);
  return h;
}

TextAtlas::~TextAtlas() {
  for (auto& [key, f] : fonts_)
    if (f.font) TTF_CloseFont(f.font);
  if (texture_) glDeleteTextures(1, &texture_);
  if (ttfOwned_) TTF_Quit();
}

bool TextAtlas::Open(const std::string& regularPath, const std::string& boldPath, std::string& error) {
  if (!TTF_WasInit()) {
    if (TTF_Init() != 0) {
      error = std::string("cannot start the font renderer: ") + TTF_GetError();
      return false;
    }
    ttfOwned_ = true;
  }
  regularPath_ = regularPath;
  boldPath_ = boldPath;
  // Fail now, not on the first string, when the font is missing.
  if (!Font(16, false)) {
    error = "cannot open font " + regularPath + ": " + TTF_GetError();
    return false;
  }
  if (!Font(16, true)) {
    engine::Log::Warning("Cannot open font " + boldPath + "; bold text uses the regular face");
    boldPath_ = regularPath;
  }
  // Left unfilled: a string's cell is written whole, its clear border included, before anything
  // samples it, and nothing samples outside the cells (filling it with zeros would cost every
  // start time on a software rasterizer).
  width_ = height_ = kStartSize;
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width_, height_, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  return true;
}

TTF_Font* TextAtlas::Font(int pixelSize, bool bold, bool italic) {
  pixelSize = std::clamp(pixelSize, 4, 512);
  // One open font a face and style, set to the size asked for: each open font holds its own
  // copy of the face's tables and a glyph cache (about 180 KiB), and the strings it renders
  // are the same pixels either way.
  OpenFont& open = fonts_[std::make_pair(bold, italic)];
  if (!open.font) {
    open.font = TTF_OpenFont((bold ? boldPath_ : regularPath_).c_str(), pixelSize);
    if (!open.font) return nullptr;
    open.size = pixelSize;
    TTF_SetFontHinting(open.font, TTF_HINTING_LIGHT);
    if (italic) TTF_SetFontStyle(open.font, TTF_STYLE_ITALIC);
  } else if (open.size != pixelSize) {
    if (TTF_SetFontSize(open.font, pixelSize) != 0) return nullptr;
    open.size = pixelSize;
  }
  return open.font;
}

bool TextAtlas::Rasterise(const TextKey& key, std::vector<uint8_t>& alpha, int& w, int& h) {
  TTF_Font* font = Font(key.pixelSize, key.bold, key.italic);
  if (!font) return false;
  const SDL_Color white{255, 255, 255, 255};
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, key.text.c_str(), white);
  if (!s) return false;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (!rgba) return false;
  // Strings wider or taller than the atlas are cut to fit it.
  w = std::min(rgba->w, kSize - 2 * kPad);
  h = std::min(rgba->h, kSize - 2 * kPad);
  alpha.resize(size_t(w) * size_t(h));
  SDL_LockSurface(rgba);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch);
    for (int x = 0; x < w; ++x) alpha[size_t(y) * size_t(w) + size_t(x)] = uint8_t(row[x] >> 24);
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return true;
}

int TextAtlas::MeasureWidth(const TextKey& key) {
  if (auto it = entries_.find(key); it != entries_.end()) return it->second.sprite.width;
  TTF_Font* font = Font(key.pixelSize, key.bold, key.italic);
  int w = 0, h = 0;
  if (!font || key.text.empty() || TTF_SizeUTF8(font, key.text.c_str(), &w, &h) != 0) return 0;
  return w;
}

FontMetrics TextAtlas::Metrics(int pixelSize, bool bold) {
  TTF_Font* font = Font(pixelSize, bold);
  if (!font) return {};
  return {TTF_FontAscent(font), TTF_FontHeight(font), TTF_FontLineSkip(font)};
}

bool TextAtlas::Place(Entry& e) {
  // Each string gets a cell with a clear border of kPad pixels, so filtering never reads a neighbour.
  const int w = e.sprite.width + 2 * kPad, h = e.sprite.height + 2 * kPad;
  e.x = e.y = -1;  // unplaced
  if (w > width_) return false;
  int x = shelfX_, y = shelfY_, shelfH = shelfH_;
  if (x + w > width_) {
    y += shelfH;
    x = 0;
    shelfH = 0;
  }
  if (y + h > height_) return false;
  shelfX_ = x + w;
  shelfY_ = y;
  shelfH_ = std::max(shelfH, h);
  e.x = x + kPad;
  e.y = y + kPad;
  const float aw = float(width_), ah = float(height_);
  e.sprite.uv0 = {float(e.x) / aw, float(e.y) / ah};
  e.sprite.uv1 = {float(e.x + e.sprite.width) / aw, float(e.y + e.sprite.height) / ah};
  return true;
}

void TextAtlas::Write(const Entry& e) {
  // The cell with its border, so whatever was there before is wiped.
  const int w = e.sprite.width + 2 * kPad, h = e.sprite.height + 2 * kPad;
  std::vector<uint8_t> cell(size_t(w) * size_t(h), 0);
  for (int y = 0; y < e.sprite.height; ++y)
    std::copy_n(e.alpha.data() + size_t(y) * size_t(e.sprite.width), e.sprite.width,
                cell.data() + size_t(y + kPad) * size_t(w) + kPad);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, e.x - kPad, e.y - kPad, w, h, GL_RED, GL_UNSIGNED_BYTE, cell.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void TextAtlas::Repack(std::optional<uint64_t> frame) {
  ++generation_;
  if (frame) std::erase_if(entries_, [f = *frame](const auto& kv) { return kv.second.lastFrame < f; });
  // Packed again in another order the strings may need more room than before: the atlas grows
  // until they fit, and only at its largest drops those that do not.
  for (;;) {
    shelfX_ = shelfY_ = shelfH_ = 0;
    bool all = true;
    for (auto& [key, e] : entries_) all = Place(e) && all;
    if (all || (width_ >= kSize && height_ >= kSize)) break;
    int widest = 0;
    for (const auto& [key, e] : entries_) widest = std::max(widest, e.sprite.width + 2 * kPad);
    Enlarge(widest > width_);
  }
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.x < 0) {
      it = entries_.erase(it);  // more strings in one frame than the atlas holds
    } else {
      Write(it->second);
      ++it;
    }
  }
}

bool TextAtlas::Enlarge(bool wider) {
  if (width_ >= kSize && height_ >= kSize) return false;
  // Taller unless a string needs the width, or the height is at its largest.
  if ((wider || height_ >= kSize) && width_ < kSize)
    width_ *= 2;
  else
    height_ *= 2;
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width_, height_, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  return true;
}

bool TextAtlas::Grow(bool wider) {
  if (!Enlarge(wider)) return false;
  Repack(std::nullopt);
  return true;
}

const TextSprite* TextAtlas::Get(const TextKey& key, uint64_t frame) {
  if (key.text.empty() || !texture_) return nullptr;
  if (auto it = entries_.find(key); it != entries_.end()) {
    it->second.lastFrame = frame;
    return &it->second.sprite;
  }
  if (failed_.count(key)) return nullptr;
  Entry e;
  if (!Rasterise(key, e.alpha, e.sprite.width, e.sprite.height)) {
    engine::Log::Warning(std::string("Cannot render text '") + key.text.substr(0, 40) + "': " + TTF_GetError());
    failed_[key] = true;
    return nullptr;
  }
  ++rasterised_;
  e.lastFrame = frame;
  if (!Place(e)) {
    Repack(frame);
    // Strings still drawn that fill most of the atlas would have it repacked again and again:
    // it grows instead, as it does while this one does not fit.
    while (height_ < kSize && shelfY_ + shelfH_ > height_ * 3 / 4) Grow(false);
    bool placed = Place(e);
    while (!placed && Grow(e.sprite.width + 2 * kPad > width_)) placed = Place(e);
    if (!placed) {
      engine::Log::Warning("Text atlas is full; '" + key.text.substr(0, 40) + "' is not drawn this frame");
      return nullptr;
    }
  }
  Write(e);
  auto [it, inserted] = entries_.emplace(key, std::move(e));
  (void)inserted;
  return &it->second.sprite;
}

}  // namespace render
