/*
 * Handles browsing, buying and wearing skins through one shared index: the position in Players is
 * also the position of the unlock record in the save and the sibling position of the grid tile.
 * Entering the screen fills up the records first, then shows the current entry; paging only sets
 * currentPlayer and leaves GetPlayerInfo to clamp it and rebuild the view. Tiles work straight on
 * roster and save, and store their choice as LastSelectedSkin, while SelectPlayer sets the game
 * manager's CurrentPlayer. Both ways of buying take the coins, set the record and report through
 * Purchased. WornSkinOf checks the saved skin and falls back to entry 0.
 */
#include "roster/tsy_player_selection.hpp"

#include <string>

#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "engine/log.hpp"
#include "football/scene_lookup.hpp"
#include "monetization/ad_placement_policy.hpp"
#include "platform/native_services.hpp"
#include "screens/interface_controller.hpp"
#include "screens/sfx_controller.hpp"

namespace {

using VelmarInteractive::Shared::PlacementNames;
using VelmarInteractive::Shared::SharedUtils;
using VelmarInteractive::Tessary::ItemPurchaseTypes;
using VelmarInteractive::Tessary::SoundType;

// A reference left unset is skipped, so a scene may leave out optional objects.
void SetActive(const engine::Ref<engine::SceneObject>& o, bool active) {
  if (o) o->SetActive(active);
}

// Without a sound controller the call does nothing, so button handlers need no check of their own.
void PlaySound(SoundType sound) {
  if (GameManager::IsSFXControllerAvailable()) TSY_SFXController::Instance->PlaySingleSFX(sound);
}

// The one-button alert of the native-services family.
void Alert(const std::string& title, const std::string& message) {
  platform::NativeAlerts::Get().ShowAlert(title, message, "Ok", nullptr);
}

// The sign is tested before the cast, so -1 is rejected as negative and never compared as a huge
// unsigned number.
bool InRange(int32_t index, size_t count) { return index >= 0 && size_t(index) < count; }

}  // namespace

// ---- TSY_PlayerSelection ----

void TSY_PlayerSelection::OnEnable() {
  // The camera: the screen's own starts afresh.
  if (Uicamera) {
    Uicamera->SetEnabled(false);
    Uicamera->SetEnabled(true);
  }
  // The screen ad: on the first entry, then every AdCounter-th.
  const int32_t c = currentCounter;
  // The count goes up on each entry, and the ad decision uses the value from before. With
  // AdCounter 3, entry one sees 0 and shows the ad, entry two leaves 2, entry three reaches 3 and
  // resets to 0, so entry four shows the ad again.
  currentCounter = c + 1;
  if (c == 0) {
    if (const auto placement = TSYSettings::GetPlacementByName(PlacementNames::PlayerSelection))
      AdsManager::ShowAds(*placement);
    else
      SharedUtils::ShowWarning_TSY(std::string("Placement not defined for ") + NameOf(PlacementNames::PlayerSelection) +
                                   " in TSYSettings !");
  } else if (c + 1 == AdCounter) {
    currentCounter = 0;
  }
  // The coin total, as saved.
  UpdateCoinsText();
  // The unlock records: one per roster entry.
  EnsureRecords();
  // Must come after EnsureRecords, because ownership of a coin skin is read from its record. The
  // result serves only the warning here; the entry on show stays currentPlayer.
  const SkinChoice worn = WornSkinOf(Players.size());
  if (!worn.problem.empty()) engine::Log::Warning("Player selection: " + worn.problem);
  // The entry: the screen opens where the player left it.
  GetPlayerInfo();
  // The model on show: that entry's own, under its name (the worn skin has its tile
  // highlighted in the grid).
  SelectSkin(currentPlayer);
}

void TSY_PlayerSelection::LateUpdate() {
  // Coins also change while the screen is up (a reward, a pick-up, a purchase elsewhere): the
  // total follows the save.
  if (CoinsAmount && SaveData::Instance && SaveData::Instance->Coins != shownCoins_) {
    // This also stores the new total in shownCoins_, so the branch runs once per change and not on
    // every frame.
    UpdateCoinsText();
    UpdatePurchaseShortfall();
  }
}

