// PNG files of rendered frames, written with SDL2_image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

// Writes width × height RGBA8 pixels (rows from the top down) as a PNG, creating the folder
// if needed; false with `error` set (the path and the reason) on failure.
bool SavePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string& error);

}  // namespace render
