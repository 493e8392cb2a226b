// The player selection screen on the gameplay scene's player-selection root: the roster of
// player skins, one unlock record per entry in the save, one entry on show at a time with its
// model, name, info and purchase button, paging, buying with coins, choosing, and the screen
// ad on every AdCounter-th entry. `Item` is one tile of the skin grid under it: its sibling
// index is its roster index; it shows its price while locked and buys and selects the skin.
//
// The skin the team wears in play is the saved choice when it names an entry the player owns;
// otherwise entry 0 (an edited or old save must not dress the team in a skin not owned).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/enums.hpp"
#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"

class TSY_PlayerSelection : public engine::Component {
 public:
  using ItemPurchaseTypes = VelmarInteractive::Tessary::ItemPurchaseTypes;

  // One roster entry.
  struct PlayerAttributes {
    std::string PlayerName;
    engine::Ref<engine::SceneObject> PlayerObject;  // the model shown for this entry
    std::string PlayerInfo;                         // shown while the entry is locked
    ItemPurchaseTypes PurchaseType = ItemPurchaseTypes::None;
    int32_t VirtualItemPrice = 0;  // coins
    int32_t LevelRequired = 0;     // saved Level needed for LevelBased
  };

  // The skin the team wears, and why it is not the saved choice when it is not.
  struct SkinChoice {
    int32_t index = 0;
    std::string problem;  // empty when the saved choice is worn
  };

  // ---- authored in the scene ----
  bool EnablePlayerInfo = false;
  std::vector<PlayerAttributes> Players;  // the roster; the index is the skin index everywhere
  engine::Ref<engine::SceneObject> notEnoughCoinsPanel;
  engine::Ref<engine::Camera> Uicamera;
  engine::Ref<engine::SceneObject> playersParent;  // parent of the roster models
  engine::Ref<engine::SceneObject> GameplayObj;
  engine::Ref<engine::Text> PlayerName;
  engine::Ref<engine::SceneObject> PlayerInfoObject;
  engine::Ref<engine::Text> PlayerInfoText;
  engine::Ref<engine::Text> CoinsAmount;
  engine::Ref<engine::Button> PurchaseButton_Virtual;
  engine::Ref<engine::Text> PurchaseAmount_Virtual;
  // Under the purchase button while the coins fall short: how many more the entry needs.
  engine::Ref<engine::Text> PurchaseShortfall_Virtual;
  engine::Ref<engine::Button> NextPlayer;
  engine::Ref<engine::Button> PreviousPlayer;
  engine::Ref<engine::SceneObject> ChoosePlayer;
  int32_t AdCounter = 3;  // the screen ad comes on every AdCounter-th entry
  // Called with the roster index after every coin purchase, on the screen or on a tile, once
  // the purchase sound has played (the grid lights the bought tile up with it).
  std::function<void(int32_t)> onPurchased;

  // ---- run-time state (kept while the gameplay scene lives) ----
  int32_t currentPlayer = 0;   // the entry on show
  int32_t currentCounter = 0;  // entries counted towards the screen ad

  // Screen entry: camera, screen ad, coins, unlock records (saved), the entry on show (the one
  // the screen was left on: its model under its name).
  void OnEnable() override;
  // Keeps the coin total on the saved coins while the screen is up.
  void LateUpdate() override;

  void SelectPrevious();  // button sound; the entry before; refresh
  void SelectNext();      // button sound; the entry after; refresh
  void SelectPlayer();    // button sound; GameManager::CurrentPlayer := currentPlayer; hides ChoosePlayer
  void PurchasePlayer(ItemPurchaseTypes purchaseType);  // buys the entry on show with coins
  void BackButton();      // button sound; back to the main menu
  void backBtn();         // shows GameplayObj
  // Coins -= amount, shown and saved. An amount above the balance (or below 0) is refused.
  void DecreaseCoins(int32_t amount);
  void SelectSkin(int32_t no);  // shows the model of entry no only
  void openNotEnoughCoins();    // hides the models, shows the not-enough-coins panel
  void closeNotEnoughCoins();   // hides the panel, shows the models again
  void UpdateCoinsText();
  bool IsPlayerUnlocked();      // the unlock test of the entry on show
  // Refresh of the entry on show: model, name, info, purchase and choose buttons, paging.
  void GetPlayerInfo();
  // Puts entry `index` on show and refreshes (the grid's tiles page the screen with it).
  void ShowPlayer(int32_t index);

  // The unlock test of entry `index`: None always; LevelBased from the saved level on;
  // VirtualItem when its record is unlocked. False outside the roster.
  bool IsPlayerUnlocked(int32_t index) const;
  // Whether the team may wear entry `index`: unlocked, or any entry when locking is off.
  bool IsSkinOwned(int32_t index) const;
  // The skin of a list of `skinCount` skins the team wears: the saved choice when it is inside
  // the list and (with a roster) owned, else entry 0 with the reason. The roster is the scene's
  // player selection, active or not; without one only the range is checked.
  static SkinChoice WornSkin(size_t skinCount);
  SkinChoice WornSkinOf(size_t skinCount) const;

 private:
  void ButtonPressed();
  void EnsureRecords();
  friend class Item;
  void Purchased(int32_t index);  // the purchase sound, then onPurchased
  // The purchase button on show is usable only with the coins for it; else it says how many
  // more it needs.
  void UpdatePurchaseShortfall();

  int32_t shownCoins_ = 0;  // what CoinsAmount shows
};

// One tile of the skin grid; its sibling index is its roster index.
class Item : public engine::Component {
 public:
  engine::Ref<TSY_PlayerSelection> playerSelection;
  engine::Ref<engine::SceneObject> coinBg;  // the price badge
  engine::Ref<engine::Text> coinText;       // the price
  engine::Ref<engine::SceneObject> coinIcon;  // on the badge of a skin coins buy
  engine::Ref<engine::SceneObject> lockIcon;  // on the badge of a skin a level unlocks
  engine::Ref<engine::SceneObject> inUse;     // shown on the tile of the skin the team wears
  bool isPurchased = false;
  int32_t price = 0;

  // The highlight follows the worn skin; the status follows 0.05 s later.
  void OnEnable() override;
  // Buys the skin with coins if it is not owned (the not-enough-coins panel when short), then selects it.
  void PurchaseOrSelect();
  // Moves the highlight here, shows this model and saves this skin as the selection.
  void Select();
  // Reads the tile's state from the save and the roster: owned or not, price or level, badge,
  // and whether the team wears it.
  void UdpateItemStatus();

  int32_t index() const;  // the sibling index

 private:
  bool WaitsForLevel() const;  // a level-based entry below its level: no coins can buy it
  const TSY_PlayerSelection::PlayerAttributes* Entry() const;
};
