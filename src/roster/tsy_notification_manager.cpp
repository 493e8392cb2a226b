/*
 * Two persistent components run here: one keeps a repeating local reminder scheduled on the
 * device, the other holds a list of leaderboard ids copied from the game settings. Each claims its
 * Instance in Awake and gives it up in OnDestroy. The reminder's Start clears old notifications,
 * registers the notification types, then builds one from a randomly chosen message and hands it to
 * the device. Between OnEnable and OnDisable it also listens to the device's notification events,
 * which it only logs.
 */
#include "roster/tsy_notification_manager.hpp"

#include <random>

#include "engine/app.hpp"
#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "roster/kit_singleton.hpp"

namespace {

// Looked up on every call rather than cached, so no reference is held across a replacement of the
// device.
platform::LocalNotifications& Device() { return platform::LocalNotifications::Get(); }

}  // namespace

// ---- TSY_NotificationManager ----

void TSY_NotificationManager::Awake() { roster::ClaimInstance(this); }

// A duplicate destroyed by ClaimInstance is not Instance, so this check keeps its teardown from
// clearing the survivor's registration.
void TSY_NotificationManager::OnDestroy() {
  if (Instance.get() == this) Instance.Reset();
}

// The order matters: cancelling last would remove the new reminder too, and ScheduleNotification
// reads the Interval that InitNotificationManager sets.
void TSY_NotificationManager::Start() {
  CancelAllLocalNotifications();
  InitNotificationManager();
  ScheduleNotification();
}

void TSY_NotificationManager::OnEnable() {
  platform::LocalNotifications& d = Device();
  d.DidLaunchWithLocalNotification += engine::Bind(this, &TSY_NotificationManager::DidLaunchWithLocalNotification);
  d.DidLaunchWithRemoteNotification += engine::Bind(this, &TSY_NotificationManager::DidLaunchWithRemoteNotification);
  d.DidReceiveLocalNotification += engine::Bind(this, &TSY_NotificationManager::DidReceiveLocalNotification);
  d.DidReceiveRemoteNotification += engine::Bind(this, &TSY_NotificationManager::DidReceiveRemoteNotification);
  d.DidFinishRegisterForRemoteNotification +=
      engine::Bind(this, &TSY_NotificationManager::DidFinishRegisterForRemoteNotification);
}

void TSY_NotificationManager::OnDisable() {
  // A test or port may have replaced the device meanwhile; only the one subscribed to is left.
  platform::LocalNotifications* d = platform::LocalNotifications::Installed();
  if (!d) return;
  // Every handler added in OnEnable needs its counterpart here, or the device would go on calling
  // a disabled component.
  d->DidLaunchWithLocalNotification -= engine::Bind(this, &TSY_NotificationManager::DidLaunchWithLocalNotification);
  d->DidLaunchWithRemoteNotification -= engine::Bind(this, &TSY_NotificationManager::DidLaunchWithRemoteNotification);
  d->DidReceiveLocalNotification -= engine::Bind(this, &TSY_NotificationManager::DidReceiveLocalNotification);
  d->DidReceiveRemoteNotification -= engine::Bind(this, &TSY_NotificationManager::DidReceiveRemoteNotification);
  d->DidFinishRegisterForRemoteNotification -=
      engine::Bind(this, &TSY_NotificationManager::DidFinishRegisterForRemoteNotification);
}

// CreateNotification copies Title as it stands, so a new title reaches only notifications created
// after this call.
void TSY_NotificationManager::UpdateTitleValue() { Title = engine::App::productName(); }

void TSY_NotificationManager::CancelAllLocalNotifications() {
  Device().CancelAllLocalNotifications();
  Device().ClearNotifications();
}

void TSY_NotificationManager::InitNotificationManager() {
  // Replaces any interval set before Start runs.
  Interval = platform::RepeatInterval::Hour;
  Device().RegisterNotificationTypes(platform::kNotificationBadge | platform::kNotificationSound |
                                     platform::kNotificationAlert);
}

