/*
 * Drives the main menu: what happens each time it appears and what its buttons do. OnEnable runs
 * the start-up steps in order, with InitializeController as a one-time handler that closes the
 * sub-screens. The button methods mostly play the click sound and then delegate to the screen
 * switcher, the platform services, the settings asset or the mediation facade. A missing
 * collaborator generally leads to a warning or to no action, so the menu can run without the
 * optional services.
 */
#include "screens/main_menu.hpp"

#include <memory>

#include "core/enums.hpp"
#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "engine/app.hpp"
#include "engine/event.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/time.hpp"
#include "monetization/ad_placement_policy.hpp"
#include "monetization/pallora.hpp"
#include "platform/native_services.hpp"
#include "platform/review_prompt.hpp"
#include "platform/share_sheet.hpp"
#include "screens/interface_controller.hpp"
#include "screens/sfx_controller.hpp"

using VelmarInteractive::Shared::PlacementNames;
using VelmarInteractive::Shared::Platforms;
using VelmarInteractive::Shared::SharedUtils;
using VelmarInteractive::Tessary::SoundType;

namespace {

// Lets the screens be left unassigned: an empty reference is skipped.
void SetActive(const engine::Ref<engine::SceneObject>& obj, bool on) {
  if (obj) obj->SetActive(on);
}

// The switcher, or nullptr with a warning naming what could not be done.
TSY_InterfaceController* Switcher(const char* action) {
  if (TSY_InterfaceController::Instance) return TSY_InterfaceController::Instance.get();
  engine::Log::Warning(std::string("TSY_MainMenu: no screen switcher; cannot ") + action);
  return nullptr;
}

}  // namespace

void TSY_MainMenu::OnEnable() {
  engine::Time::SetScale(TSYSettings::GetDefaultTimeScale());
  GameManager& gm = GameManager::Instance();
  // Subscribed before InitializeGame is called, so that a notification raised during that call is
  // not missed.
  gm.OnGameInitialized += engine::Bind(this, &TSY_MainMenu::InitializeController);
  gm.InitializeGame();
  InitializeAds();
  // Returning to the menu does not restart the track, since the controller ignores this request
  // while its Initialized flag is set.
  if (GameManager::IsSFXControllerAvailable()) TSY_SFXController::Instance->PlayMusicLoop(SoundType::MenusMusic);
}

void TSY_MainMenu::InitializeController() {
  // OnEnable subscribes at every activation, so the handler removes itself each time it has run.
  GameManager::Instance().OnGameInitialized -= engine::Bind(this, &TSY_MainMenu::InitializeController);
  SetActive(SettingsScreen, false);
  SetActive(ExitScreen, false);
}

void TSY_MainMenu::InitializeAds() {
  const auto placement = TSYSettings::GetPlacementByName(PlacementNames::MainMenu);
  if (!placement) {
    SharedUtils::ShowWarning_TSY("Placement not defined for MainMenu in TSYSettings !");
    return;
  }
  GameManager& gm = GameManager::Instance();
  // The first visit only clears the flag and skips ShowAds; the icon, video and banner below are
  // requested either way. Without a placement the method has already returned, and the flag stays
  // set for the next visit.
  if (gm.FirstLaunch)
    gm.FirstLaunch = false;
  else
    AdsManager::ShowAds(*placement);
  AdsManager::ShowCrosspromoIcon();
  AdsManager::ShowCrosspromoVideo();
  AdsManager::ShowBanner(PlacementNames::MainMenu);
}

void TSY_MainMenu::ButtonPressed() {
  if (GameManager::IsSFXControllerAvailable()) TSY_SFXController::Instance->PlaySingleSFX(SoundType::ButtonPressed);
}

void TSY_MainMenu::PlayGame() {
  ButtonPressed();
  // Switcher has logged the reason when it returns null, so here the press simply ends after the
  // sound.
  if (auto* s = Switcher("start play")) s->StartGamePlay();
}

void TSY_MainMenu::PlayerSelection() {
  ButtonPressed();
  if (auto* s = Switcher("open the player selection")) s->StartPlayerSelection();
}

