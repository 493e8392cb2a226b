// Straight-line walking on the ground plane.
#include "engine/nav_agent.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene_object.hpp"
#include "engine/time.hpp"

namespace engine {

// Walks by measuring the xz gap to the destination on each Update, moving at most one step of it,
// then turning toward the walking direction. Arriving does not clear the path, so arrived() stays
// true until the agent is moved away or the path is reset.
void NavAgent::SetDestination(Vec3 point) {
  destination_ = point;
  hasPath_ = true;
}

void NavAgent::ResetPath() { hasPath_ = false; }

float NavAgent::remainingDistance() const {
  if (!hasPath_) return 0;
  const Vec3 p = transform().position();
  return std::hypot(destination_.x - p.x, destination_.z - p.z);
}

bool NavAgent::arrived() const {
  // The small slack absorbs rounding in the last step. Without a path this is false, although
  // remainingDistance() is 0.
  return hasPath_ && remainingDistance() <= std::max(0.0f, stoppingDistance) + 1e-5f;
}

void NavAgent::Update() {
  if (!hasPath_ || isStopped) return;
  Transform& t = transform();
  const Vec3 p = t.position();
  const Vec2 toGoal(destination_.x - p.x, destination_.z - p.z);
  const float dist = glm::length(toGoal);
  const float left = dist - std::max(0.0f, stoppingDistance);
  const float step = std::max(0.0f, speed) * Time::delta();
  // A dist of 0 also returns here, which keeps the division below from dividing by zero.
  if (left <= 0 || step <= 0) return;
  // Never past the stopping point.
  const Vec2 dir = toGoal / dist;
  const float move = std::min(step, left);
  t.SetPosition(Vec3(p.x + dir.x * move, p.y, p.z + dir.y * move));
  if (updateRotation) {
    const Quat want = LookRotation(Vec3(dir.x, 0, dir.y), kUp);
    const Quat have = t.rotation();
    // q and -q are the same rotation, so the absolute dot product picks the shorter turn; min
    // keeps acos in range.
    const float angle = glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(have, want)))));
    const float turn = std::max(0.0f, angularSpeed) * Time::delta();
    // turn / angle is the share of the turn allowed now: 6 of 90 degrees gives t = 0.067.
    t.SetRotation(angle <= turn || angle < 1e-3f ? want : Slerp(have, want, turn / angle));
  }
}

}  // namespace engine
