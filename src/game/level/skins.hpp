// The player skins (assets/levels/skins.json): their look as materials for the gameplay
// controller's `Skins`, the roster facts the player selection shows (name, price, unlock rule),
// and the player characters for the controller's `Players`, one per skin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/enums.hpp"
#include "engine/material.hpp"
#include "football/kit.hpp"
#include "game/level/level_builder.hpp"

namespace engine {
class SceneObject;
}

namespace game {

// One skin as authored.
struct SkinLayout {
  std::string name;
  engine::Color color;
  std::string info;  // shown on the player selection while the skin is locked
  VelmarInteractive::Tessary::ItemPurchaseTypes purchase = VelmarInteractive::Tessary::ItemPurchaseTypes::None;
  int32_t price = 0;          // coins, for VirtualItem
  int32_t levelRequired = 0;  // saved level, for LevelBased
  // The kit: `color` is the shirt's. What the entry leaves out follows from the shirt colour
  // (football::DefaultKit) and, for the pattern and number, from its place in the file.
  std::optional<football::KitPattern> pattern;
  std::optional<engine::Color> trim, shorts, socks;
  std::optional<int> number;
  size_t order = 0;  // place in the catalog

  football::KitDesign Kit() const;
  engine::Material ToMaterial() const;  // the material the team-mates wear: the kit's texture
};

// The skins of a file, and the entries (or the file) that were refused.
struct SkinCatalog {
  std::vector<SkinLayout> skins;
  std::vector<LayoutError> errors;
};
// Reads the skins file. A refused entry is logged as an engine error and left out; when fewer
// than two are left (the defender needs one the player does not wear), two plain skins are
// added.
SkinCatalog LoadSkins(const std::string& path, const std::string& file = "levels/skins.json");

// The skins' materials, in order.
std::vector<engine::Material> SkinMaterials(const std::vector<SkinLayout>& skins);

// A player character per skin below parent, each inactive and named "Captain <skin name>": the
// chosen roster player is the team's captain, the first kicker of every level, and shows as the
// captain's armband in the skin's colour on that team-mate's arm (nothing else of it stands on
// the pitch). Without a level in play the armband is hidden.
std::vector<engine::SceneObject*> BuildPlayerCharacters(const std::vector<SkinLayout>& skins,
                                                        engine::SceneObject* parent);

// Keeps its object on the first team-mate of the level in play, at the right upper arm.
class CaptainArmband final : public engine::Component {
 public:
  void LateUpdate() override;

 private:
  engine::Ref<engine::SceneObject> wearer_;
};

}  // namespace game
