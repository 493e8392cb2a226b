// Texture uploads.
#include "render/texture_cache.hpp"

#include <vector>

namespace render {

TextureCache::~TextureCache() {
  for (auto& [key, e] : entries_) glDeleteTextures(1, &e.id);
}

GLuint TextureCache::Get(const std::shared_ptr<engine::Texture>& texture) {
  if (!texture || texture->width <= 0 || texture->height <= 0 ||
      texture->pixels.size() < size_t(texture->width) * size_t(texture->height) * 4)
    return 0;
  auto it = entries_.find(texture.get());
  if (it != entries_.end() && it->second.source.lock() != texture) {
    // The address was reused by a new texture.
    glDeleteTextures(1, &it->second.id);
    entries_.erase(it);
    it = entries_.end();
  }
  if (it == entries_.end()) {
    Entry e;
    e.source = texture;
    glGenTextures(1, &e.id);
    Upload(e, *texture, true);
    return entries_.emplace(texture.get(), e).first->second.id;
  }
  Entry& e = it->second;
  if (e.version != texture->version) {
    ++e.refreshes;
    Upload(e, *texture, e.width != texture->width || e.height != texture->height);
  }
  return e.id;
}

void TextureCache::Upload(Entry& e, const engine::Texture& t, bool fresh) {
  glBindTexture(GL_TEXTURE_2D, e.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Engine rows run top-down; GL's first row is the bottom one, so sampling flips v (the
  // renderers use v = 0 at the top of the picture).
  const bool mips = e.refreshes == 0;
  if (fresh) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels.data());
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels.data());
  }
  if (mips) {
    glGenerateMipmap(GL_TEXTURE_2D);
  } else {
    // A texture that keeps changing (video) is drawn from its top level only.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  e.version = t.version;
  e.width = t.width;
  e.height = t.height;
  ++uploads_;
}

void TextureCache::Sweep() {
  if (--sweepCountdown_ > 0) return;
  sweepCountdown_ = 60;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.source.expired()) {
      glDeleteTextures(1, &it->second.id);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace render
