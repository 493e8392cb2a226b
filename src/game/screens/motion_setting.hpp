// The settings dialog's "reduce motion" switch: it shows the stored value whenever the dialog
// opens and on Discard; Save stores it in the save record, which the dialog's Save then writes.
#pragma once

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace game {

class MotionSetting final : public engine::Component {
 public:
  engine::Ref<engine::Toggle> toggle;

  void OnEnable() override;  // LoadStoredValue()
  // The switch = the stored value (off before a save record is loaded).
  void LoadStoredValue();
  // The stored value = the switch (the file is written by the dialog's Save).
  void Store();
};

}  // namespace game
