// Two small persistent singletons beside the game, each talking only to the native services:
// TSY_NotificationManager replaces, at every start of the game, all earlier local
// notifications with one reminder TimeValue hours ahead, repeating hourly, its text drawn from
// Messages; TSY_LeaderboardManager holds the leaderboard settings and the identifiers of the
// leaderboards set up in the game-services settings (reporting and display do nothing here).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "platform/game_services.hpp"
#include "platform/local_notifications.hpp"

class TSY_NotificationManager : public engine::Component {
 public:
  static inline engine::Ref<TSY_NotificationManager> Instance;

  int32_t TimeValue = 0;  // hours from start-up until the reminder fires
  platform::RepeatInterval Interval = platform::RepeatInterval::None;  // set to hourly at start
  std::string Title;                  // title of the Android notification
  std::vector<std::string> Messages;  // reminder texts; one is drawn per notification

  // A later duplicate destroys its object at once; the first registers and survives scene changes.
  void Awake() override;
  void OnDestroy() override;
  // Once per run: cancel and clear, hourly interval, register kinds, schedule the reminder.
  void Start() override;
  void OnEnable() override;   // subscribes to the five notification events
  void OnDisable() override;  // unsubscribes

  void UpdateTitleValue();  // Title := the product name (an authoring aid)
  void CancelAllLocalNotifications();  // cancels the pending ones and clears the shown ones
  void InitNotificationManager();      // hourly interval; badge, sound and alert registered
  void ScheduleNotification();         // the reminder, TimeValue hours ahead
  // One notification `_fireAfterSec` seconds from now; nothing when Messages is empty.
  std::optional<platform::LocalNotification> CreateNotification(int64_t _fireAfterSec,
                                                                platform::RepeatInterval _repeatInterval);
  // Hands the notification to the device; returns the device's identifier of it.
  std::string ScheduleLocalNotification(const platform::LocalNotification& notification);

  // The device's events; each writes its line to the engine log.
  void DidLaunchWithLocalNotification(const platform::LocalNotification& notification);
  void DidLaunchWithRemoteNotification(const platform::RemoteNotification& notification);
  void DidReceiveLocalNotification(const platform::LocalNotification& notification);
  void DidReceiveRemoteNotification(const platform::RemoteNotification& notification);
  void DidFinishRegisterForRemoteNotification(const std::string& deviceToken, const std::string& error);
};

class TSY_LeaderboardManager : public engine::Component {
 public:
  enum class LeaderboardTimeScope : int32_t { Today = 0, Week = 1, AllTime = 2 };

  static inline engine::Ref<TSY_LeaderboardManager> Instance;

  LeaderboardTimeScope TimeScope = LeaderboardTimeScope::AllTime;
  int32_t MaxResults = 20;
  std::vector<std::string> m_leaderboardGIDList;  // empty at creation
  std::string m_curLeaderboardGID;
  // The plugin's leaderboard object; the desktop has no game service, so there never is one.
  std::optional<platform::LeaderboardMetadata> m_curLeaderboard;

  void Awake() override;
  void OnDestroy() override;
  void Start() override;  // reads the identifiers (ExtractGID)

  // m_leaderboardGIDList := every leaderboard's global identifier in the settings, in order.
  void ExtractGID();
  // Reporting and display: nothing happens in this game.
  void StartLeaderboard();
  void AuthenticateUser();
  std::optional<platform::LeaderboardMetadata> CreateLeaderboardWithGlobalID(const std::string& _leaderboardGID);
  void ReportScoreWithGlobalID(int64_t Score);
  void OpenLeaderboard();
  void UpdateLeaderboardScore(int64_t Score);
};
