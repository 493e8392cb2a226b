// Builders of the football play's scene pieces: team-mates, the goal, the ball, the flight's
// control points with the aim line, defenders, coins, obstacles, effects and sounds, and the
// pass-chain controller that ties a chain together. Level layouts are assembled from these.
//
// Conventions every builder follows:
// - Units are metres; y is up and the pitch is the plane y = 0. The chain usually runs towards
//   −z: a team-mate who receives the ball turns to yaw 200° (facing −z, slightly to the left),
//   and the game camera sits behind the ball on the +z side.
// - The aim marker's world x is set absolutely (joystick axis / the controller's multipler, which
//   MakePassChain makes negative: the camera sees world +x on its left, and a stick pushed right
//   must bend the pass to the right), so lay chains out around x = 0: the aim then bends a pass
//   to either side of the straight line.
// - Builders that wire components together create the object inactive, fill the fields and
//   activate it, so enable-time steps see complete data. Under an inactive parent (how level
//   layouts are built) everything starts when the parent is first activated.
// - Names and tags the play looks up are set here: "Ball", "GameOver", "BallHitPos", "Goal",
//   "KickSound", "WinSound", "LosseSound". Nothing else about the hierarchy should be relied on
//   except where a builder documents it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/material.hpp"
#include "engine/math.hpp"

namespace engine {
class SceneObject;
class PhysicsBody;
class TrailRenderer;
class Text;
}  // namespace engine

namespace platform {
class Joystick;
}

class PlayerController;
class ParabolaController;
class Ball;
class BallRotater;
class Ai;
class Coins;

