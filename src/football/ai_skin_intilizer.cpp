// The defenders' skins.
#include "football/ai_skin_intilizer.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/save_system.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "football/kit.hpp"
#include "football/scene_lookup.hpp"
#include "level/tsy_gameplay.hpp"
#include "roster/tsy_player_selection.hpp"

void AiSkinIntilizer::OnEnable() {
  if (!tsy_GamePlay) tsy_GamePlay = football::FindGamePlay();
  if (!isBodiesIntialize) {
    isBodiesIntialize = true;
    AiBodies.clear();
    engine::SceneObject& self = gameObject();
    for (size_t i = 0; i < self.childCount(); ++i) {
      engine::SceneObject* o = self.child(i);
      if (o->childCount() > 0) o = o->child(0);
      else o = nullptr;
      if (o && o->childCount() > 1) o = o->child(1);
      else o = nullptr;
      if (o && o->childCount() > 0) o = o->child(0);
      else o = nullptr;
      if (!o) {
        engine::Log::Warning("AiSkinIntilizer: \"" + self.child(i)->name() +
                             "\" has no body at child 0 / child 1 / child 0; it keeps its look");
        continue;
      }
      AiBodies.emplace_back(o);
    }
  }
  GetRandomAiSkin();
  SetAiSkin();
}

void AiSkinIntilizer::GetRandomAiSkin() {
  haveSkin_ = false;
  if (!tsy_GamePlay || tsy_GamePlay->Skins.empty()) {
    engine::Log::Warning("AiSkinIntilizer: no skins to choose from; the defenders keep their look");
    return;
  }
  const auto& skins = tsy_GamePlay->Skins;
  const int32_t count = int32_t(skins.size());
  // The team wears the saved skin only when it is in the list and owned (else skin 0), so the
  // skin it really wears is the one to avoid.
  const int32_t player = TSY_PlayerSelection::WornSkin(skins.size()).index;
  int32_t index;
  if (count == 1) {
    engine::Log::Warning("AiSkinIntilizer: only one skin exists, so the defenders wear the player's skin");
    index = 0;
  } else {
    // Uniform over the other skins whose kit anyone tells apart from the team's (lightness and
    // pattern under every common colour vision). A skin without a kit counts as apart. When
    // none is, the one that stands out most: the draw is still made, so that the game's random
    // numbers run the same whatever the kits.
    const std::optional<football::KitDesign> team = football::KitOf(skins[size_t(player)]);
    std::vector<int32_t> apart;
    int32_t best = player == 0 ? 1 : 0;
    float bestDistance = -1;
    for (int32_t i = 0; i < count; ++i) {
      if (i == player) continue;
      const std::optional<football::KitDesign> kit = football::KitOf(skins[size_t(i)]);
      const float distance = team && kit ? football::KitDistance(*team, *kit) : football::kKitMinDistance;
      if (distance >= football::kKitMinDistance) apart.push_back(i);
      if (distance > bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    const int32_t drawn = engine::Random::Range(0, std::max<int32_t>(1, int32_t(apart.size())));
    index = apart.empty() ? best : apart[size_t(drawn)];
  }
  AiMat = skins[size_t(index)];
  haveSkin_ = true;
}

void AiSkinIntilizer::SetAiSkin() {
  if (!haveSkin_) return;
  for (auto& body : AiBodies)
    if (body)
      if (auto* mr = body->GetComponent<engine::MeshRenderer>()) mr->material = AiMat;
}
