// The desktop alert dialogs: a modal panel drawn by the game on a canvas above every screen,
// with a full-screen backdrop that catches the pointer so nothing underneath can be used while
// the alert is up. Alerts opened together stack, the latest on top. Panels survive scene loads.
#pragma once

#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "platform/native_services.hpp"

namespace platform {

// The root of one alert panel.
class AlertPanel final : public engine::Component {
 public:
  std::string title;
  std::string message;
  std::vector<engine::Ref<engine::Button>> buttons;  // in the order given, left to right

  // Presses the button at index as the pointer would; the first press wins.
  void Press(size_t index);
  // The button whose label is text, or nullptr.
  engine::Button* ButtonWithText(const std::string& text) const;

 private:
  friend class InGameAlerts;
  void Pressed(const std::string& text);
  NativeAlerts::Completion done_;
  bool answered_ = false;
};

class InGameAlerts final : public NativeAlerts {
 public:
  static constexpr int kSortOrder = 6000;  // above the ad overlays and the fader

  using NativeAlerts::ShowAlert;
  void ShowAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                 Completion done) override;

  // Alerts still open, oldest first.
  std::vector<AlertPanel*> openPanels() const;

 private:
  std::vector<engine::Ref<AlertPanel>> panels_;
};

}  // namespace platform
