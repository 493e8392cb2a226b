// The defender: walks sideways between two points (or forward to the chain, losing the level on
// arrival), dives when the ball enters a dive zone, and holds a caught ball in its hands.
#pragma once

#include <optional>

#include "engine/animation_controller.hpp"
#include "engine/component.hpp"
#include "engine/nav_agent.hpp"
#include "engine/object.hpp"

namespace engine {
class SceneObject;
}

class Ai : public engine::Component {
 public:
  bool canMoveLeftRight = false;  // walks between LeftMovePoint and RightMovePoint
  bool canDive = false;           // without it the dive operations do nothing
  bool canMoveFarword = false;    // walks to FarwordPoint and loses the level on arrival
  engine::Ref<engine::AnimationController> anim;  // unassigned: the one on this object
  engine::Ref<engine::SceneObject> RightMovePoint, LeftMovePoint;  // ends of the sideways walk
  engine::Ref<engine::SceneObject> FarwordPoint;  // target of the forward walk
  engine::Ref<engine::SceneObject> CatchedPos;    // where a caught ball is put
  float MoveSpeed = 0;  // sideways approach: fraction of the way per second of scaled time
  engine::Ref<engine::NavAgent> agent;  // unassigned: the one on this object
  bool isMovingRight = false;
  std::optional<double> arrivedAt;  // unscaled game time the forward walk arrived (and lost the level)

  // One step of the sideways walk towards the right (left) point; turns within 2 units of it.
  void MoveRight();
  void MoveLeft();
  // Starts the forward walk: agent speed 0.1, "WalkFarword" on, destination FarwordPoint.
  void MoveTowardPlayer();
  // Forward walk arrival: within 1.5 of the path's end the agent stops and the level is lost
  // (reported again every frame after; the level outcome keeps only the first report).
  void CheckDistance();
  void DiveLeft();   // fires "DiveLeft" when canDive
  void DiveRight();  // fires "DiveRight" when canDive
  // Puts the ball at CatchedPos once; it is not attached.
  void SetBallOnHands(engine::SceneObject* ball);

  // Start of play, every time the defender is enabled: a forward walk, or a first sideways
  // direction chosen at random.
  void OnEnable() override;
  void Update() override;

 private:
  void SetWalk(bool right);
};