// Acts only while the purchase button is itself active, so callers must show the button first. It
// reads the price of the entry on show and can be repeated after any change of coins.
void TSY_PlayerSelection::UpdatePurchaseShortfall() {
  if (!PurchaseButton_Virtual || !PurchaseButton_Virtual->gameObject().activeSelf()) return;
  if (!InRange(currentPlayer, Players.size())) return;
  // A price above the balance: the button is off and says what is missing.
  const int32_t missing = Players[size_t(currentPlayer)].VirtualItemPrice - football::Progress().Coins;
  // A price equal to the balance can be paid: price 500 with 500 coins gives missing 0 and a
  // usable button, while 499 coins gives 1 and the singular text.
  PurchaseButton_Virtual->interactable = missing <= 0;
  if (PurchaseShortfall_Virtual) {
    PurchaseShortfall_Virtual->gameObject().SetActive(missing > 0);
    PurchaseShortfall_Virtual->text =
        missing > 0 ? std::to_string(missing) + (missing == 1 ? " more coin needed" : " more coins needed") : "";
  }
}

void TSY_PlayerSelection::EnsureRecords() {
  TSYSettings::SetTotalPlayers(int32_t(Players.size()));
  auto& records = football::Progress().PlayersData;
  if (records.empty()) {
    // In a new save only entry 0 starts unlocked, so a coin-priced first skin is owned from the
    // beginning.
    for (size_t i = 0; i < Players.size(); ++i) records.push_back(PlayerData{i == 0});
  } else {
    // A roster that grew gets locked records for its new entries; a longer list (a roster that
    // shrank) is kept as it is and its extra records are never read.
    while (records.size() < Players.size()) records.push_back(PlayerData{false});
  }
  TSY_SaveSystem::SaveProgress();
}

// Rebuilds the view from currentPlayer and the save, so it is called again after paging and after
// a purchase. The purchase button is first reset to hidden and without listeners, and only a
// locked coin entry brings it back.
void TSY_PlayerSelection::GetPlayerInfo() {
  const int32_t count = int32_t(Players.size());
  SetActive(PlayerInfoObject, EnablePlayerInfo);
  if (count == 0) {
    engine::Log::Warning("Player selection: the roster is empty; nothing to show");
    if (PurchaseButton_Virtual) PurchaseButton_Virtual->gameObject().SetActive(false);
    SetActive(ChoosePlayer, false);
    return;
  }
  // Paging may step one past either end and relies on this clamp: with four entries, -1 becomes 0
  // and 4 becomes 3. The empty roster has already returned, so count - 1 is a valid index.
  if (!InRange(currentPlayer, Players.size())) currentPlayer = currentPlayer < 0 ? 0 : count - 1;
  const PlayerAttributes& entry = Players[size_t(currentPlayer)];
  for (int32_t i = 0; i < count; ++i) SetActive(Players[size_t(i)].PlayerObject, i == currentPlayer);
  if (PlayerName) PlayerName->text = entry.PlayerName;

  if (PurchaseButton_Virtual) {
    PurchaseButton_Virtual->gameObject().SetActive(false);
    // Each refresh of a locked coin entry adds a listener. Without clearing the old ones, a single
    // click would run the purchase several times.
    PurchaseButton_Virtual->onClick.RemoveAllListeners();
  }
  if (PurchaseShortfall_Virtual) PurchaseShortfall_Virtual->gameObject().SetActive(false);
  // With locking off nothing needs buying, so the purchase button stays hidden as set above.
  if (!TSYSettings::GetLockPlayers()) return;

  if (IsPlayerUnlocked()) {
    SetActive(ChoosePlayer, GameManager::Instance().CurrentPlayer != currentPlayer);
    // The info text belongs to a locked entry; an unlocked one shows none rather than another's.
    if (PlayerInfoText) PlayerInfoText->text.clear();
  } else {
    SetActive(ChoosePlayer, false);
    if (EnablePlayerInfo) SetActive(PlayerInfoObject, true);
    if (PlayerInfoText) PlayerInfoText->text = entry.PlayerInfo;
    if (entry.PurchaseType == ItemPurchaseTypes::VirtualItem && PurchaseButton_Virtual) {
      // The listener keeps a checked reference instead of a bare this, and tests it at the time of
      // the click.
      engine::Ref<TSY_PlayerSelection> self(this);
      PurchaseButton_Virtual->onClick.AddListener([self] {
        if (self) self->PurchasePlayer(ItemPurchaseTypes::VirtualItem);
      });
      // The button has to be active before UpdatePurchaseShortfall runs, since that method returns
      // at once for an inactive one.
      PurchaseButton_Virtual->gameObject().SetActive(true);
      if (PurchaseAmount_Virtual) PurchaseAmount_Virtual->text = std::to_string(entry.VirtualItemPrice);
      UpdatePurchaseShortfall();
    }
  }

  if (currentPlayer == 0) {
    if (PreviousPlayer) PreviousPlayer->interactable = false;
    if (NextPlayer) NextPlayer->interactable = count > 1;
  } else {
    if (PreviousPlayer) PreviousPlayer->interactable = true;
    if (NextPlayer) NextPlayer->interactable = currentPlayer + 1 < count;
  }
}