void TSY_NotificationManager::ScheduleNotification() {
  // TimeValue counts hours. Widening it before the multiplication keeps the product in 64 bits: 24
  // gives 86400 s, while 600000 gives 2160000000 s, more than a 32-bit int holds.
  const auto notification = CreateNotification(int64_t{TimeValue} * 3600, Interval);
  if (!notification) {
    engine::Log::Warning("TSY_NotificationManager: no reminder scheduled: the Messages list is empty");
    return;
  }
  ScheduleLocalNotification(*notification);
}

// Only builds the notification; nothing reaches the user until it is passed to
// ScheduleLocalNotification.
std::optional<platform::LocalNotification> TSY_NotificationManager::CreateNotification(
    int64_t _fireAfterSec, platform::RepeatInterval _repeatInterval) {
  // With no messages, size() - 1 below would wrap around to a huge index.
  if (Messages.empty()) return std::nullopt;
  std::random_device seed;
  std::mt19937 generator(seed());
  // Both bounds are inclusive, so three messages give an index from 0 to 2.
  const std::string& message = Messages[std::uniform_int_distribution<size_t>(0, Messages.size() - 1)(generator)];
  platform::LocalNotification n;
  n.alertBody = message;
  // Counted from the device's clock at the time of this call: 7200 means two hours from now.
  n.fireDate = Device().Now() + std::chrono::seconds(_fireAfterSec);
  n.repeatInterval = _repeatInterval;
  n.soundName = "Notification.mp3";
  n.userInfo = {{"data", "custom data"}};
  n.iOSProperties.hasAction = true;
  n.iOSProperties.alertAction = "alert action";
  n.androidProperties.contentTitle = Title;
  n.androidProperties.tickerText = message;
  n.androidProperties.largeIcon = "Icon.png";
  return n;
}

// Returns the device's string for the scheduled notification; ScheduleNotification discards it.
std::string TSY_NotificationManager::ScheduleLocalNotification(const platform::LocalNotification& notification) {
  return Device().ScheduleLocalNotification(notification);
}

void TSY_NotificationManager::DidLaunchWithLocalNotification(const platform::LocalNotification&) {
  engine::Log::Info("Application did launch with local notification.");
}

void TSY_NotificationManager::DidLaunchWithRemoteNotification(const platform::RemoteNotification&) {
  engine::Log::Info("Application did launch with remote notification.");
}

void TSY_NotificationManager::DidReceiveLocalNotification(const platform::LocalNotification&) {
  engine::Log::Info("Application received local notification.");
}

void TSY_NotificationManager::DidReceiveRemoteNotification(const platform::RemoteNotification&) {
  engine::Log::Info("Application received remote notification.");
}

// Logged whatever the outcome; an empty error prints as "Error = .".
void TSY_NotificationManager::DidFinishRegisterForRemoteNotification(const std::string&, const std::string& error) {
  engine::Log::Info("Request to register for remote notification finished. Error = " + error + ".");
}

// ---- TSY_LeaderboardManager ----

void TSY_LeaderboardManager::Awake() { roster::ClaimInstance(this); }

void TSY_LeaderboardManager::OnDestroy() {
  if (Instance.get() == this) Instance.Reset();
}

void TSY_LeaderboardManager::Start() { ExtractGID(); }

// Builds a fresh list in settings order and swaps it in whole, so calling this again refreshes the
// ids without duplicating them.
void TSY_LeaderboardManager::ExtractGID() {
  std::vector<std::string> ids;
  for (const platform::LeaderboardMetadata& m : platform::GameServicesSettings::Get().leaderboards)
    ids.push_back(m.globalID);
  m_leaderboardGIDList = std::move(ids);
}

void TSY_LeaderboardManager::StartLeaderboard() {}
void TSY_LeaderboardManager::AuthenticateUser() {}
std::optional<platform::LeaderboardMetadata> TSY_LeaderboardManager::CreateLeaderboardWithGlobalID(const std::string&) {
  return std::nullopt;
}
void TSY_LeaderboardManager::ReportScoreWithGlobalID(int64_t) {}
void TSY_LeaderboardManager::OpenLeaderboard() {}
void TSY_LeaderboardManager::UpdateLeaderboardScore(int64_t) {}
