// How the scene's depth buffer goes from one frame to the next.
//
// `Cleared`: every camera clears the depth to 1 and tests less-or-equal over the whole range,
// in a 24-bit buffer. A GPU clears for free and its depth compression relies on clears.
//
// `Kept`: for a software rasterizer, which clears a buffer by writing all of its memory. The
// buffer holds floats and is kept between frames rather than cleared: frames take turns with
// two parts of the depth range, each drawing nearer than anything the frame before left, and
// the sky writes the boundary between them wherever nothing else was drawn.
// - A frame on the far side maps the near plane to 1 and the far plane to kBoundary and passes
//   fragments that are greater or equal; the frames between map near to 0 and far to the
//   boundary and pass those less or equal.
// - Float depth is as fine near the small boundary, relative to its size, as near 1, so either
//   side resolves depth as finely as 24 bits over [0, 1] would.
// - The boundary passes the test on either side: it is what a clear writes.
//
// The scheme is picked from the rasterizer unless forced: by the backend's description or by
// the environment ("PASSCHAIN_DEPTH" = "kept" or "cleared"), the description winning.
#pragma once

#include <epoxy/gl.h>

#include <optional>
#include <string_view>

#include "render/depth_mode.hpp"

namespace render {

class DepthScheme {
 public:
  static constexpr double kBoundary = 1.0 / 256;
  static constexpr const char* kEnvironment = "PASSCHAIN_DEPTH";

  // "kept" or "cleared"; nothing for anything else.
  static std::optional<DepthMode> Parse(std::string_view name);
  // The scheme PASSCHAIN_DEPTH asks for; nothing when it is unset (a value it does not know
  // is logged once as a warning and ignored).
  static std::optional<DepthMode> FromEnvironment();

  void SetMode(DepthMode mode) {
    mode_ = mode;
    known_ = false;
  }
  DepthMode mode() const { return mode_; }
  bool kept() const { return mode_ == DepthMode::Kept; }

  // The depth buffer's format for the framebuffer drawn on: floats where frames keep the depth,
  // which keeps the precision of 24 bits over the whole range in each part.
  GLenum Format() const { return kept() ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT24; }
  // The buffer was replaced (or written by someone else): the next frame clears it.
  void Forget() { known_ = false; }

  // A frame without a camera: clears colour and depth (to the boundary where frames keep it,
  // which either side passes) with the clear colour set.
  void ClearFrameWithoutCamera();
  // A frame with cameras: takes the next side and its part of the range.
  void BeginFrame();
  // Before a camera draws: clears the depth, unless it is the frame's first camera and the
  // buffer holds the last frame's depth.
  void BeginCamera(bool first) const;
  // The depth comparison of the current frame's side.
  GLenum Function() const { return farSide_ ? GL_GEQUAL : GL_LEQUAL; }
  // Whether the sky writes depth: where frames keep it, it leaves the boundary where it shows.
  GLboolean SkyWritesDepth() const { return kept() ? GL_TRUE : GL_FALSE; }
  // Sets a polygon offset of `amount` (factor and units) toward the camera, which on the far
  // side is up. The slope and a float depth's unit both scale with the side's part of the
  // range, so the offset stays the same share of it.
  void OffsetTowardCamera(float amount) const;
  // After the frame's cameras: the first camera's sky wrote the boundary wherever its view left
  // the depth as it was. Puts back the whole range and a clear depth of 1 for other drawing.
  void EndFrame();

  bool farSide() const { return farSide_; }

 private:
  DepthMode mode_ = DepthMode::Cleared;
  bool known_ = false;    // every depth value is the last frame's, on its side or the boundary
  bool farSide_ = false;  // the current frame's side
};

}  // namespace render
