// Image decoding through SDL2_image; works without a window or video device.
#include "engine/texture.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>

#include "engine/log.hpp"

namespace engine {
namespace {

// Builds shared RGBA8 textures from image files, encoded bytes, raw pixels or one colour. Load and
// Decode both end in FromSurface, which takes ownership of the decoded surface, checks its size,
// converts it and copies its rows out. LoadFromMemory is Decode plus the log line, while Solid
// fills a buffer and hands it to FromPixels for the size check. Failures come back as a null
// pointer. DecodeOnWorker loads the decoders before it starts the thread, so the work finds them
// ready.
uint8_t ToByte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Copies a decoded surface into a texture, converting to RGBA8; frees the surface. Nothing, with
// *why, for a size out of range or a failed conversion.
std::shared_ptr<Texture> FromSurface(SDL_Surface* decoded, const std::string& name, std::string* why) {
  if (decoded->w <= 0 || decoded->h <= 0 || decoded->w > Texture::kMaxSide || decoded->h > Texture::kMaxSide) {
    if (why)
      *why = "Image " + name + " has an unsupported size " + std::to_string(decoded->w) + "x" +
             std::to_string(decoded->h);
    SDL_FreeSurface(decoded);
    return nullptr;
  }
  // RGBA32 names the byte order R, G, B, A in memory on either endianness, which is the layout
  // that pixels promises.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(decoded);
  if (!rgba) {
    if (why) *why = "Cannot convert image " + name + ": " + SDL_GetError();
    return nullptr;
  }
  auto tex = std::make_shared<Texture>();
  tex->name = name;
  tex->width = rgba->w;
  tex->height = rgba->h;
  tex->pixels.resize(size_t(rgba->w) * size_t(rgba->h) * 4);
  SDL_LockSurface(rgba);
  const auto* src = static_cast<const uint8_t*>(rgba->pixels);
  const size_t row = size_t(rgba->w) * 4;
  // Copied row by row because a surface's pitch may be larger than width * 4; the texture holds no
  // padding between rows.
  for (int y = 0; y < rgba->h; ++y) std::memcpy(tex->pixels.data() + row * size_t(y), src + size_t(rgba->pitch) * size_t(y), row);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return tex;
}

}  // namespace

std::shared_ptr<Texture> Texture::Load(const std::string& filePath) {
  SDL_Surface* s = IMG_Load(filePath.c_str());
  if (!s) {
    Log::Warning("Cannot load image " + filePath + ": " + IMG_GetError());
    return nullptr;
  }
  std::string why;
  auto tex = FromSurface(s, filePath, &why);
  if (!tex) Log::Warning(why);
  return tex;
}

std::shared_ptr<Texture> Texture::LoadFromMemory(std::span<const uint8_t> bytes, const std::string& name) {
  std::string why;
  auto tex = Decode(bytes, name, &why);
  if (!tex) Log::Warning(why);
  return tex;
}

std::shared_ptr<Texture> Texture::Decode(std::span<const uint8_t> bytes, const std::string& name, std::string* why) {
  const std::string label = name.empty() ? std::string("(in memory)") : name;
  if (bytes.empty()) {
    if (why) *why = "Cannot decode image " + label + ": no data";
    return nullptr;
  }
  // SDL takes the length as an int, hence the cap. The stream reads the caller's bytes in place,
  // so they must stay alive until the decode returns.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(std::min<size_t>(bytes.size(), size_t(INT32_MAX))));
  // The 1 hands the stream to IMG_Load_RW, which closes it on success and on failure alike.
  SDL_Surface* s = rw ? IMG_Load_RW(rw, 1) : nullptr;
  if (!s) {
    if (why) *why = "Cannot decode image " + label + ": " + IMG_GetError();
    return nullptr;
  }
  return FromSurface(s, label, why);
}

void Texture::DecodeOnWorker(std::function<void()> work) {
  PrepareDecoding();
  // On the heap because the thread outlives this call; whichever side runs the job also deletes
  // it.
  auto* job = new std::function<void()>(std::move(work));
  SDL_Thread* thread = SDL_CreateThread(
      [](void* data) {
        std::unique_ptr<std::function<void()>> own(static_cast<std::function<void()>*>(data));
        (*own)();
        return 0;
      },
      "passchain-decode", job);
  if (!thread) {
    // The thread function never started, so the job still belongs to this call.
    std::unique_ptr<std::function<void()>> own(job);
    (*own)();
    return;
  }
  SDL_DetachThread(thread);
}

void Texture::PrepareDecoding() {
  // A function-local static is initialised once even when several threads arrive together; later
  // calls do nothing.
  static const bool ready = [] {
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    return true;
  }();
  (void)ready;
}

std::shared_ptr<Texture> Texture::FromPixels(int w, int h, std::vector<uint8_t> rgba, const std::string& name) {
  // The product is taken in size_t; a 10 x 10 texture needs exactly 400 bytes.
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || rgba.size() != size_t(w) * size_t(h) * 4) {
    Log::Warning("Texture " + name + ": " + std::to_string(rgba.size()) + " bytes do not make " +
                 std::to_string(w) + "x" + std::to_string(h) + " RGBA pixels");
    return nullptr;
  }
  auto tex = std::make_shared<Texture>();
  tex->name = name;
  tex->width = w;
  tex->height = h;
  tex->pixels = std::move(rgba);
  return tex;
}

std::shared_ptr<Texture> Texture::Solid(Color color, int w, int h, const std::string& name) {
  // Clamped rather than refused, so a size of 0 gives one pixel and FromPixels accepts the result.
  w = std::clamp(w, 1, kMaxSide);
  h = std::clamp(h, 1, kMaxSide);
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  // ToByte rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
  const uint8_t c[4] = {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
  for (size_t i = 0; i < px.size(); i += 4) std::memcpy(px.data() + i, c, 4);
  return FromPixels(w, h, std::move(px), name);
}

Color Texture::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return Color{0, 0, 0, 0};
  // With width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
  const uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
  return Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture::SetPixel(int x, int y, Color color) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
  p[0] = ToByte(color.r);
  p[1] = ToByte(color.g);
  p[2] = ToByte(color.b);
  p[3] = ToByte(color.a);
}

}  // namespace engine