void TSY_PlayerSelection::SelectPrevious() {
  ButtonPressed();
  currentPlayer -= 1;
  GetPlayerInfo();
}

void TSY_PlayerSelection::SelectNext() {
  ButtonPressed();
  currentPlayer += 1;
  GetPlayerInfo();
}

void TSY_PlayerSelection::ShowPlayer(int32_t index) {
  currentPlayer = index;
  GetPlayerInfo();
}

// Sets the choice in the game manager only; the saved LastSelectedSkin, which decides the worn
// skin, is not touched here.
void TSY_PlayerSelection::SelectPlayer() {
  ButtonPressed();
  GameManager::Instance().CurrentPlayer = currentPlayer;
  SetActive(ChoosePlayer, false);
}

// Buys the entry on show; other purchase types and an index outside the roster are ignored.
// Success or not, it ends with a save and a full refresh, which after a purchase finds the entry
// unlocked and hides the button.
void TSY_PlayerSelection::PurchasePlayer(ItemPurchaseTypes purchaseType) {
  if (purchaseType != ItemPurchaseTypes::VirtualItem) return;
  if (!InRange(currentPlayer, Players.size())) return;
  const PlayerAttributes& entry = Players[size_t(currentPlayer)];
  SaveData& save = football::Progress();
  const int32_t price = entry.VirtualItemPrice;
  if (save.Coins < price) {
    Alert("Purchase Failed", " You need " + std::to_string(price) + " coins to buy this item.");
  } else {
    save.Coins -= price;
    if (InRange(currentPlayer, save.PlayersData.size())) save.PlayersData[size_t(currentPlayer)].isUnlocked = true;
    // This runs the onPurchased callback while entry still refers into Players, so the callback
    // must not resize the roster.
    Purchased(currentPlayer);
    Alert("Player Unlocked", " You have unlocked " + entry.PlayerName + ".");
  }
  TSY_SaveSystem::SaveProgress();
  UpdateCoinsText();
  GetPlayerInfo();
}

void TSY_PlayerSelection::BackButton() {
  ButtonPressed();
  TSY_InterfaceController* screens = TSY_InterfaceController::Instance.get();
  if (!screens) {
    engine::Log::Warning("Player selection: no screen switcher to go back to the main menu with");
    return;
  }
  screens->ToggleObjects(screens->PlayerSelection.get(), screens->MainMenu.get());
}

void TSY_PlayerSelection::backBtn() { SetActive(GameplayObj, true); }

void TSY_PlayerSelection::DecreaseCoins(int32_t amount) {
  SaveData& save = football::Progress();
  // A negative amount is refused because subtracting it would add coins. Taking exactly the whole
  // balance is allowed and leaves 0.
  if (amount < 0 || amount > save.Coins) {
    engine::Log::Warning("Player selection: cannot take " + std::to_string(amount) + " coins from a balance of " +
                         std::to_string(save.Coins) + "; coins unchanged");
    return;
  }
  save.Coins -= amount;
  UpdateCoinsText();
  TSY_SaveSystem::SaveProgress();
}

// Changes only which model is visible; currentPlayer, the name and the buttons stay as they are. A
// number outside the roster hides every model.
void TSY_PlayerSelection::SelectSkin(int32_t no) {
  for (size_t i = 0; i < Players.size(); ++i) SetActive(Players[i].PlayerObject, int32_t(i) == no);
}

