// The kick's punch, push-in and dust, and the net's ripple.
#include "football/kick_effects.hpp"

#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "football/camera_parent.hpp"

namespace football {
namespace {
// Game seconds and metres along the view's look direction (the view sits about 32 m away).
constexpr engine::Camera::ViewPush kPunch{0, 0.9f, 0.05f, 0.0f, 0.3f};
// The start of 0 is a placeholder that OnKick overwrites with the time of the kick.
constexpr engine::Camera::ViewPush kPushIn{0, 3.2f, 0.9f, 1.6f, 0.7f};
constexpr float kRippleSeconds = 1.0f;
}  // namespace

void OnKick(bool winningPass) {
  const double now = engine::Time::time();
  // Reduced motion skips the camera moves alone; the dust below still plays.
  if (!CameraParent::MotionReduced())
    if (engine::Camera* camera = engine::Camera::main()) {
      camera->punch = kPunch;
      // Stamped after the copy, which would otherwise put the constant's 0 back over the kick
      // time. A fresh kick restarts a punch still under way.
      camera->punch.start = now;
      if (winningPass) {
        camera->pushIn = kPushIn;
        camera->pushIn.start = now;
      }
    }
  engine::SceneObject* dust = engine::SceneObject::Find(kKickDustName);
  engine::SceneObject* ball = engine::SceneObject::Find("Ball");
  if (!dust || !ball) return;
  if (auto* fx = dust->GetComponent<engine::ParticleEffect>()) {
    engine::Vec3 feet = ball->transform().position();
    // The ball's own height is dropped, so the puff starts at 0.05 however high the ball's centre
    // lies.
    feet.y = 0.05f;
    dust->transform().SetPosition(feet);
    fx->Play();
  }
}

void OnBallInNet() {
  engine::SceneObject* goal = engine::SceneObject::Find("Goal");
  if (!goal) return;
  const double now = engine::Time::time();
  // A panel that is missing, has no mesh renderer or has a ripple of 0 is passed over alone; the
  // others share one start time and swing together.
  for (const char* name : {"BackNet", "LeftNet", "RightNet", "TopNet"})
    if (engine::SceneObject* net = goal->FindChild(name))
      if (auto* mesh = net->GetComponent<engine::MeshRenderer>(); mesh && mesh->ripple != 0) {
        mesh->rippleStart = now;
        mesh->rippleTime = kRippleSeconds;
      }
}

}  // namespace football
