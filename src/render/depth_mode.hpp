// The two ways the scene's depth buffer goes from frame to frame (see DepthScheme).
#pragma once

namespace render {

enum class DepthMode { Cleared, Kept };

}  // namespace render
