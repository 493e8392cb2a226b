// The player selection as authored: a lit stage far off the pitch with one turning player model
// per skin and the screen's own camera on it, and a canvas over it with the coins, the name and
// info of the entry on show, Previous / Next, Choose, the purchase button with its price, Back,
// the not-enough-coins panel and the grid of skin tiles with their price badges.
#pragma once

#include <vector>

#include "game/level/skins.hpp"

namespace engine {
class SceneObject;
}
class TSY_PlayerSelection;

namespace game {

// Where the stage stands in the world: far enough from every pitch that the screen's camera
// sees only the stage.
inline constexpr engine::Vec3 kStagePosition{600, 0, 600};
// Degrees per real second the model on show turns.
inline constexpr float kTurnSpeed = 30;

// Builds the screen under root (the "PlayerSelection" root of the gameplay scene, inactive)
// and adds TSY_PlayerSelection to root with its roster from `skins` and its fields wired.
// Button and tile names: "BackButton", "PreviousButton", "NextButton", "ChooseButton",
// "PurchaseButton", "Tile0".."TileN" under "Grid", "NotEnoughCoinsOk".
TSY_PlayerSelection* BuildPlayerSelection(engine::SceneObject* root, const std::vector<SkinLayout>& skins);

}  // namespace game
