// The win dialogue's stars: they count the coins of the level that were picked up before the
// win. One star for a win with none of them, two with some, three with all of them (and three
// in a level that has no coins to pick up).
#pragma once

#include <array>

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"

class PlayerController;

namespace game {

// The stars (1 to 3) a win earns with `picked` of the level's `total` coins picked up. Counts
// out of range are brought into it (no negative counts, no more picked than there are).
int WinStars(int picked, int total);

// The coins of the level whose pass chain is given: how many there are, and how many of them
// were picked up. Both 0 without a chain.
struct LevelCoinCount {
  int picked = 0;
  int total = 0;
};
LevelCoinCount CountLevelCoins(const PlayerController* chain);

// On the win dialogue: whenever it opens, lights as many of its three stars as the level's
// coins earn (from the left) and dims the others.
class WinStarsDisplay final : public engine::Component {
 public:
  std::array<engine::Ref<engine::Text>, 3> stars;  // left to right
  int shown = 0;                                   // stars lit at the last opening

  void OnEnable() override;
  // Lights `count` stars (clamped to 0..3) and dims the rest.
  void Show(int count);
};

}  // namespace game