void TSY_MainMenu::ShareGame() {
  platform::ShareRequest request;
  request.text = engine::App::productName() + " - " + NameOf(TSYSettings::GetPlatform()) + " Store \n" + ShareMessage;
  // A store channel without a rate-us address shares an empty link; the text is sent all the same.
  request.link = TSYSettings::GetRateUsURL().value_or("");
  // The anchor is the pointer position at the moment of the press; without a current runtime it
  // keeps the request's default.
  if (engine::Runtime::HasCurrent()) request.anchor = engine::Runtime::Current().input().pointerPosition();
  // The share sheet may finish after this menu has been destroyed. The callback therefore holds a
  // Ref and tests it, instead of capturing a plain this pointer that could dangle.
  engine::Ref<TSY_MainMenu> self(this);
  platform::ShareSheet::Get().Share(request, [self](int result) {
    if (self) self->FinishedSharing(result);
  });
}

void TSY_MainMenu::FinishedSharing(int result) {
  // Any result other than kClosed reaches the alert, so a new result code would count as a
  // successful share unless it is excluded here.
  if (result == platform::ShareSheet::kClosed) return;
  platform::NativeAlerts::Get().ShowAlert("Share Successfull", "Thank you for sharing our game.", "Ok", nullptr);
}

void TSY_MainMenu::OpenSettingsScreen() {
  ButtonPressed();
  SetActive(SettingsScreen, true);
}

void TSY_MainMenu::CloseSettingsScreen() {
  ButtonPressed();
  SetActive(SettingsScreen, false);
}

void TSY_MainMenu::OpenExitScreen() {
  ButtonPressed();
  SetActive(ExitScreen, true);
}

void TSY_MainMenu::CloseExitScreen() {
  ButtonPressed();
  SetActive(ExitScreen, false);
}

void TSY_MainMenu::ExitGame() { engine::App::Quit(); }

void TSY_MainMenu::PrivacyDialogue() {
  if (Pallora::Instance)
    Pallora::Instance->ShowConsentDialogue();
  else
    engine::Log::Warning("TSY_MainMenu: no mediation facade; the consent dialogue cannot be shown");
}

void TSY_MainMenu::OpenMoreGames() {
  ButtonPressed();
  // The address depends on the store channel and may be absent, in which case only a warning is
  // logged.
  if (const auto url = TSYSettings::GetMoreGamesURL())
    engine::App::OpenURL(*url);
  else
    engine::Log::Warning(std::string("TSY_MainMenu: no more-games address for the ") +
                         NameOf(TSYSettings::GetPlatform()) + " store");
}

void TSY_MainMenu::RateGame() {
  switch (TSYSettings::GetPlatform()) {
    case Platforms::Google:
    case Platforms::Apple:
      // The review prompt is requested even without a rate-us address, which is then passed as an
      // empty string. The Amazon case differs: it has nothing to open without one and does
      // nothing.
      platform::ReviewPrompt::Get().RequestReview(TSYSettings::GetRateUsURL().value_or(""));
      break;
    case Platforms::Amazon:
      if (const auto url = TSYSettings::GetRateUsURL()) engine::App::OpenURL(*url);
      break;
    case Platforms::UDP:
      break;
  }
}

void TSY_MainMenu::Facebook() { engine::App::OpenURL(TSYSettings::GetFacebookURL()); }
void TSY_MainMenu::Instagram() { engine::App::OpenURL(TSYSettings::GetInstagramURL()); }
void TSY_MainMenu::Youtube() { engine::App::OpenURL(TSYSettings::GetYoutubeURL()); }

void TSY_MainMenu::ResetGame() {
  // The order matters: the old record and its file both go before the new record is created, and
  // LoadProgress runs last, so it works on default values with no old progress left to read back.
  // Between these steps SaveData::Instance is empty, so code that reads the record must not be
  // called there.
  SaveData::Instance.reset();
  TSY_SaveSystem::DeleteProgress();
  SaveData::Instance = std::make_unique<SaveData>();
  TSY_SaveSystem::LoadProgress();
}

void TSY_MainMenu::HideCrossPromo() {
  // Without the mediation facade there is nothing to hide through, so this is a silent return,
  // unlike PrivacyDialogue, which warns.
  if (!Pallora::Instance) return;
  Pallora::Instance->HideCrosspromoIcon();
  Pallora::Instance->HideCrosspromoVideo();
}
