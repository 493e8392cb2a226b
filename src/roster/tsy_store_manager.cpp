/*
 * Sells virtual items for coins in two stages, with a native prompt between them. Setup fills each
 * item button and ties it to its index; a press checks the balance, stores the item in the temp
 * fields and opens the prompt. The answer arrives later through a callback, which reads those
 * fields back to finish or drop the purchase. Since the balance can move while the prompt is open,
 * it is checked at both stages. Opening and closing the panel also refreshes the coin text and can
 * change the game's time scale.
 */
#include "roster/tsy_store_manager.hpp"

#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "engine/log.hpp"
#include "engine/time.hpp"
#include "football/scene_lookup.hpp"
#include "platform/native_services.hpp"
#include "roster/kit_singleton.hpp"
#include "screens/sfx_controller.hpp"

namespace {

using VelmarInteractive::Shared::SharedUtils;
using VelmarInteractive::Tessary::CurrencyTypes;
using VelmarInteractive::Tessary::SoundType;

void Alert(const std::string& title, const std::string& message) {
  platform::NativeAlerts::Get().ShowAlert(title, message, "Ok", nullptr);
}

}  // namespace

void TSY_StoreManager::Awake() {
  // A copy that fails the claim leaves before any setup, so it wires no buttons and schedules no
  // coin refresh.
  if (!roster::ClaimInstance(this)) return;
  SetupPanel();
  Invoke([this] { UpdateCoins(); }, 2.0f);
}

void TSY_StoreManager::OnDestroy() {
  // A duplicate being destroyed must not clear the reference to the store that is still
  // registered.
  if (Instance.get() == this) Instance.Reset();
}

// Adds a click listener to each button without removing earlier ones, so it has to run once per
// store; Awake is its only caller.
void TSY_StoreManager::SetupPanel() {
  if (StorePanel) StorePanel->SetActive(false);
  for (size_t i = 0; i < VirtualItems.size(); ++i) {
    const VirtualItem& item = VirtualItems[i];
    engine::Button* button = item.ItemButton.get();
    if (!button) {
      engine::Log::Warning("Store: item \"" + item.Name + "\" has no button");
      // An item without a button is skipped but keeps its index, so the ids of later items do not
      // shift.
      continue;
    }
    engine::SceneObject& b = button->gameObject();
    engine::SceneObject* name = b.FindChild("Name");
    engine::SceneObject* price = b.FindChild("Price");
    engine::SceneObject* icon = b.FindChild("Icon");
    // Each child is looked up and filled separately, so a button lacking one of them still shows
    // the others.
    if (auto* t = name ? name->GetComponent<engine::Text>() : nullptr) t->text = item.Name;
    if (auto* t = price ? price->GetComponent<engine::Text>() : nullptr) t->text = std::to_string(item.Price);
    if (auto* image = icon ? icon->GetComponent<engine::Image>() : nullptr) image->texture = item.Icon;
    if (!name || !price || !icon)
      engine::Log::Warning("Store: the button of item \"" + item.Name + "\" lacks a child \"Name\", \"Price\" or \"Icon\"");
    engine::Ref<TSY_StoreManager> self(this);
    // Captured by value, so each button keeps its own item index after the loop moves on.
    const int32_t id = int32_t(i);
    button->onClick.AddListener([self, id] {
      if (self) self->QueuePurchaseVirtualItem(id);
    });
  }
}

void TSY_StoreManager::OpenStore(bool StopTime) {
  UpdateCoins();
  if (StorePanel) StorePanel->SetActive(true);
  ButtonPressed();
  if (StopTime) engine::Time::SetScale(TSYSettings::GetPauseTimeScale());
}

void TSY_StoreManager::CloseStore() {
  UpdateCoins();
  if (StorePanel) StorePanel->SetActive(false);
  // Applied however the store was opened, even when OpenStore left time running.
  engine::Time::SetScale(TSYSettings::GetDefaultTimeScale());
  ButtonPressed();
}

