// Decoded pictures: RGBA8 pixels in memory, from image files, downloaded bytes or code.
// Renderers upload `pixels` and re-upload whenever `version` changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/math.hpp"

namespace engine {

class Texture {
 public:
  std::string name;
  int width = 0;                // pixels
  int height = 0;               // pixels
  std::vector<uint8_t> pixels;  // width * height * 4 bytes: R, G, B, A; rows from the top down
  uint64_t version = 1;         // bumped by every change of the pixels (MarkChanged)

  // Decodes an image file (PNG, JPEG, ...); nothing, with a warning naming the file, on failure.
  static std::shared_ptr<Texture> Load(const std::string& filePath);
  // Decodes image bytes held in memory (a downloaded file); nothing, with a warning, on failure.
  static std::shared_ptr<Texture> LoadFromMemory(std::span<const uint8_t> bytes, const std::string& name = {});
  // Decodes image bytes like LoadFromMemory but writes no log line: nothing, with *why, on
  // failure. Safe on any thread once PrepareDecoding has run on the main thread.
  static std::shared_ptr<Texture> Decode(std::span<const uint8_t> bytes, const std::string& name,
                                         std::string* why = nullptr);
  // Loads the PNG and JPEG decoders now, so that decoding on other threads never races to load them.
  static void PrepareDecoding();
  // Runs work (a Decode, say) on a detached thread of its own: an SDL thread, so that what SDL
  // keeps per thread (its error text) is freed when the work ends. Where no thread can be made
  // the work runs here and now. Calls PrepareDecoding first.
  static void DecodeOnWorker(std::function<void()> work);
  // A texture over the given RGBA8 pixels; nothing (warning) when the size does not match w × h × 4.
  static std::shared_ptr<Texture> FromPixels(int w, int h, std::vector<uint8_t> rgba, const std::string& name = {});
  // A w × h texture of one colour.
  static std::shared_ptr<Texture> Solid(Color color, int w = 1, int h = 1, const std::string& name = {});

  // Colour at pixel (x, y), y counted from the top; transparent black outside the texture.
  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color color);  // ignored outside; call MarkChanged when done
  void MarkChanged() { ++version; }

  // Largest width or height accepted from outside data, in pixels.
  static constexpr int kMaxSide = 16384;
};

}  // namespace engine
