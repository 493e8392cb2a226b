// PNG files of rendered frames, written with SDL2_image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

// Writes width × height RGBA8 pixels (rows from the top down) as a PNG into an existing folder;
// false with `error` set (the path and the reason) on failure: a missing folder, a full disk, a
// write error. A regular file is replaced whole or not at all (the picture goes to a new file
// beside it first); anything else at the path (a device, a pipe) is written in place.
bool SavePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string& error);

// How many SavePng calls have failed in this process, so that a run can tell whether every
// picture it was asked for was written.
int FailedPngWrites();

}  // namespace render
