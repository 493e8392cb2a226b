// The player's "reduce motion" setting (the switch in Settings, kept in the save record): on,
// the game leaves out motion that is only for show: no camera shake, no camera punch or push-in,
// no easing of the menu's buttons.
#pragma once

namespace game {

// Whether the player asked for reduced motion: the saved switch, off before a save record is
// loaded. Cheap enough to ask every frame.
bool ReduceMotion();

}  // namespace game
