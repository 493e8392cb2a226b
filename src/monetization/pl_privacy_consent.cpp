#include "monetization/pl_privacy_consent.hpp"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/endpoints.hpp"
#include "core/enums.hpp"
#include "core/shared_utils.hpp"
#include "engine/app.hpp"
#include "engine/json_parse.hpp"
#include "engine/key_value_store.hpp"
#include "engine/log.hpp"
#include "engine/resources.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "engine/web_request.hpp"
#include "monetization/pallora.hpp"
#include "sync/pl_settings.hpp"

using VelmarInteractive::Pallora::EEARegionStatus;
using VelmarInteractive::Shared::Orientation;
using VelmarInteractive::Shared::SharedUtils;

namespace VelmarInteractive::Pallora {

const char* NameOf(EEARegionStatus v) {
  switch (v) {
    case EEARegionStatus::Unknown: return "Unknown";
    case EEARegionStatus::InEEA: return "InEEA";
    case EEARegionStatus::NotInEEA: return "NotInEEA";
  }
  return "";
}

bool TryParse(std::string_view text, EEARegionStatus& out) {
  for (EEARegionStatus v : {EEARegionStatus::Unknown, EEARegionStatus::InEEA, EEARegionStatus::NotInEEA})
    if (text == NameOf(v)) {
      out = v;
      return true;
    }
  return false;
}

}  // namespace VelmarInteractive::Pallora

