// GPU copies of engine textures, keyed by texture identity. A texture is uploaded the first
// time it is drawn and again only when its `version` changes (video frames); entries whose
// texture no longer exists are dropped by Sweep.
#pragma once

#include <epoxy/gl.h>

#include <memory>
#include <unordered_map>

#include "engine/texture.hpp"

namespace render {

class TextureCache {
 public:
  TextureCache() = default;
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The GL texture for `texture`, uploading or refreshing it as needed; 0 for an empty texture.
  GLuint Get(const std::shared_ptr<engine::Texture>& texture);
  // Forgets textures that have been destroyed; cheap, call once per frame.
  void Sweep();
  size_t size() const { return entries_.size(); }
  uint64_t uploads() const { return uploads_; }  // full or partial uploads so far

 private:
  struct Entry {
    std::weak_ptr<engine::Texture> source;
    GLuint id = 0;
    uint64_t version = 0;
    int width = 0, height = 0;
    int refreshes = 0;  // version changes seen; changing textures get no mipmaps
  };
  void Upload(Entry& e, const engine::Texture& t, bool fresh);

  std::unordered_map<const engine::Texture*, Entry> entries_;
  uint64_t uploads_ = 0;
  int sweepCountdown_ = 0;
};

}  // namespace render
