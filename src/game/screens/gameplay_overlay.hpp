// The gameplay overlay as authored: the level number and kick progress, the coin total, score,
// sub-level progress, 3-2-1-GO, the pause and exit dialogues, the win and loss dialogues with
// their titles and buttons, the reward panel and the revive offer, wired into TSY_GamePlay.
// Lays out for both reference resolutions (1080 x 1920 portrait, 1920 x 1080 landscape).
#pragma once

#include <string>

namespace engine {
class SceneObject;
class Canvas;
class UIRect;
class Text;
class Slider;
}  // namespace engine
class TSY_GamePlay;
class PlayerController;

namespace game {

// What the overlay holds for the football play and the scene wiring.
struct GameplayOverlay {
  TSY_GamePlay* controller = nullptr;  // the controller on root, with its overlay fields set
  engine::Canvas* canvas = nullptr;    // "GamePlayCanvas"
  engine::UIRect* joystickArea = nullptr;  // "JoystickArea": empty, for the on-screen joystick
  engine::Text* levelNumber = nullptr;     // "LevelNoText": the level number, digits only
  engine::Slider* progress = nullptr;      // "Slider": kicks made, display only
  engine::Text* coinText = nullptr;        // "CoinText": the saved coin total
  engine::UIRect* controlsHint = nullptr;  // "ControlsHint": the controls, over the joystick in the first level
};

// What lost the level: the defender who caught the ball (the keeper on the last pass), the
// obstacle it hit, or the defender whose forward walk reached the team. Whichever happened first
// counts; Unknown when the chain shows none of them.
enum class LossCause { Unknown, Defender, Keeper, Obstacle, ForwardWalk };
LossCause LossCauseOf(const PlayerController* chain);
// The loss dialogue's line for a cause, and for what lost the chain's level.
std::string LossMessage(LossCause cause);
std::string LossMessage(const PlayerController* chain);

// Builds the overlay under root (the "GamePlay" root of the gameplay scene) and wires it into
// the TSY_GamePlay on root, adding one when root has none. Call it while root is inactive (as
// the scene authors it): an active root would set up a level before the layouts are assigned.
// The revive button asks the controller for its revive (a rewarded video, then the failed pass again).
GameplayOverlay BuildGameplayOverlay(engine::SceneObject* root);

}  // namespace game
