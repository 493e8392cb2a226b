// The native-services family: the device's own dialogs and services that the game reaches
// through one door each. Alert dialogs live here; the share sheet, review prompt and local
// notifications join the family beside them. Each service has Get() (the process's
// implementation, the desktop one on first use) and Install() (tests and ports replace it).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Alert dialogs with one or several buttons.
class NativeAlerts {
 public:
  // Receives the text of the button that was pressed.
  using Completion = std::function<void(const std::string& pressedButton)>;

  virtual ~NativeAlerts() = default;

  static NativeAlerts& Get();  // the process's alerts; the in-game panel on first use
  static void Install(std::unique_ptr<NativeAlerts> alerts);

  // Shows a modal alert. Exactly one press ends it: the dialog closes, then `done` runs with the
  // pressed button's text, on the main thread. An empty button list shows a single "OK".
  virtual void ShowAlert(const std::string& title, const std::string& message,
                         const std::vector<std::string>& buttons, Completion done) = 0;
  // The one-button form.
  void ShowAlert(const std::string& title, const std::string& message, const std::string& button,
                 Completion done) {
    ShowAlert(title, message, std::vector<std::string>{button}, std::move(done));
  }
};

}  // namespace platform
