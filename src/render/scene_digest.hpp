// Whether the 3D scene would draw what it drew last time: a digest of everything the scene
// renderer reads, so a frame whose scene and UI both stand still (a paused game under its
// dialogue) need not be drawn again.
#pragma once

#include <cstdint>

namespace render {

// The cameras, lights and every live renderer's pose (by its transform's world stamp), material
// and shape; particles, trails and lines by their points. Not the game clock that the crowd's
// bounce, a net's ripple and a camera's punch follow: the caller compares that first.
uint64_t SceneDigest();

}  // namespace render
