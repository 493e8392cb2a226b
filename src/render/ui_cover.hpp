// What a frame's UI hides and whether its picture changed, from the UI's draw list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/ui.hpp"

namespace render {

// The index of the last (topmost) item that hides the whole screen beneath it: a flat-coloured,
// fully opaque, unrotated, uncut rectangle over every pixel. Nothing drawn before it (the 3D
// scene and the UI below) shows. `items.size()` when there is none.
size_t OpaqueCover(const std::vector<engine::UISystem::DrawItem>& items, engine::Vec2 screen);

// A digest of everything that decides the UI's pixels from `first` on: each item's graphic, its
// corners, colour and what it shows (texture and its version, text and its style, fill). Two
// frames with the same digest draw the same UI.
uint64_t UIDigest(const std::vector<engine::UISystem::DrawItem>& items, size_t first, engine::Vec2 screen);

}  // namespace render
