// The game camera: hangs below a rig (CameraParent) that follows the target, looks down at the
// rig from behind and above, zooms with the scroll wheel, and asks the rig to shake.
#pragma once

#include "engine/component.hpp"
#include "engine/object.hpp"

namespace engine {
class SceneObject;
}

class CameraParent;

class TopDownCamera : public engine::Component {
 public:
  // What the view follows. The rig takes a copy when the camera starts; to follow something else
  // later, set the rig's target too.
  engine::Ref<engine::SceneObject> target;
  float height = 21.2f;         // above the rig, world units
  float depth = -23.8f;         // the camera sits at −depth along the rig's z
  float yTargetOffset = 11.6f;  // height of the followed point above the target
  float yRotOffset = 0;         // the rig's first yaw, degrees
  bool enableUserRotation = false;
  float rotationSpeed = 1;      // degrees of yaw per unit of "Mouse X"
  bool hideCursorOnRotate = true;
  bool panningEnabled = false;
  float panSpeed = 8;           // handed to the pan point
  bool hideCursorOnPan = true;
  float intensity = 0.35f;      // shake strength: jolt radius of the first shaken frame
  float zoomMin = 30;           // field of view limits, degrees
  float zoomMax = 70;
  float zoomSpeed = 50;         // degrees per unit of "Mouse ScrollWheel"
  engine::Ref<CameraParent> controller;  // the rig, created when the camera starts

  // Asks the rig's shake to jolt from the next frame.
  void ShakeScreen();

  // Creates the rig and hangs the camera below it.
  void Start() override;
  // The P key asks for a shake; the scroll wheel zooms.
  void Update() override;
  // Places the camera relative to the rig and looks at the rig's origin.
  void LateUpdate() override;
};
