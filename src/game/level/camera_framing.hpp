// Frames the level for the player: the game camera's rig follows a focus point (instead of the
// ball) that this component places, with the lens it chooses, so that what is still to play (the
// team-mate with the ball, the team-mates after it, the goal and the defenders in between) fills
// the part of the screen between the status bar and the joystick. Moves glide over a short time;
// a new level is framed at once (over its first half second, while the overlay settles). The scroll wheel's zoom is kept as an offset of the lens.
#pragma once

#include <optional>
#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"

class Ai;
class PlayerController;
class TopDownCamera;

namespace game {

class CameraFraming final : public engine::Component {
 public:
  engine::Ref<TopDownCamera> camera;          // the game camera (its rig follows focus())
  std::vector<engine::Ref<engine::UIRect>> above;  // what hangs from the top: the free area ends below them
  std::vector<engine::Ref<engine::UIRect>> below;  // what sits at the bottom: the free area starts above them
  std::vector<engine::Ref<engine::UIRect>> belowWhileShown;  // the same, but only while shown (a hint)
  float minFieldOfView = 24;  // degrees: the closest the lens frames a short remaining chain
  float maxFieldOfView = 72;  // degrees: the widest it goes for a long one
  float glideSeconds = 0.35f;  // real seconds for most of a move
  // Degrees the camera looks down in a wide window (in a tall one: as the camera was set up). A
  // wide window is short: a flatter view foreshortens the pitch's depth, so the chain still
  // fits its height with the players drawn as tall as in a tall window.
  float wideWindowPitch = 21;

  // Frames `chain` from now on (a level's pass chain; its first framing is immediate) and points
  // the camera at the focus point. Each frame without a live chain looks for the level's.
  void Follow(PlayerController* chain);
  engine::SceneObject* focus() const { return focus_.get(); }

  // The free area of the screen, pixels from the bottom left, with a margin.
  engine::Rect FreeArea() const;
  // The world points that must be on screen for the chain as it stands, into out (its room reused).
  void PointsToFrame(std::vector<engine::Vec3>& out) const;

  struct Framing {
    engine::Vec3 focus;  // on the pitch
    float fieldOfView;   // degrees, vertical
  };
  // The focus and lens that put `points` inside `area` for the camera as it is turned now,
  // starting the search at `from`. Nothing without a camera rig.
  std::optional<Framing> Solve(const std::vector<engine::Vec3>& points, const engine::Rect& area,
                               engine::Vec3 from) const;

  void Awake() override;
  void Update() override;

 private:
  void Apply(const Framing& f);
  void PitchForWindow();  // the camera's look-down angle for the window's shape
  engine::Ref<PlayerController> chain_;
  engine::Ref<engine::SceneObject> focus_;
  // The defenders below a level's content, as content.GetComponentsInSubtree<Ai>() found them
  // last, kept while that search holds.
  mutable engine::SubtreeSearch defenderSearch_;
  mutable std::vector<engine::Ref<Ai>> defenders_;
  std::vector<engine::Vec3> points_;  // this frame's PointsToFrame()
  double snapUntil_ = 0;  // unscaled time: a level's first moments are framed without gliding
  std::optional<float> lens_;         // degrees: the framing's own lens, gliding
  std::optional<float> lastWritten_;  // the lens as this component last set it
  float zoomOffset_ = 0;              // degrees the player added with the wheel
  std::optional<engine::Vec2> setUp_;  // the camera's own (height, depth), as it was set up
};

}  // namespace game