namespace {

constexpr const char* kRegionErrorLine = "Region Status : Validate EEA region status via Google service error: ";

// Clears the running flag when the region check ends, however it ends (finished, or stopped
// with its component). Holds the flag by shared ownership so a destroyed component is no hazard.
struct RunningFlag {
  std::shared_ptr<bool> flag;
  explicit RunningFlag(std::shared_ptr<bool> f) : flag(std::move(f)) { *flag = true; }
  ~RunningFlag() { *flag = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;
};

}  // namespace

// ---- the reply ----

std::optional<PL_PrivacyConsent::GoogleServiceResponse> PL_PrivacyConsent::GoogleServiceResponse::FromJson(
    std::string_view text, std::string* error) {
  if (error) error->clear();
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
  const auto data = engine::ParseJsonOrDiscarded(text);
  if (data.is_discarded()) {
    if (error) *error = "the reply is not valid JSON";
    return std::nullopt;
  }
  if (!data.is_object()) {
    if (error) *error = "the reply is not a JSON object";
    return std::nullopt;
  }
  const auto it = data.find("is_request_in_eea_or_unknown");
  if (it == data.end()) return std::nullopt;
  if (!it->is_boolean()) {
    if (error) *error = "\"is_request_in_eea_or_unknown\" is not a boolean";
    return std::nullopt;
  }
  GoogleServiceResponse reply;
  reply.is_request_in_eea_or_unknown = it->get<bool>();
  return reply;
}

// ---- the consent component ----

void PL_PrivacyConsent::InitializePrivacy() {
  engine::KeyValueStore& store = engine::KeyValueStore::Get();
  if (!store.HasKey(kConsentKey)) store.SetInt(kConsentKey, kConsentNotAsked);
  if (*checking_) return;  // the check in flight finishes the flow
  StartRoutine(DetectRegionViaGoogleService());
}

engine::Routine PL_PrivacyConsent::DetectRegionViaGoogleService() {
  RunningFlag running(checking_);
  // The engine's connect and total timeouts end this request: a silent service takes the
  // failure path below instead of holding mediation back.
  auto request = engine::WebRequest::Get(Endpoints::Get().RegionServer + kRegionPath);
  co_await request->Send();

  if (request->isNetworkError() || request->isHttpError()) {
    SharedUtils::ShowMessage_PL(kRegionErrorLine + request->error());
    Region = EEARegionStatus::Unknown;
  } else {
    std::string error;
    const auto reply = GoogleServiceResponse::FromJson(request->text(), &error);
    if (!error.empty()) {
      Region = EEARegionStatus::Unknown;
      SharedUtils::ShowMessage_PL(kRegionErrorLine + error);
    } else {
      Region = !reply ? EEARegionStatus::Unknown
                      : (reply->IsFromEEA() ? EEARegionStatus::InEEA : EEARegionStatus::NotInEEA);
      SharedUtils::ShowMessage_PL(std::string("Region Status : ") + NameOf(Region));
    }
  }
  InitializeConsent();
}

void PL_PrivacyConsent::InitializeConsent() {
  const bool portrait = SharedUtils::GameOrientation() == Orientation::Portrait;
  const std::string path = portrait ? kPortraitDialoguePath : kLandscapeDialoguePath;

  // A later run of the flow replaces the dialogue of the earlier one.
  if (ConsentDialogue) engine::DestroyImmediate(ConsentDialogue.get());
  ConsentDialogue.Reset();
  _consent.Reset();

  const engine::Template* tmpl = engine::Resources::LoadTemplate(path);
  engine::SceneObject* instance = tmpl ? engine::Instantiate(*tmpl, &gameObject()) : nullptr;
  ::ConsentDialogue* controller = instance ? instance->GetComponentInChildren<::ConsentDialogue>(true) : nullptr;
  if (!controller) {
    // Without a dialogue nobody could answer: keep the stored answer and let mediation start.
    engine::Log::Error("Consent: the template \"" + path +
                       "\" is missing or carries no consent dialogue; the stored answer is kept");
    if (instance) engine::DestroyImmediate(instance);
    isConsentRequired();
    HideConsent();
    return;
  }
  ConsentDialogue = instance;
  _consent = controller;
  controller->SetConsentComponent(this);

  isConsentRequired();
  if (engine::KeyValueStore::Get().GetInt(kConsentKey, kConsentRefused) == kConsentNotAsked)
    ShowConsent();
  else
    HideConsent();
}

bool PL_PrivacyConsent::isConsentRequired() {
  if (Region == EEARegionStatus::InEEA) return true;
  engine::KeyValueStore::Get().SetInt(kConsentKey, kConsentAccepted);
  return false;
}

void PL_PrivacyConsent::ShowConsent() {
  if (!ConsentDialogue) {
    // Slowing time without a dialogue to close would leave the game stuck.
    engine::Log::Warning("Consent: the dialogue is not ready yet (the region check is still running); nothing shown");
    return;
  }
  ConsentDialogue->SetActive(true);
  // A game paused (or slower) already stays as it is; otherwise it is slowed, and what it ran
  // at is kept for HideConsent.
  if (!slowedTime_ && engine::Time::scale() > kDialogueTimeScale) {
    scaleBeforeDialogue_ = engine::Time::scale();
    engine::Time::SetScale(kDialogueTimeScale);
    slowedTime_ = true;
  }
}

void PL_PrivacyConsent::HideConsent() {
  if (ConsentDialogue) ConsentDialogue->SetActive(false);
  // Only what ShowConsent changed is put back: a hide without a show (the region reply arriving
  // while the game is paused) leaves the time scale alone, and so does a scale that someone
  // else set while the dialogue was up.
  if (slowedTime_) {
    slowedTime_ = false;
    if (engine::Time::scale() == kDialogueTimeScale) engine::Time::SetScale(scaleBeforeDialogue_);
  }
  if (Pallora::Instance && !Pallora::Instance->IsInitialized) Pallora::Instance->StartMediation();
}

// ---- the dialogue ----

void ConsentDialogue::SetConsentComponent(PL_PrivacyConsent* privacy) {
  _Privacy = privacy;
  const std::string brand = NameOf(PLSettings::GetBrand());
  if (ConsentToggle) ConsentToggle->SetIsOn(true);
  if (PrivacyText) PrivacyText->text = "I accept <color=#000080ff>" + brand + "'s</color> Privacy Policy.";
  if (ConsentText)
    ConsentText->text = "I consent to " + brand +
                        "'s use of my data to optimize the services offered to me and to show me relevant ads.";
}

void ConsentDialogue::CheckConsentStatus() {
  if (!PrivacyToggle) return;
  const bool accepted = PrivacyToggle->isOn();
  if (AcceptButton) AcceptButton->interactable = accepted;
  if (_Privacy && _Privacy->Region == EEARegionStatus::InEEA && CloseButton) CloseButton->interactable = accepted;
}

void ConsentDialogue::AcceptConsentStatus() {
  const bool consent = ConsentToggle && ConsentToggle->isOn();
  engine::KeyValueStore::Get().SetInt(PL_PrivacyConsent::kConsentKey,
                                      consent ? PL_PrivacyConsent::kConsentAccepted : PL_PrivacyConsent::kConsentRefused);
  if (_Privacy) _Privacy->HideConsent();
}

void ConsentDialogue::CloseConsentDialogue() {
  if (_Privacy) _Privacy->HideConsent();
}

void ConsentDialogue::OpenPrivacyURL() {
  const auto brand = PLSettings::GetBrand();
  const std::string& url = Endpoints::Get().PrivacyPolicyOf(brand);
  if (url.empty()) {
    engine::Log::Warning(std::string("Consent: no privacy-policy address is configured for the brand \"") +
                         NameOf(brand) + "\"");
    return;
  }
  engine::App::OpenURL(url);
}
