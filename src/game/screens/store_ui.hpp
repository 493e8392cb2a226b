// The kit's coin store as authored: the persistent store object with its panel of item buttons
// and the demonstration screen that opens it (reached from the settings dialog). The items are
// the kit's demonstration items; buying one costs its coins and grants nothing else.
#pragma once

#include <vector>

#include "roster/tsy_store_manager.hpp"

namespace engine {
class SceneObject;
}

namespace game {

inline constexpr int kStoreSortOrder = 4000;  // over the screens, under ads, banners and alerts

// The demonstration items, with their icons.
std::vector<TSY_StoreManager::VirtualItem> StoreDemoItems();

// A root "StoreManager" object (canvas, hidden "StorePanel" with one button per item and a
// "CloseButton") carrying TSY_StoreManager. A store that already lives keeps its place: the new
// object then removes itself, and the result is nullptr.
TSY_StoreManager* BuildStore();

// The demonstration screen "StoreDemoScreen" under parent, built hidden: what the store is and
// the buttons "OpenStoreButton" and "CloseStoreDemoButton".
engine::SceneObject* BuildStoreDemoScreen(engine::SceneObject* parent);

}  // namespace game
