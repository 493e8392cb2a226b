/*
 * Turns the coins picked up in a level into one to three lit stars each time the display is
 * enabled. The coins are counted under the parent of the pass chain, the counts become a star
 * number, and the star texts are recoloured from it.
 */
#include "game/screens/win_stars.hpp"

#include <algorithm>

#include "engine/scene_object.hpp"
#include "football/coins.hpp"
#include "football/player_controller.hpp"

namespace game {
namespace {
const engine::Color kLit = engine::Color::FromHex(0xFDCB6E);
const engine::Color kDim = engine::Color::FromHex(0xB2BEC3, 0.55f);
}  // namespace

int WinStars(int picked, int total) {
  total = std::max(total, 0);
  picked = std::clamp(picked, 0, total);
  // This test must come before the one for zero picked: a level without coins has 0 == 0 and earns
  // three stars, not one.
  if (picked == total) return 3;  // every coin, or a level without coins
  return picked == 0 ? 1 : 2;
}

LevelCoinCount CountLevelCoins(const PlayerController* chain) {
  LevelCoinCount out;
  if (!chain) return out;
  engine::SceneObject* content = chain->gameObject().parent();
  if (!content) return out;
  // A picked-up coin hides itself, so the hidden ones count too.
  for (const Coins* coin : content->GetComponentsInChildren<Coins>(true)) {
    ++out.total;
    if (coin->enter) ++out.picked;
  }
  return out;
}

void WinStarsDisplay::OnEnable() {
  const LevelCoinCount coins = CountLevelCoins(engine::SceneObject::FindComponent<PlayerController>());
  Show(WinStars(coins.picked, coins.total));
}

void WinStarsDisplay::Show(int count) {
  shown = std::clamp(count, 0, 3);
  for (int i = 0; i < 3; ++i)
    if (engine::Text* star = stars[size_t(i)].get()) star->color = i < shown ? kLit : kDim;
}

}  // namespace game