void TSY_StoreManager::QueuePurchaseVirtualItem(int32_t id) {
  if (id < 0 || size_t(id) >= VirtualItems.size()) {
    engine::Log::Warning("Store: there is no item " + std::to_string(id));
    return;
  }
  const VirtualItem& item = VirtualItems[size_t(id)];
  // Refuses before any prompt appears. CurrencyCheck accepts coins only, so an item priced in
  // another currency always ends here.
  if (!CurrencyCheck(item.Price, item.Currency)) {
    Alert("Purchase Failed", std::string(" You don't have enough ") + NameOf(item.Currency) + ".");
    return;
  }
  // Set before the prompt opens, because the answer carries only the button's text and
  // PurchaseItem finds the item through this field.
  tempID = id;
  ShowPrompt(item.Name, std::to_string(item.Price), item.Identifier, item.Currency);
}

void TSY_StoreManager::ShowPrompt(const std::string& name, const std::string& price, const std::string& identifier,
                                  CurrencyTypes currency) {
  // Holding a value here is what lets PurchaseItem go ahead; Cancel empties it again.
  tempIdentifer = identifier;
  tempCurrency = currency;
  engine::Ref<TSY_StoreManager> self(this);
  platform::NativeAlerts::Get().ShowAlert(
      "Confirm your purchase", "Do you want to buy " + name + " for " + price + " " + NameOf(currency) + "?",
      std::vector<std::string>{"Purchase", "Cancel"}, [self](const std::string& pressed) {
        if (self) self->ConfirmItemPurchase(pressed);
      });
}

void TSY_StoreManager::ConfirmItemPurchase(const std::string& buttonPressed) {
  // The answer is compared with the exact button texts passed in ShowPrompt, so both places must
  // change together.
  if (buttonPressed == "Purchase") {
    PurchaseItem();
  } else if (buttonPressed == "Cancel") {
    tempID = 0;
    tempIdentifer.reset();
  }
}

void TSY_StoreManager::PurchaseItem() {
  if (!tempIdentifer) return;
  // The id is tested again because the temp fields are public and the item list may have changed
  // while the prompt was open.
  if (tempID < 0 || size_t(tempID) >= VirtualItems.size()) {
    engine::Log::Warning("Store: the pending purchase names no item (" + std::to_string(tempID) + ")");
    return;
  }
  const VirtualItem& item = VirtualItems[size_t(tempID)];
  SaveData& save = football::Progress();
  // With 150 coins and two prompts for 100-coin items, the first purchase leaves 50 and the second
  // is refused here.
  if (tempCurrency == CurrencyTypes::Coins) {
    // The balance may have changed since the prompt opened (another purchase confirmed first):
    // a purchase never leaves the coins below zero.
    if (save.Coins < item.Price) {
      Alert("Purchase Failed", std::string(" You don't have enough ") + NameOf(tempCurrency) + ".");
      return;
    }
    save.Coins -= item.Price;
  }
  if (*tempIdentifer == "onehundred_bullets") engine::Log::Info("One Hundred Bullets");
  if (GameManager::IsSFXControllerAvailable()) TSY_SFXController::Instance->PlaySingleSFX(SoundType::VirtualItemPurchased);
  TSY_SaveSystem::SaveProgress();
  Alert("Item Purchased", item.Name + " Added to Your Inventory !");
  UpdateCoins();
}

void TSY_StoreManager::UpdateCoins() {
  if (Coins) Coins->text = std::to_string(football::Progress().Coins);
}

bool TSY_StoreManager::CurrencyCheck(int32_t amount, CurrencyTypes currency) const {
  // An exact balance passes: 100 coins cover a price of 100.
  return currency == CurrencyTypes::Coins && football::Progress().Coins >= amount;
}

void TSY_StoreManager::ButtonPressed() {
  if (GameManager::IsSFXControllerAvailable()) TSY_SFXController::Instance->PlaySingleSFX(SoundType::ButtonPressed);
}

void TSY_StoreDemo::OpenStore() {
  if (TSY_StoreManager::Instance)
    TSY_StoreManager::Instance->OpenStore(false);
  else
    SharedUtils::ShowWarning_TSY("StoreManager Instace not found !");
}