namespace football {

// ---- looks ----

// Settings of the match's looks alone (nothing of the play reads them).
struct LookSettings {
  // Mixed into the stream that draws the players' skin tones and hair; the game's own random
  // numbers are never used for looks.
  uint64_t seed = 0;
};
LookSettings& Looks();

// The kit colour team-mates wear before the selected skin is applied.
engine::Material TeamKitMaterial();
// The colour defenders wear before their random skin is applied.
engine::Material DefenderKitMaterial();

// ---- the chain ----

// A team-mate standing at `position` (feet on the pitch) turned to `yawDegrees`:
//   name (ReciveBall, AnimationController, trigger SphereCollider around the body)
//   ├ [0] "BallHitPos"  where the ball rests before this team-mate kicks (0.85 in front)
//   └ [1] "Model"
//       ├ [0] "Body"    the shirt: the MeshRenderer that wears the selected skin
//       ├ "Head", "LeftArm", "RightArm", "LeftLeg", "RightLeg", "Shadow"
// The animation controller plays "Kick" (swinging "RightLeg") on the trigger "Shot", "Catch" on
// "Recive", and idles otherwise.
engine::SceneObject* MakeTeamMate(engine::SceneObject* parent, const std::string& name, engine::Vec3 position,
                                  float yawDegrees = 200);

// The goal at the end of a chain, named "Goal" (so skins leave it alone): two posts 6 m apart,
// a bar 2.4 m up and a net reaching 1.8 m behind. The mouth faces +z at yaw 0; the ball lands
// at the object's origin, the middle of the goal line.
engine::SceneObject* MakeGoal(engine::SceneObject* parent, engine::Vec3 position, float yawDegrees = 0);

// The flight's control points and the aim line in one tree:
//   "ParabolaRoot" (LineRenderer + CurvedLineRenderer: the aim line)
//   ├ kicker point   (CurvedLinePoint)  the flight starts here (the kicker's "BallHitPos")
//   ├ aim point      (CurvedLinePoint)  halfway, 3 m up; the joystick slides its x
//   └ receiver point (CurvedLinePoint)  the flight lands here (the next entry)
// The flight takes the points in name order, so the names must sort kicker < aim < receiver
// (the defaults do). Give the points no children: every active object below the root counts
// as a control point. Returns nullptr members if the names do not sort that way (logged).
struct FlightPoints {
  engine::SceneObject* root = nullptr;
  engine::SceneObject* EndPoint = nullptr;    // the kicker point
  engine::SceneObject* MidPoint = nullptr;    // the aim point (the aim marker)
  engine::SceneObject* StartPoint = nullptr;  // the receiver point
};
struct FlightPointNames {
  std::string kicker = "EndPoint";
  std::string aim = "MidPoint";
  std::string receiver = "StartPoint";
};
FlightPoints MakeFlightPoints(engine::SceneObject* parent, const FlightPointNames& names = {});

// The ball, tagged "Ball": a 0.22 m sphere collider, a physics body (gravity off until its first
// landing), the flight (ParabolaController on `flightRoot`, Autostart off), Ball, BallRotater,
// FootBall, a trail (off until the second kick) and an inactive child "FireParticles".
struct BallParts {
  engine::SceneObject* ball = nullptr;
  ParabolaController* flight = nullptr;
  Ball* lose = nullptr;
  BallRotater* spin = nullptr;
  engine::PhysicsBody* body = nullptr;
  engine::TrailRenderer* trail = nullptr;
  engine::SceneObject* fire = nullptr;
};
struct BallDesc {
  engine::Vec3 position{0, 0.05f, 0};
  engine::SceneObject* flightRoot = nullptr;  // the FlightPoints root
  float firstKickSpeed = 18;                  // the flight speed until the second kick, m/s
  float spin = 540;                           // degrees per second while flying
};
BallParts MakeBall(engine::SceneObject* parent, const BallDesc& desc);

// The pass-chain controller on a new object "PassChain", wired to the pieces: the aim marker is
// the aim point, the aim line is the flight root, the ball's flight and lose path report to
// it. `celebration` objects are switched on at the win. The joystick, progress slider and level
// text are found in the scene by tag and name when the controller needs them.
struct PassChainDesc {
  std::vector<engine::SceneObject*> players;  // passing order; the last is usually the Goal
  FlightPoints points;
  BallParts ball;
  // Joystick units per metre of aim, > 0: 0.2 reaches ±5 m. The controller's own divisor is its
  // negative (the aim marker's x is axis / -multipler), as the camera sees world +x on its left.
  float multipler = 0.2f;
  std::vector<engine::SceneObject*> celebration;
};
PlayerController* MakePassChain(engine::SceneObject* parent, const PassChainDesc& desc);

// Puts the control points and the ball where the first pass (entry 0 to entry 1) starts, the
// way the controller sets up every later pass. Call after MakePassChain.
void PlaceFirstPass(PlayerController& chain);

// Hooks the on-screen joystick to a chain: press shows the aim, release hides it and kicks.
// Rewiring the same joystick to a fresh chain (a replayed level) replaces the old hooks and shows
// the joystick again; hooks into a chain that no longer exists do nothing.
void WireJoystick(platform::Joystick& joystick, PlayerController& chain, ParabolaController& flight);

// ---- the defender ----

struct DiveZoneDesc {
  bool isRightSide = false;
  engine::Vec3 center{0, 1, 0};         // relative to the defender
  engine::Vec3 size{1.5f, 2.5f, 1.5f};  // full extents
};
struct DefenderDesc {
  std::string name = "Defender";
  engine::Vec3 position{0, 0, 0};
  float yawDegrees = 0;  // 0 faces +z; its right is then +x
  bool canMoveLeftRight = false;
  bool canDive = false;
  bool canMoveFarword = false;
  std::optional<engine::Vec3> leftMovePoint, rightMovePoint, farwordPoint;  // world positions
  float moveSpeed = 0.5f;
  std::vector<DiveZoneDesc> diveZones;
};

// A "Defenders" object carrying AiSkinIntilizer with one defender per desc below it:
//   "Defenders" (AiSkinIntilizer)
//   └ name (Ai, AnimationController, NavAgent)
//       ├ [0] "Model"
//       │   ├ [0] "Legs" ("LeftLeg", "RightLeg")
//       │   └ [1] "Body" tagged "GameOver", capsule collider: moved by the dive clips
//       │       ├ [0] "Torso"  the shirt: wears the defender skin
//       │       └ "Head", "LeftArm", "RightArm", "Hands" (CatchedPos)
//       └ "LeftDive" / "RightDive" (Dive trigger boxes, as the descs say)
// The walk and forward points become objects "<name> LeftMovePoint" ... under `parent`.
// Returns the "Defenders" object.
engine::SceneObject* MakeDefenders(engine::SceneObject* parent, const std::vector<DefenderDesc>& defenders);

// ---- pick-ups, obstacles, effects, sounds ----

// A gold coin standing upright 1.5 m above `position`'s ground point if position.y is 0,
// otherwise at position; it spins and pays once. `pickupEffect` (see MakeCoinPickupEffect) is
// copied at the coin when it is taken; `coinText` shows the saved total.
Coins* MakeCoin(engine::SceneObject* parent, engine::Vec3 position, engine::SceneObject* pickupEffect = nullptr,
                engine::Text* coinText = nullptr);
// An inactive "CoinBurst" object whose particle burst coins copy when taken.
engine::SceneObject* MakeCoinPickupEffect(engine::SceneObject* parent);

enum class ObstacleShape { Box, Sphere, Capsule };
// A still obstacle tagged "GameOver": the ball touching it drops and the level is lost. Sizes as
// the primitive: box extents; sphere: size.x is the diameter; capsule: x diameter, y height.
engine::SceneObject* MakeObstacle(engine::SceneObject* parent, const std::string& name, ObstacleShape shape,
                                  engine::Vec3 position, engine::Vec3 size);

// Inactive confetti bursts around `at` (the goal), to be switched on at the win.
std::vector<engine::SceneObject*> MakeWinCelebration(engine::SceneObject* parent, engine::Vec3 at);

// The three sound objects the play looks up by name: "KickSound", "WinSound", "LosseSound",
// each with a synthesized clip on the "SFX" mixer group. Returns their parent "MatchSounds".
engine::SceneObject* MakeMatchSounds(engine::SceneObject* parent);

}  // namespace football
