#include "game/app/motion_preference.hpp"

#include "football/camera_parent.hpp"

namespace game {

// The rig reads the same saved switch (the football play cannot reach the game's code).
bool ReduceMotion() { return CameraParent::MotionReduced(); }

}  // namespace game
