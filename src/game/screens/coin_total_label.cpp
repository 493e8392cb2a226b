#include "game/screens/coin_total_label.hpp"

#include <string>

#include "core/save_system.hpp"
#include "engine/scene_object.hpp"

namespace game {

void CoinTotalLabel::OnEnable() {
  if (!text) text = GetComponent<engine::Text>();
  shown_.reset();  // written afresh, whatever another writer left in the text
  Refresh();
}

void CoinTotalLabel::LateUpdate() {
  if (SaveData::Instance && shown_ != SaveData::Instance->Coins) Refresh();
}

void CoinTotalLabel::Refresh() {
  if (!text || !SaveData::Instance) return;
  shown_ = SaveData::Instance->Coins;
  text->text = std::to_string(*shown_);
}

}  // namespace game
