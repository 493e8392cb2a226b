// Privacy consent: asks the consent-region service whether the player is in the European
// Economic Area, shows the consent dialogue there to a player who has not answered yet, and
// keeps the answer in the key-value store under "ConsentGiven" (1 given, 0 refused, 2 not yet
// asked). Hiding the dialogue, or not needing it, starts mediation through the facade.
// While the dialogue is shown the game runs at a thousandth of its speed; hiding it restores the
// speed it slowed, and touches nothing it did not change.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "engine/ui.hpp"

namespace engine {
class SceneObject;
}

namespace VelmarInteractive::Pallora {

// Where the region check placed the player.
enum class EEARegionStatus : int32_t { Unknown = 0, InEEA = 1, NotInEEA = 2 };

const char* NameOf(EEARegionStatus v);  // "" outside the enumeration
bool TryParse(std::string_view text, EEARegionStatus& out);

}  // namespace VelmarInteractive::Pallora

class ConsentDialogue;

class PL_PrivacyConsent : public engine::Component {
 public:
  using EEARegionStatus = VelmarInteractive::Pallora::EEARegionStatus;

  // The region service's reply.
  struct GoogleServiceResponse {
    bool is_request_in_eea_or_unknown = false;
    bool IsFromEEA() const { return is_request_in_eea_or_unknown; }

    // Reads a reply body. Nothing (and *error empty) when there is nothing to read: an empty
    // body, or an object without the member. Nothing with *error set when the body is not a JSON
    // object or the member is not a boolean.
    static std::optional<GoogleServiceResponse> FromJson(std::string_view text, std::string* error);
  };

  static constexpr const char* kConsentKey = "ConsentGiven";
  static constexpr int32_t kConsentRefused = 0;
  static constexpr int32_t kConsentAccepted = 1;
  static constexpr int32_t kConsentNotAsked = 2;
  static constexpr float kDialogueTimeScale = 0.001f;
  // Path of the region request after the region service's base address.
  static constexpr const char* kRegionPath = "/getconfig/pubvendors";
  static constexpr const char* kLandscapeDialoguePath = "VelmarInteractive/Pallora/Privacy/Prefabs/Consent-Dialogue (Landscape)";
  static constexpr const char* kPortraitDialoguePath = "VelmarInteractive/Pallora/Privacy/Prefabs/Consent-Dialogue (Portrait)";

  engine::Ref<engine::SceneObject> ConsentDialogue;  // the dialogue instance (a child of this object)
  engine::Ref<::ConsentDialogue> _consent;           // its controller
  EEARegionStatus Region = EEARegionStatus::Unknown;

  // Stores 2 under "ConsentGiven" when the key is absent, then starts the region check. While a
  // check is already running, a second call leaves that one to finish the flow.
  void InitializePrivacy();
  // Asks the region service; the request ends within the engine's request timeouts, and any
  // failure counts as an unknown region. Ends with InitializeConsent().
  engine::Routine DetectRegionViaGoogleService();
  // Creates the dialogue for the game's orientation, then shows it if the answer is still
  // "not yet asked", otherwise hides it (which starts mediation).
  void InitializeConsent();
  // In the EEA: true. Elsewhere or unknown: stores 1 (given) and answers false.
  bool isConsentRequired();
  // Shows the dialogue and slows time to 0.001 (a paused game stays paused). Without a dialogue
  // instance nothing happens.
  void ShowConsent();
  // Hides the dialogue, gives back the time scale ShowConsent slowed (if nobody changed it
  // since), and starts mediation if the facade has not started.
  void HideConsent();

  bool regionCheckRunning() const { return *checking_; }

 private:
  std::shared_ptr<bool> checking_ = std::make_shared<bool>(false);  // shared with the running check
  bool slowedTime_ = false;          // ShowConsent set the dialogue's time scale
  float scaleBeforeDialogue_ = 1.0f;  // what it replaced
};

// The controller of the consent dialogue template.
class ConsentDialogue : public engine::Component {
 public:
  engine::Ref<engine::Toggle> PrivacyToggle;  // accepting the brand's privacy policy
  engine::Ref<engine::Text> PrivacyText;      // its label
  engine::Ref<engine::Button> PrivacyButton;  // opens the privacy policy
  engine::Ref<engine::Toggle> ConsentToggle;  // consenting to the use of the player's data
  engine::Ref<engine::Text> ConsentText;      // its label
  engine::Ref<engine::Button> AcceptButton;   // stores the answer and closes
  engine::Ref<engine::Button> CloseButton;    // closes without changing the stored answer
  engine::Ref<PL_PrivacyConsent> _Privacy;    // the owning consent component

  // Remembers the owner, switches the data toggle on and writes both labels with the brand.
  void SetConsentComponent(PL_PrivacyConsent* privacy);
  // Accept (and, in the EEA, close) can be pressed exactly while the privacy toggle is on.
  void CheckConsentStatus();
  // Stores 1 if the data toggle is on, else 0; then hides the dialogue.
  void AcceptConsentStatus();
  // Hides the dialogue; the stored answer is not touched.
  void CloseConsentDialogue();
  // Opens the privacy-policy page of the brand in the system browser.
  void OpenPrivacyURL();
};
