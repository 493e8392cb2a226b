// The game camera and the creation of its rig.
#include "football/top_down_camera.hpp"

#include <algorithm>

#include "engine/input.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "football/camera_parent.hpp"
#include "football/screen_shake.hpp"
#include "platform/touch_controls.hpp"

namespace {
// The view every level uses, whatever the scene set: far behind and above the rig.
constexpr float kHeight = 21.2f;
constexpr float kDepth = -23.8f;
constexpr float kTargetOffset = 11.6f;
}  // namespace

void TopDownCamera::Start() {
  engine::SceneObject* rigObject = engine::SceneObject::Create("CameraRig");
  auto* rig = rigObject->AddComponent<CameraParent>();
  rig->target = target;
  rig->cam = this;
  rig->panSpeed = panSpeed;
  rig->yTargetOffset = yTargetOffset;  // the scene's value: the return test keeps using it
  controller = rig;

  gameObject().SetParent(rigObject);
  rigObject->transform().SetRotation(engine::Euler(0, yRotOffset, 0));
  height = kHeight;
  depth = kDepth;
  yTargetOffset = kTargetOffset;
}

void TopDownCamera::ShakeScreen() {
  if (!controller) return;
  if (auto* shake = controller->GetComponent<ScreenShake>()) shake->screenShake = true;
}

void TopDownCamera::Update() {
  if (engine::Input::Get().GetKeyDown(engine::Key::P)) ShakeScreen();
  const float scroll = platform::PointerLayer::Get().GetAxis("Mouse ScrollWheel");
  if (scroll != 0)
    if (auto* camera = GetComponent<engine::Camera>())
      camera->fieldOfView = std::clamp(camera->fieldOfView - scroll * zoomSpeed, std::min(zoomMin, zoomMax),
                                       std::max(zoomMin, zoomMax));
}

void TopDownCamera::LateUpdate() {
  if (!controller) return;
  transform().SetLocalPosition(engine::Vec3(0, height, -depth));
  transform().LookAt(controller->transform().position());
}
