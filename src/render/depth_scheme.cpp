// The depth buffer's scheme: the GL state of each of its steps.
#include "render/depth_scheme.hpp"

#include <cstdlib>
#include <string>

#include "engine/log.hpp"

namespace render {

// The match is exact and case-sensitive, so "Kept" gives nothing and FromEnvironment then warns
// about it.
std::optional<DepthMode> DepthScheme::Parse(std::string_view name) {
  if (name == "kept") return DepthMode::Kept;
  if (name == "cleared") return DepthMode::Cleared;
  return std::nullopt;
}

std::optional<DepthMode> DepthScheme::FromEnvironment() {
  const char* value = std::getenv(kEnvironment);
  // A variable that is set but empty counts as unset and draws no warning.
  if (!value || !*value) return std::nullopt;
  const std::optional<DepthMode> mode = Parse(value);
  if (!mode) {
    static bool said = false;
    if (!said)
      engine::Log::Warning(std::string(kEnvironment) + " is \"" + std::string(value).substr(0, 40) +
                           "\", neither \"kept\" nor \"cleared\": the rasterizer picks the depth scheme");
    said = true;
  }
  return mode;
}

void DepthScheme::ClearFrameWithoutCamera() {
  glClearDepth(kept() ? kBoundary : 1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearDepth(1.0);
  // Where frames keep the depth, the next frame may build on this clear: its first camera skips
  // its own.
  known_ = kept();
}

void DepthScheme::BeginFrame() {
  glClearDepth(kept() ? kBoundary : 1.0);
  // Starting from false, kept frames run far, near, far and so on; in `Cleared` mode this falls
  // back to the near side.
  farSide_ = kept() && !farSide_;
  glDepthRange(farSide_ ? 1.0 : 0.0, kept() ? kBoundary : 1.0);
}

void DepthScheme::BeginCamera(bool first) const {
  // glClear leaves the depth alone while its mask is off, so the mask goes on before the clear.
  glDepthMask(GL_TRUE);
  if (!first || !known_) glClear(GL_DEPTH_BUFFER_BIT);
}

void DepthScheme::OffsetTowardCamera(float amount) const {
  const float toward = farSide_ ? amount : -amount;
  glPolygonOffset(toward, toward);
}

void DepthScheme::EndFrame() {
  known_ = kept();
  glDepthRange(0.0, 1.0);
  glClearDepth(1.0);
}

}  // namespace render
