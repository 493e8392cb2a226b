// The camera rig's follow, turn, pan and return.
#include "football/camera_parent.hpp"

#include "core/save_system.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "football/pan_helper_script.hpp"
#include "football/screen_shake.hpp"
#include "football/top_down_camera.hpp"
#include "platform/touch_controls.hpp"

using engine::Vec3;

namespace {
// Drives the camera rig through a fixed sequence each LateUpdate, with trackPlayer choosing the
// mode. While it is true the rig is damped towards the target and may turn; while it is false the
// rig chases the pan point. A pan press clears it, and a turn press sets it again and starts the
// glide back. The smoothTime set at the end of one frame is used by the follow step of the next.
constexpr float kFollowSmooth = 0.3f;
constexpr float kReturnSmooth = 30.0f;
constexpr float kReturnedWithin = 0.01f;
constexpr float kTurnFade = 5.0f;  // lerp factor per second for the turn rate
constexpr float kPanChase = 8.0f;  // lerp factor per second towards the pan point
}  // namespace

bool CameraParent::MotionReduced() { return SaveData::Instance && SaveData::Instance->ReduceMotion; }

void CameraParent::Start() {
  // Starting on the follow goal leaves no distance to glide over in the first frames.
  if (target && cam) transform().SetPosition(target->transform().position() + Vec3(0, cam->yTargetOffset, 0));
  auto* shake = gameObject().AddComponent<ScreenShake>();
  shake->cam = cam;
}

void CameraParent::LateUpdate() {
  const float dt = engine::Time::delta();
  engine::Transform& t = transform();
  platform::PointerLayer& pointer = platform::PointerLayer::Get();
  TopDownCamera* camera = cam.get();

  // Follow: the rig glides after the target.
  if (trackPlayer && target && camera) {
    const Vec3 goal = target->transform().position() + Vec3(0, camera->yTargetOffset, 0);
    // The damping time scales with the frame: at 0.02 s, 0.3 gives 0.006 s, while the 30 of a
    // return gives 0.6 s.
    t.SetPosition(engine::SmoothDamp(t.position(), goal, velocity, smoothTime * dt, dt));
  }
  if (!camera) return;

  // Turning: it carries on after the drag ends and fades out.
  if (camera->enableUserRotation && trackPlayer) {
    const int turn = platform::PointerLayer::kTurnButton;
    if (pointer.GetButtonDown(turn)) {
      isDragging = true;
      if (camera->hideCursorOnRotate) pointer.SetCursorVisible(false);
    }
    if (!pointer.GetButton(turn)) {
      if (isDragging) {
        pointer.SetCursorVisible(true);
        isDragging = false;
        // The fade starts from the smoothed rate, so a jerk in the last frame of the drag does not
        // set the spin.
        speed = avgSpeed;
      }
      speed = engine::Lerp(speed, Vec3(0), kTurnFade * dt);
    } else if (isDragging) {
      speed = Vec3(-pointer.GetAxis("Mouse X"), pointer.GetAxis("Mouse Y"), 0);
      avgSpeed = engine::Lerp(avgSpeed, speed, kTurnFade * dt);
    }
    t.Rotate(t.up() * (-speed.x) * camera->rotationSpeed, engine::Transform::Space::World);
  }

  // Panning: a drag moves a pan point the rig chases; the turn button ends it.
  if (!camera->panningEnabled) return;
  if (!trackPlayer && panHelper) t.SetPosition(engine::Lerp(t.position(), panHelper->transform().position(), kPanChase * dt));
  const int pan = platform::PointerLayer::kPanButton;
  if (pointer.GetButtonDown(pan)) {
    trackPlayer = false;
    if (camera->hideCursorOnPan) pointer.SetCursorVisible(false);
    // The point starts where the rig is, so the chase begins without a jump. Further pan presses
    // reuse it until a turn press removes it.
    if (!panHelper) {
      engine::SceneObject* point = engine::SceneObject::Create("PanHelper");
      point->transform().SetPosition(t.position());
      auto* helper = point->AddComponent<PanHelperScript>();
      helper->cam = camera->GetComponent<engine::Camera>();
      helper->rotY = t.eulerAngles().y;
      helper->dragSpeed = panSpeed;
      panHelper = point;
    }
  }
  if (pointer.GetButtonDown(platform::PointerLayer::kTurnButton)) {
    trackPlayer = true;
    returning = true;
    if (panHelper) engine::Destroy(panHelper.get());
    // Cleared at once, so the next pan makes a new point at the rig's position of that moment.
    panHelper.Reset();
  }
  if (pointer.GetButtonUp(pan) && camera->hideCursorOnPan) pointer.SetCursorVisible(true);

  // The glide back: it ends close to the target at the rig's own offset.
  if (returning) {
    smoothTime = kReturnSmooth;
    if (target && engine::Distance(t.position(), target->transform().position() + Vec3(0, yTargetOffset, 0)) <
                      kReturnedWithin)
      returning = false;
  } else {
    smoothTime = kFollowSmooth;
  }
}
