// A label that shows the saved coin total and follows it: a purchase, an outcome reward, a
// pick-up or a reset shows on the next frame wherever the label is (menu, level, store).
#pragma once

#include <cstdint>
#include <optional>

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace game {

class CoinTotalLabel final : public engine::Component {
 public:
  engine::Ref<engine::Text> text;  // unassigned: the Text on this object

  void OnEnable() override;
  void LateUpdate() override;
  // Writes the saved coins into the text now (nothing without a save record).
  void Refresh();

 private:
  std::optional<int32_t> shown_;
};

}  // namespace game
