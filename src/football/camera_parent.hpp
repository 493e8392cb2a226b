// The camera rig: follows the camera's target with damping, turns with pointer button 1 drags,
// pans with button 2 drags (chasing a pan point) and glides back to the target after a pan.
#pragma once

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"

namespace engine {
class SceneObject;
}

class TopDownCamera;

class CameraParent : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> target;   // what the rig follows (from the camera)
  engine::Ref<TopDownCamera> cam;            // the game camera and its settings
  bool trackPlayer = true;                   // following target; false while panning
  engine::Ref<engine::SceneObject> panHelper;  // the pan point, made by the first pan
  bool returning = false;                    // gliding back to the target after a pan
  float smoothTime = 0.3f;                   // follow damping, × the frame time (30 while returning)
  engine::Vec3 velocity{0, 0, 0};            // follow damping state
  float panSpeed = 8;                        // handed to the pan point (from the camera)
  float yTargetOffset = 0;                   // height offset of the return test (the camera's first value)
  engine::Vec3 speed{0, 0, 0};               // turn rate from the drag
  engine::Vec3 avgSpeed{0, 0, 0};            // smoothed turn rate while dragging
  bool isDragging = false;                   // a turning drag is in progress

  // Whether the player's "reduce motion" setting is on (the saved switch): the rig's shake
  // then leaves the rig still. False before a save record is loaded.
  static bool MotionReduced();

  // Puts the rig 11.6 above the target (the camera's offset) and adds the shake.
  void Start() override;
  // Follow, turn, pan and return, after every Update of the frame.
  void LateUpdate() override;
};
