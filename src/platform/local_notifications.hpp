// The native-services family's local notifications: the device's notification centre keeps
// the notifications a game scheduled (after the game closes, too), delivers each at its fire
// date, repeats it by its interval, and reports launches and deliveries through five events.
// Get() is the desktop centre on first use; Install() replaces it (tests, ports).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/event.hpp"

namespace platform {

using NotificationClock = std::chrono::system_clock;

// How often a delivered notification comes back.
enum class RepeatInterval : int32_t { None = 0, Minute = 1, Hour = 2, Day = 3, Week = 4, Month = 5, Year = 6 };
const char* NameOf(RepeatInterval interval);  // "None", "Minute", ... "Year"
bool TryParse(const std::string& text, RepeatInterval& out);
// The next fire date after `from` for a repeating interval (calendar months and years).
NotificationClock::time_point Advance(NotificationClock::time_point from, RepeatInterval interval);

// Kinds of notification a game may present, combined as flags.
enum NotificationType : int32_t { kNotificationBadge = 1, kNotificationSound = 2, kNotificationAlert = 4 };

struct LocalNotification {
  std::string identifier;  // given by the centre when the notification is scheduled
  NotificationClock::time_point fireDate{};
  RepeatInterval repeatInterval = RepeatInterval::None;
  std::string alertBody;
  std::string soundName;
  std::vector<std::pair<std::string, std::string>> userInfo;  // in the order given
  struct IOSProperties {
    bool hasAction = false;
    std::string alertAction;
  } iOSProperties;
  struct AndroidProperties {
    std::string contentTitle;
    std::string tickerText;
    std::string largeIcon;
  } androidProperties;
};

// A push message from a server; the desktop has no push service, so nothing delivers one.
struct RemoteNotification {
  std::string alertBody;
  std::vector<std::pair<std::string, std::string>> userInfo;
};

// The record of a notification as "notifications.json" keeps it; fire dates are local time
// with the UTC offset ("2025-06-01T14:03:22+02:00").
nlohmann::ordered_json ToJson(const LocalNotification& n);
// Nothing, with *why set, when a member is missing or of the wrong type.
std::optional<LocalNotification> NotificationFromJson(const nlohmann::json& j, std::string* why);
std::string FormatLocalTime(NotificationClock::time_point t);
std::optional<NotificationClock::time_point> ParseLocalTime(const std::string& text);

class LocalNotifications {
 public:
  virtual ~LocalNotifications() = default;

  static LocalNotifications& Get();  // the process's centre; the desktop one on first use
  static LocalNotifications* Installed();  // the current centre without creating one
  static void Install(std::unique_ptr<LocalNotifications> centre);

  // Events, raised on the main thread. The desktop raises DidReceiveLocalNotification when a
  // notification's fire date comes while the game runs; the other four come only from a device.
  engine::Event<const LocalNotification&> DidLaunchWithLocalNotification;
  engine::Event<const RemoteNotification&> DidLaunchWithRemoteNotification;
  engine::Event<const LocalNotification&> DidReceiveLocalNotification;
  engine::Event<const RemoteNotification&> DidReceiveRemoteNotification;
  // Device token and error text of a registration for remote notifications.
  engine::Event<const std::string&, const std::string&> DidFinishRegisterForRemoteNotification;

  // The device's current time.
  virtual NotificationClock::time_point Now() const { return NotificationClock::now(); }
  // Which kinds (NotificationType flags) the game presents from now on.
  virtual void RegisterNotificationTypes(int32_t types) = 0;
  // Schedules a notification; returns its identifier.
  virtual std::string ScheduleLocalNotification(const LocalNotification& notification) = 0;
  virtual void CancelAllLocalNotifications() = 0;  // nothing scheduled is left
  virtual void ClearNotifications() = 0;           // takes down the ones on show
  virtual std::vector<LocalNotification> ScheduledNotifications() = 0;
};

}  // namespace platform
