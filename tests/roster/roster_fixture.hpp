// The player selection as the game authors it, on a small roster of its own (a free kit, two
// kits for coins and one that comes with a level), with the screen switcher's three roots, a
// fresh progress record, player locking on, fades off and the screen's ad placement set.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/save_system.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "game/screens/player_selection_ui.hpp"
#include "platform/in_game_alerts.hpp"
#include "roster/tsy_player_selection.hpp"
#include "screens/interface_controller.hpp"
#include "screens/screens_fixture.hpp"
#include "service_slots.hpp"

class RosterTest : public ScreensTest {
 protected:
  using ItemPurchaseTypes = VelmarInteractive::Tessary::ItemPurchaseTypes;

  void SetUp() override {
    ScreensTest::SetUp();
    ResetServices<platform::NativeAlerts>();
    VelmarInteractive::Shared::SharedUtils::EnableLogs = true;
    TSYSettings& s = TSYSettings::Instance();
    s.FadeTransition = false;
    s.LockPlayers = true;
    s.EnableAdvertisements = false;
    s.AdPlacement = {{true, VelmarInteractive::Shared::PlacementNames::PlayerSelection,
                      VelmarInteractive::Shared::PlacementTypes::Network}};
    SaveData::Instance = std::make_unique<SaveData>();
  }
  void TearDown() override {
    ResetServices<platform::NativeAlerts>();
    ScreensTest::TearDown();
  }

  static game::SkinLayout Skin(const char* name, ItemPurchaseTypes kind, int32_t price, int32_t level = 0) {
    game::SkinLayout s;
    s.name = name;
    s.color = engine::Color::FromHex(0x808080);
    s.info = std::string("How to get ") + name;
    s.purchase = kind;
    s.price = price;
    s.levelRequired = level;
    return s;
  }
  static std::vector<game::SkinLayout> DefaultSkins() {
    return {Skin("Red", ItemPurchaseTypes::None, 0), Skin("Blue", ItemPurchaseTypes::VirtualItem, 100),
            Skin("Green", ItemPurchaseTypes::VirtualItem, 200), Skin("Gold", ItemPurchaseTypes::LevelBased, 0, 5)};
  }

  // The three roots and the switcher; the selection built on its root (inactive until Enter()).
  TSY_PlayerSelection* Build(const std::vector<game::SkinLayout>& skins = DefaultSkins()) {
    menuRoot = engine::SceneObject::Create("MainMenu");
    selectionRoot = engine::SceneObject::Create("PlayerSelection");
    gameplayRoot = engine::SceneObject::Create("GamePlay");
    selectionRoot->SetActive(false);
    gameplayRoot->SetActive(false);
    selection = game::BuildPlayerSelection(selectionRoot, skins);
    auto* switcher = engine::SceneObject::Create("InterfaceController")->AddComponent<TSY_InterfaceController>();
    switcher->DontOverrideActivation = true;
    switcher->MainMenu = menuRoot;
    switcher->PlayerSelection = selectionRoot;
    switcher->GamePlay = gameplayRoot;
    return selection;
  }
  // One entry of the screen from the menu, and the frames until the tiles have read their status.
  void Enter() {
    menuRoot->SetActive(false);
    selectionRoot->SetActive(false);
    selectionRoot->SetActive(true);
    StepFor(0.1);
  }
  engine::Button* ButtonNamed(const std::string& name) {
    for (auto* b : selectionRoot->GetComponentsInChildren<engine::Button>(true))
      if (b->gameObject().name() == name) return b;
    ADD_FAILURE() << "no button " << name;
    return nullptr;
  }
  Item* Tile(size_t i) {
    engine::Button* b = ButtonNamed("Tile" + std::to_string(i));
    return b ? b->GetComponent<Item>() : nullptr;
  }
  bool Shown(const engine::Ref<engine::SceneObject>& o) { return o && o->activeSelf(); }
  std::vector<platform::AlertPanel*> Alerts() {
    return static_cast<platform::InGameAlerts&>(platform::NativeAlerts::Get()).openPanels();
  }
  SaveData& Save() { return *SaveData::Instance; }
  // The unlock records as a string of 1 and 0, in roster order.
  std::string Records() {
    std::string out;
    for (const PlayerData& p : Save().PlayersData) out += p.isUnlocked ? '1' : '0';
    return out;
  }
  // The save file as written, read back into a fresh record.
  SaveData Saved() {
    SaveData d;
    d.OverwriteFromJson(nlohmann::json::parse(Slurp(TSY_SaveSystem::GetSavePath())));
    return d;
  }

  engine::SceneObject* menuRoot = nullptr;
  engine::SceneObject* selectionRoot = nullptr;
  engine::SceneObject* gameplayRoot = nullptr;
  TSY_PlayerSelection* selection = nullptr;
};
