// A navigation agent: walks its object in a straight line on the ground plane toward a
// destination at a set speed, keeping its height.
#pragma once

#include "engine/component.hpp"
#include "engine/math.hpp"

namespace engine {

class NavAgent : public Component {
 public:
  float speed = 3.5f;              // units per second of scaled time
  bool isStopped = false;          // holds the agent where it is; the path is kept
  float stoppingDistance = 0;      // the agent stops this far (xz) short of the destination
  bool updateRotation = true;      // turn the object to face where it walks
  float angularSpeed = 360.0f;     // degrees per second of scaled time when turning

  // Sets the point to walk to; only its x and z matter.
  void SetDestination(Vec3 point);
  // Forgets the destination; the agent stands still until it gets a new one.
  void ResetPath();
  bool hasPath() const { return hasPath_; }
  Vec3 destination() const { return destination_; }
  // Distance left on the ground plane (xz) to the destination; 0 without a path.
  float remainingDistance() const;
  // True once the agent is within stoppingDistance of its destination.
  bool arrived() const;
  void Stop() { isStopped = true; }
  void Resume() { isStopped = false; }

  void Update() override;

 private:
  Vec3 destination_{0, 0, 0};
  bool hasPath_ = false;
};

}  // namespace engine