// Hides the parent and not the single models, so closing the panel brings back the same model as
// before.
void TSY_PlayerSelection::openNotEnoughCoins() {
  SetActive(playersParent, false);
  SetActive(notEnoughCoinsPanel, true);
}

void TSY_PlayerSelection::closeNotEnoughCoins() {
  SetActive(notEnoughCoinsPanel, false);
  SetActive(playersParent, true);
}

void TSY_PlayerSelection::UpdateCoinsText() {
  // Recorded even without a text to fill, as LateUpdate compares the save against this value.
  shownCoins_ = football::Progress().Coins;
  if (CoinsAmount) CoinsAmount->text = std::to_string(shownCoins_);
}

bool TSY_PlayerSelection::IsPlayerUnlocked() { return IsPlayerUnlocked(currentPlayer); }

bool TSY_PlayerSelection::IsPlayerUnlocked(int32_t index) const {
  if (!InRange(index, Players.size())) return false;
  const PlayerAttributes& entry = Players[size_t(index)];
  const SaveData& save = football::Progress();
  switch (entry.PurchaseType) {
    // The required level itself is enough: LevelRequired 4 unlocks at saved Level 4. The record
    // plays no part in this case.
    case ItemPurchaseTypes::LevelBased: return save.Level >= entry.LevelRequired;
    case ItemPurchaseTypes::VirtualItem:
      return InRange(index, save.PlayersData.size()) && save.PlayersData[size_t(index)].isUnlocked;
    case ItemPurchaseTypes::None: return true;
  }
  // Reached only for a purchase type that matches none of the cases; such an entry counts as
  // locked.
  return false;
}

bool TSY_PlayerSelection::IsSkinOwned(int32_t index) const {
  if (!InRange(index, Players.size())) return false;
  return !TSYSettings::GetLockPlayers() || IsPlayerUnlocked(index);
}

// Checks the range of the caller's list first, then ownership, so that each failure gets its own
// message. The save is not corrected; only the returned index falls back to 0.
TSY_PlayerSelection::SkinChoice TSY_PlayerSelection::WornSkinOf(size_t skinCount) const {
  const int32_t saved = football::Progress().LastSelectedSkin;
  if (!InRange(saved, skinCount))
    return {0, "the saved skin " + std::to_string(saved) + " is not one of the " + std::to_string(skinCount) +
                   " skins; wearing skin 0"};
  // skinCount can be larger than the roster. With 6 skins, 5 entries and saved skin 5, the range
  // test passes but ownership fails, and the name is given as "?".
  if (!IsSkinOwned(saved))
    return {0, "the saved skin " + std::to_string(saved) + " (" +
                   (InRange(saved, Players.size()) ? Players[size_t(saved)].PlayerName : std::string("?")) +
                   ") is locked; wearing skin 0"};
  return {saved, {}};
}

TSY_PlayerSelection::SkinChoice TSY_PlayerSelection::WornSkin(size_t skinCount) {
  if (const TSY_PlayerSelection* roster = football::FindSceneComponent<TSY_PlayerSelection>())
    return roster->WornSkinOf(skinCount);
  // Without a roster in the scene there is nothing to test ownership against, so any saved index
  // inside the list is accepted.
  const int32_t saved = football::Progress().LastSelectedSkin;
  if (InRange(saved, skinCount)) return {saved, {}};
  return {0, "the saved skin " + std::to_string(saved) + " is not one of the " + std::to_string(skinCount) +
                 " skins; wearing skin 0"};
}

void TSY_PlayerSelection::ButtonPressed() { PlaySound(SoundType::ButtonPressed); }

void TSY_PlayerSelection::Purchased(int32_t index) {
  PlaySound(SoundType::VirtualItemPurchased);
  if (onPurchased) onPurchased(index);
}

// ---- Item ----

int32_t Item::index() const { return int32_t(gameObject().siblingIndex()); }

// Gives null when the tile has no screen or lies beyond the roster. A result that is not null
// therefore also proves playerSelection is set, which the callers rely on. The pointer goes into
// Players and lasts only as long as that list is not resized.
const TSY_PlayerSelection::PlayerAttributes* Item::Entry() const {
  if (!playerSelection || !InRange(index(), playerSelection->Players.size())) return nullptr;
  return &playerSelection->Players[size_t(index())];
}

