// The pan point.
#include "football/pan_helper_script.hpp"

#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "platform/touch_controls.hpp"

// Slides its object along its own x and z axes by the pointer's travel as a fraction of the
// screen; the yaw added in Start turns those axes, and dragOrigin carries the pointer position
// from one held frame to the next.
void PanHelperScript::Start() {
  engine::Vec3 e = transform().eulerAngles();
  e.y += rotY;
  transform().SetEulerAngles(e);
  dragOrigin = engine::Vec3(platform::PointerLayer::Get().position(), 0);
}

void PanHelperScript::Update() {
  platform::PointerLayer& pointer = platform::PointerLayer::Get();
  const int pan = platform::PointerLayer::kPanButton;
  const engine::Vec3 now(pointer.position(), 0);
  // Restarting here keeps travel made while the button was up out of the drag.
  if (pointer.GetButtonDown(pan)) dragOrigin = now;
  if (!pointer.GetButton(pan)) return;
  // Screen to viewport: the game camera covers the whole screen.
  const engine::Vec2 screen = engine::Runtime::Current().backend().screenSize();
  const engine::Vec3 delta = now - dragOrigin;
  const engine::Vec2 d(screen.x > 0 ? delta.x / screen.x : 0, screen.y > 0 ? delta.y / screen.y : 0);
  // Dragging right by a tenth of the screen at speed 8 gives 0.8, applied negated below.
  const engine::Vec3 move(d.x * dragSpeed, 0, d.y * dragSpeed);
  dis = engine::Distance(dragOrigin, now);
  if (dis != 0) transform().Translate(-move, engine::Transform::Space::Self);
  dragOrigin = now;
}
