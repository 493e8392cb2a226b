// The kit's in-game store: a persistent singleton with a panel of item buttons, each selling one
// virtual item for coins through a confirmation prompt, a currency check, the deduction, a sound,
// a save and a success message. The first store lives for the run; later copies destroy
// themselves at once. `TSY_StoreDemo` is the kit's demonstration screen that opens it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/enums.hpp"
#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/scene_object.hpp"
#include "engine/texture.hpp"
#include "engine/ui.hpp"

class TSY_StoreManager : public engine::Component {
 public:
  using CurrencyTypes = VelmarInteractive::Tessary::CurrencyTypes;

  // One item for sale; its index in VirtualItems is its id. The button has the children "Name"
  // (a text), "Price" (a text) and "Icon" (a picture).
  struct VirtualItem {
    std::string Name;
    std::string Description;  // not shown by the store
    std::string Identifier;   // the item's key for the game
    CurrencyTypes Currency = CurrencyTypes::Coins;
    int32_t Price = 0;
    std::shared_ptr<engine::Texture> Icon;
    engine::Ref<engine::Button> ItemButton;
  };

  static inline engine::Ref<TSY_StoreManager> Instance;  // the one live store

  std::vector<VirtualItem> VirtualItems;
  engine::Ref<engine::SceneObject> StorePanel;
  engine::Ref<engine::Text> Coins;  // the saved coin total
  int32_t tempID = 0;                          // item of the purchase awaiting confirmation
  std::optional<std::string> tempIdentifer;    // its identifier; none: no purchase pending
  CurrencyTypes tempCurrency = CurrencyTypes::Coins;

  // A later duplicate destroys its object at once; the first registers, survives scene
  // changes, sets up the panel and shows the coins 2 s later.
  void Awake() override;
  void OnDestroy() override;

  // Coins shown, panel shown, button sound; StopTime: the settings' pause time scale.
  void OpenStore(bool StopTime);
  // Coins shown, panel hidden, the settings' default time scale, button sound.
  void CloseStore();
  // Starts buying item id: the "Purchase Failed" alert, or the confirmation prompt.
  void QueuePurchaseVirtualItem(int32_t id);
  // The prompt's answer: "Purchase" buys, "Cancel" clears the pending item, others do nothing.
  void ConfirmItemPurchase(const std::string& buttonPressed);
  void UpdateCoins();
  // True only for Coins when the saved coins reach amount.
  bool CurrencyCheck(int32_t amount, CurrencyTypes currency) const;
  void ButtonPressed();

 private:
  void SetupPanel();
  void ShowPrompt(const std::string& name, const std::string& price, const std::string& identifier,
                  CurrencyTypes currency);
  void PurchaseItem();
};

// The kit's demonstration screen: a way into the store.
class TSY_StoreDemo : public engine::Component {
 public:
  // Opens the store without stopping time, or warns "StoreManager Instace not found !".
  void OpenStore();
};
