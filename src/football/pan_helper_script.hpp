// The invisible pan point: dragged with pointer button 2 (opposite to the drag, like pulling
// the pitch), and chased by the camera rig while it pans.
#pragma once

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"

namespace engine {
class Camera;
}

class PanHelperScript : public engine::Component {
 public:
  engine::Vec3 dragOrigin{0, 0, 0};  // pointer position at the last step, pixels
  float dis = 0;                     // pointer travel in the last step, pixels
  float dragSpeed = 8.0f;            // world units per screen of drag
  float rotY = 0;                    // yaw added at start, degrees
  engine::Ref<engine::Camera> cam;   // for the screen-to-viewport conversion

  void Start() override;
  void Update() override;
};
