/*
 * Turns game and house-ad happenings into analytics SDK events: scenes and levels become
 * progression events, house-ad displays and clicks become design events with a composed name.
 * InitializeAnalytics has to come first, since the event methods do not check that the SDK is
 * running; Pallora calls it right after attaching this component. Each event method sends its
 * event and then logs it.
 */
#include "monetization/pl_game_analytics.hpp"

#include "core/shared_utils.hpp"
#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "platform/analytics_sdk.hpp"

using VelmarInteractive::Shared::AdTypes;
using VelmarInteractive::Shared::SharedUtils;
using platform::ProgressionStatus;

void PL_GameAnalytics::InitializeAnalytics() {
  SharedUtils::ShowMessage_PL("Setting up GameAnalytics !");
  GAPrefab = engine::Resources::LoadTemplate(platform::AnalyticsSettings::kTemplatePath);
  // The template is loaded on every call but instantiated once, under this object. If it was
  // missing the first time, a later call can still create the settings object.
  if (GAPrefab && !settingsObject_) settingsObject_ = engine::Instantiate(*GAPrefab, &gameObject());

  platform::AnalyticsConfig config;
  // Null both when there is no settings object and when it carries no settings component; either
  // way the SDK starts with a default config.
  const platform::AnalyticsSettings* settings =
      settingsObject_ ? settingsObject_->GetComponentInChildren<platform::AnalyticsSettings>(true) : nullptr;
  if (settings) {
    config = settings->config;
  } else {
    engine::Log::Warning(std::string("Analytics: no settings object from the template \"") +
                         platform::AnalyticsSettings::kTemplatePath + "\"; default settings used");
  }
  platform::AnalyticsSdk& sdk = platform::AnalyticsSdk::Get();
  // Only the first start takes the config. A repeated call changes nothing in an SDK that is
  // already running.
  if (!sdk.initialized()) sdk.Initialize(config);
}

void PL_GameAnalytics::SceneLoadEvent(const std::string& LevelName) {
  platform::AnalyticsSdk::Get().AddProgressionEvent(ProgressionStatus::Start, LevelName);
  SharedUtils::ShowMessage_PL("GameAnalytics: Scene Started -> Scene Name : " + LevelName);
}

void PL_GameAnalytics::SceneLoadEvent(const std::string& LevelName, int32_t LevelIndex) {
  const std::string index = std::to_string(LevelIndex);
  // Here the scene name comes first and the level second: scene "Desert" with index 3 sends Start,
  // "Desert", "3". LevelStartEvent sends the index alone.
  platform::AnalyticsSdk::Get().AddProgressionEvent(ProgressionStatus::Start, LevelName, index);
  SharedUtils::ShowMessage_PL("GameAnalytics: Scene Started -> Scene Name : " + LevelName + " | Level : " + index);
}

void PL_GameAnalytics::LevelStartEvent(const std::string& LevelIndex) {
  platform::AnalyticsSdk::Get().AddProgressionEvent(ProgressionStatus::Start, LevelIndex);
  SharedUtils::ShowMessage_PL("GameAnalytics: Level Start -> Level : " + LevelIndex);
}

void PL_GameAnalytics::LevelWinEvent(const std::string& LevelIndex) {
  // Carries the same text as the level's start event, so that Start "7" and Complete "7" belong to
  // one level.
  platform::AnalyticsSdk::Get().AddProgressionEvent(ProgressionStatus::Complete, LevelIndex);
  SharedUtils::ShowMessage_PL("GameAnalytics: Level Win -> Level : " + LevelIndex);
}

void PL_GameAnalytics::LevelFailedEvent(const std::string& LevelIndex) {
  platform::AnalyticsSdk::Get().AddProgressionEvent(ProgressionStatus::Fail, LevelIndex);
  SharedUtils::ShowMessage_PL("GameAnalytics: Level Fail -> Level : " + LevelIndex);
}

void PL_GameAnalytics::CrossPromoAdDisplayed(AdTypes adType, const std::string& ApplicationName) {
  const std::string platformName = NameOf(SharedUtils::GetCurrentPlatform());
  const std::string type = NameOf(adType);
  // Colons divide the name into five parts, ending with the advertised application; a colon inside
  // ApplicationName would add another part.
  platform::AnalyticsSdk::Get().AddDesignEvent("VelmarAds:Displayed:" + platformName + ":" + type + ":" +
                                               ApplicationName);
  SharedUtils::ShowMessage_PL("GameAnalytics: VelmarAds [" + type + "] : Displayed -> Application Name : " +
                              ApplicationName + " Platform: " + platformName);
}

void PL_GameAnalytics::CrossPromoAdClicked(AdTypes adType, const std::string& ApplicationName) {
  const std::string platformName = NameOf(SharedUtils::GetCurrentPlatform());
  const std::string type = NameOf(adType);
  // Differs from the displayed event only in its second part, so clicks can be set against
  // displays for the same platform, type and application.
  platform::AnalyticsSdk::Get().AddDesignEvent("VelmarAds:Clicked:" + platformName + ":" + type + ":" +
                                               ApplicationName);
  SharedUtils::ShowMessage_PL("GameAnalytics: VelmarAds [" + type + "] : Clicked -> Application Name : " +
                              ApplicationName + " Platform: " + platformName);
}
