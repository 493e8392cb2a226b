// The desktop's notification centre: scheduled notifications live in "notifications.json" in
// the data folder (an object whose member "scheduled" lists their records), rewritten
// atomically at every change, so they outlast the game as a phone's centre keeps them. While
// the game runs, a persistent driver object delivers each notification whose fire date has
// come: through the desktop's notification service (notify-send) where the game draws to a
// window on a desktop that offers one, otherwise as a banner across the top of the game.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/scene_object.hpp"
#include "platform/local_notifications.hpp"

namespace platform {

struct DesktopNotificationDesc {
  // The device's clock; empty: the system clock.
  std::function<NotificationClock::time_point()> clock;
  // Whether a delivery may go to the desktop's notification service; empty: detected at each
  // delivery (a window, a display, a session bus and the sender program on PATH).
  std::function<bool()> desktopService;
  std::string sender = "notify-send";  // the program that hands a notification to the desktop
};

class DesktopNotificationCenter final : public LocalNotifications {
 public:
  static constexpr const char* kFileName = "notifications.json";
  static constexpr size_t kMaxScheduled = 64;   // records kept; more in the file are dropped (logged)
  static constexpr int kBannerSortOrder = 5800;  // above the screens and ads, below alerts
  static constexpr float kBannerSeconds = 6;     // real seconds a banner stays up

  explicit DesktopNotificationCenter(DesktopNotificationDesc desc = {});
  ~DesktopNotificationCenter() override;

  NotificationClock::time_point Now() const override;
  void RegisterNotificationTypes(int32_t types) override;
  std::string ScheduleLocalNotification(const LocalNotification& notification) override;
  void CancelAllLocalNotifications() override;
  void ClearNotifications() override;
  std::vector<LocalNotification> ScheduledNotifications() override;

  // Delivers every scheduled notification whose fire date has come, moves repeating ones to
  // their next date and drops the others. The driver object calls it every frame.
  void Tick();

  int32_t registeredTypes() const { return types_; }
  // "<data folder>/notifications.json" of the current runtime.
  static std::string FilePath();

 private:
  void EnsureLoaded();
  void Save();
  void Deliver(const LocalNotification& n);
  void ShowBanner(const LocalNotification& n);
  void EnsureDriver();
  bool UseDesktopService() const;

  DesktopNotificationDesc desc_;
  std::vector<LocalNotification> scheduled_;
  std::string loadedFrom_;  // the file scheduled_ belongs to; empty before the first load
  bool writesHeld_ = false;  // the file could not be read (an I/O error): it is left as it is
  int32_t types_ = 0;
  uint64_t counter_ = 0;
  engine::Ref<engine::SceneObject> driver_;
  std::vector<engine::Ref<engine::SceneObject>> banners_;
};

// A delivered notification drawn over the game; tapping it or waiting takes it down.
class NotificationBanner final : public engine::Component {
 public:
  std::string title;
  std::string body;
  float secondsLeft = DesktopNotificationCenter::kBannerSeconds;  // real time

  void Update() override;
  void Dismiss();
};

}  // namespace platform