bool Item::WaitsForLevel() const {
  const auto* entry = Entry();
  return entry && entry->PurchaseType == ItemPurchaseTypes::LevelBased && !playerSelection->IsPlayerUnlocked(index());
}

void Item::OnEnable() {
  const size_t skins = playerSelection ? playerSelection->Players.size() : 0;
  // Without a screen to ask, the highlight follows the saved number unchecked.
  const int32_t worn = playerSelection ? playerSelection->WornSkinOf(skins).index : football::Progress().LastSelectedSkin;
  if (auto* highlight = GetComponent<engine::Image>()) highlight->SetEnabled(index() == worn);
  Invoke([this] { UdpateItemStatus(); }, 0.05f);
}

// Refreshes the cached isPurchased and price, which PurchaseOrSelect depends on. A tile without a
// roster entry hides its badge and keeps its other state.
void Item::UdpateItemStatus() {
  const auto* entry = Entry();
  if (!entry) {
    engine::Log::Warning("Player selection: grid tile " + std::to_string(index()) + " has no roster entry");
    if (coinBg) coinBg->SetActive(false);
    return;
  }
  const auto& records = football::Progress().PlayersData;
  // The grid goes by the same unlock test as the screen: a free skin, or a level skin whose
  // level is reached, is owned without a purchase record.
  isPurchased = (InRange(index(), records.size()) && records[size_t(index())].isUnlocked) ||
                (entry->PurchaseType != ItemPurchaseTypes::VirtualItem && playerSelection->IsPlayerUnlocked(index()));
  price = entry->VirtualItemPrice;
  const bool level = WaitsForLevel();
  // The label is one above the stored level: LevelRequired 4 reads "LV 5". The sum is done in 64
  // bits so that the largest int32_t cannot overflow.
  if (!isPurchased && coinText)
    coinText->text = level ? "LV " + std::to_string(int64_t{entry->LevelRequired} + 1) : std::to_string(price);
  if (coinBg) coinBg->SetActive(!isPurchased);
  if (coinIcon) coinIcon->SetActive(!level);
  if (lockIcon) lockIcon->SetActive(level);
  if (inUse) inUse->SetActive(index() == playerSelection->WornSkinOf(playerSelection->Players.size()).index);
}

void Item::PurchaseOrSelect() {
  if (!Entry()) {
    engine::Log::Warning("Player selection: grid tile " + std::to_string(index()) + " has no roster entry");
    return;
  }
  // Coins or level may have changed since the tile was enabled, so ownership and price are read
  // again before deciding.
  UdpateItemStatus();
  if (!isPurchased) {
    // A level skin is earned by playing; coins do not buy it.
    if (WaitsForLevel()) return;
    SaveData& save = football::Progress();
    if (save.Coins < price) {
      playerSelection->openNotEnoughCoins();
      return;
    }
    // Coins and record are changed before the one save that follows, so the payment and the unlock
    // are stored together.
    save.Coins -= price;
    if (InRange(index(), save.PlayersData.size())) save.PlayersData[size_t(index())].isUnlocked = true;
    TSY_SaveSystem::SaveProgress();
    playerSelection->UpdateCoinsText();
    UdpateItemStatus();
    // Selecting comes before Purchased, so the onPurchased callback already finds this skin
    // highlighted and saved as the choice.
    Select();
    playerSelection->Purchased(index());
    return;
  }
  Select();
}

// Does not test ownership itself; PurchaseOrSelect does that first. If a locked skin were saved
// here, WornSkinOf would still answer entry 0 while locking is on.
void Item::Select() {
  if (engine::SceneObject* parent = gameObject().parent())
    for (size_t i = 0; i < parent->childCount(); ++i)
      if (auto* image = parent->child(i)->GetComponent<engine::Image>()) image->SetEnabled(false);
  // The loop above also switched off this tile's own image, so it has to be switched on
  // afterwards.
  if (auto* image = GetComponent<engine::Image>()) image->SetEnabled(true);
  if (playerSelection) playerSelection->SelectSkin(index());
  football::Progress().LastSelectedSkin = index();
  TSY_SaveSystem::SaveProgress();
  // "in use" moves with the choice.
  if (engine::SceneObject* parent = gameObject().parent())
    for (Item* tile : parent->GetComponentsInChildren<Item>())
      if (tile->inUse) tile->inUse->SetActive(tile == this);
}
