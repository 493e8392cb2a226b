// PNG writing.
#include "render/screenshot.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>

namespace render {

// Wraps the caller's pixels in an SDL surface without copying them, then has SDL_image encode that
// surface to the path.
bool SavePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string& error) {
  // Widened to size_t before multiplying, so large sizes don't overflow int; 2 x 2 needs 16 bytes,
  // and extra bytes are ignored.
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) {
    error = "cannot write " + path + ": no picture";
    return false;
  }
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A failure here isn't reported through `ec`; the save below then fails and gives the reason.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), width, height, 32,
                                                      width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    error = "cannot write " + path + ": " + SDL_GetError();
    return false;
  }
  const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  if (!ok) error = "cannot write " + path + ": " + IMG_GetError();
  return ok;
}

}  // namespace render
