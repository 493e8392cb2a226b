// The start-up reminder and the desktop notification centre: one reminder per start with every
// field filled, replaced at the next start, kept in notifications.json; delivery when its time
// comes while the game runs (event, log line, banner, next hourly date); the five event lines;
// hostile notification files; and the leaderboard identifiers from the game-services settings.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "engine/app.hpp"
#include "engine/file_util.hpp"
#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "platform/desktop_notifications.hpp"
#include "platform/game_services.hpp"
#include "roster/tsy_notification_manager.hpp"
#include "screens/screens_fixture.hpp"
#include "service_slots.hpp"

namespace {

using platform::DesktopNotificationCenter;
using platform::LocalNotification;
using platform::NotificationClock;
using platform::RepeatInterval;
using namespace std::chrono_literals;

// Two entries, so a test that uses them accepts either text as the reminder's body and never
// relies on which one was picked.
const std::vector<std::string> kMessages = {"Come back!", "The chain is waiting."};

// Time here is the member `now`, which moves only when a test adds to it; `rt.Step` then lets the
// game notice. That makes exact comparisons such as `now + 24h` possible and a day's wait instant.
class ReminderTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    InstallCentre();
  }
  // The installed centre's clock reads a member of this fixture, so the centre is reset before the
  // fixture goes away.
  void TearDown() override {
    ResetServices<platform::LocalNotifications>();
    ScreensTest::TearDown();
  }
  // A fresh centre on the test's clock, as a new process of the game would have.
  void InstallCentre() {
    platform::DesktopNotificationDesc d;
    // Captures `this`, not a copy of the time, so `now += 1h` reaches a centre that is already
    // installed.
    d.clock = [this] { return now; };
    d.desktopService = [] { return false; };
    platform::LocalNotifications::Install(std::make_unique<DesktopNotificationCenter>(d));
  }
  // The cast is unchecked and holds only while the installed service is the one `InstallCentre`
  // made.
  DesktopNotificationCenter& Centre() {
    return static_cast<DesktopNotificationCenter&>(platform::LocalNotifications::Get());
  }
  // A manager as the gameplay scene authors it; its start runs in the next frame.
  TSY_NotificationManager* StartManager(std::vector<std::string> messages = kMessages, int32_t hours = 24) {
    engine::SceneObject* o = engine::SceneObject::Create("NotificationManager");
    // The object stays inactive while its fields are filled, so the manager cannot start with an
    // empty title or message list. The pointer returned at the end is of use only if this manager
    // survives the frame: a second one beside a living first destroys itself.
    o->SetActive(false);
    auto* m = o->AddComponent<TSY_NotificationManager>();
    m->TimeValue = hours;
    m->Title = "Pass Chain";
    m->Messages = std::move(messages);
    o->SetActive(true);
    rt.Step(kFrame);
    return m;
  }
  // `parse` throws on malformed text, so each test that calls this also requires the saved file to
  // be complete JSON.
  nlohmann::json File() { return nlohmann::json::parse(Slurp(DesktopNotificationCenter::FilePath())); }

  NotificationClock::time_point now = NotificationClock::from_time_t(1'750'000'000);
};

TEST_F(ReminderTest, EachStartReplacesTheRemindersWithOneADayAheadRepeatingHourly) {
  StartManager();
  auto scheduled = Centre().ScheduledNotifications();
  ASSERT_EQ(scheduled.size(), 1u);
  const LocalNotification n = scheduled[0];  // a copy: the list is replaced below
  EXPECT_EQ(n.fireDate, now + 24h);
  EXPECT_EQ(n.repeatInterval, RepeatInterval::Hour);
  EXPECT_TRUE(n.alertBody == kMessages[0] || n.alertBody == kMessages[1]) << n.alertBody;
  EXPECT_EQ(n.soundName, "Notification.mp3");
  EXPECT_EQ(n.userInfo, (std::vector<std::pair<std::string, std::string>>{{"data", "custom data"}}));
  EXPECT_TRUE(n.iOSProperties.hasAction);
  EXPECT_EQ(n.iOSProperties.alertAction, "alert action");
  EXPECT_EQ(n.androidProperties.contentTitle, "Pass Chain");
  // Compared with the body rather than a fixed text, because either message may have been chosen;
  // both fields must carry the same one.
  EXPECT_EQ(n.androidProperties.tickerText, n.alertBody);
  EXPECT_EQ(n.androidProperties.largeIcon, "Icon.png");
  EXPECT_EQ(Centre().registeredTypes(), 7);

  // The file holds the same record.
  const nlohmann::json file = File();
  ASSERT_EQ(file["scheduled"].size(), 1u);
  std::string why;
  // Reads the record back through the platform's own parser, so writing and reading are checked
  // against each other.
  const auto back = platform::NotificationFromJson(file["scheduled"][0], &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->fireDate, n.fireDate);
  EXPECT_EQ(back->alertBody, n.alertBody);
  EXPECT_EQ(back->identifier, n.identifier);

  // The next start, within the day: the old reminder is gone, one new one a day from then.
  engine::DestroyImmediate(&TSY_NotificationManager::Instance->gameObject());
  now += 3h;
  // The new centre knows the old reminder only from the file, so this checks that a saved reminder
  // is replaced, not just one held in memory.
  InstallCentre();
  StartManager();
  scheduled = Centre().ScheduledNotifications();
  ASSERT_EQ(scheduled.size(), 1u);
  // Three hours have passed, so the new date lies 27 hours after the first start; the old
  // reminder, due at 24, would fail this check.
  EXPECT_EQ(scheduled[0].fireDate, now + 24h);
  EXPECT_NE(scheduled[0].identifier, n.identifier);
  EXPECT_EQ(File()["scheduled"].size(), 1u);
}

TEST_F(ReminderTest, WithoutMessagesNothingIsScheduledAndTheLogSaysWhy) {
  // This first start schedules a reminder, so the empty list below shows that a start without
  // messages also clears the old one.
  StartManager();
  engine::DestroyImmediate(&TSY_NotificationManager::Instance->gameObject());
  engine::LogCapture log;
  StartManager({});
  EXPECT_TRUE(Centre().ScheduledNotifications().empty());
  EXPECT_TRUE(File()["scheduled"].empty());
  EXPECT_TRUE(log.Contains("TSY_NotificationManager: no reminder scheduled: the Messages list is empty"));
}

TEST_F(ReminderTest, AReminderDueWhileTheGameRunsIsReceivedShownAndMovedAnHourOn) {
  StartManager({"Come back!"}, 1);
  // The reminder is due 60 minutes after the start. At 59 nothing may show; the further minute
  // below lands exactly on the due time, which must already count as due.
  now += 59min;
  rt.Step(kFrame);
  EXPECT_EQ(engine::SceneObject::FindComponent<platform::NotificationBanner>(), nullptr);

  engine::LogCapture log;
  now += 1min;
  rt.Step(kFrame);
  EXPECT_EQ(log.Count("Application received local notification."), 1u);
  auto* banner = engine::SceneObject::FindComponent<platform::NotificationBanner>();
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->title, "Pass Chain");
  EXPECT_EQ(banner->body, "Come back!");
  auto scheduled = Centre().ScheduledNotifications();
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(scheduled[0].fireDate, now + 1h);
  // The moved date must be in the file too, or the next run would load the hour that has already
  // been delivered.
  EXPECT_EQ(platform::ParseLocalTime(File()["scheduled"][0]["fireDate"].get<std::string>()), now + 1h);

  // Later frames deliver nothing more until the next hour; the banner goes by itself.
  StepFor(DesktopNotificationCenter::kBannerSeconds + 0.5);
  EXPECT_EQ(log.Count("Application received local notification."), 1u);
  EXPECT_EQ(engine::SceneObject::FindComponent<platform::NotificationBanner>(), nullptr);
  // A game asleep for many hours gets one delivery, and the next date is ahead of the clock.
  now += 5h + 30min;
  // With the start at hour 0, the next date was hour 2 and the clock now stands at 6:30. The dates
  // at 2, 3, 4, 5 and 6 collapse into one delivery, and the next is hour 7, 30 minutes ahead.
  rt.Step(kFrame);
  EXPECT_EQ(log.Count("Application received local notification."), 2u);
  EXPECT_EQ(Centre().ScheduledNotifications()[0].fireDate, now + 30min);
}

TEST_F(ReminderTest, EveryDeviceEventWritesItsLine) {
  // The manager must have started before the events are invoked, since its listeners write the
  // lines. The capture opens afterwards, so start-up lines stay out of the exact comparison below.
  StartManager();
  platform::LocalNotifications& d = platform::LocalNotifications::Get();
  engine::LogCapture log;
  d.DidLaunchWithLocalNotification.Invoke(LocalNotification{});
  d.DidLaunchWithRemoteNotification.Invoke(platform::RemoteNotification{});
  d.DidReceiveLocalNotification.Invoke(LocalNotification{});
  d.DidReceiveRemoteNotification.Invoke(platform::RemoteNotification{});
  d.DidFinishRegisterForRemoteNotification.Invoke("token", "no push service");
  std::vector<std::string> lines;
  for (const auto& l : log.lines()) lines.push_back(l.text);
  EXPECT_EQ(lines, (std::vector<std::string>{
                             "Application did launch with local notification.",
                             "Application did launch with remote notification.",
                             "Application received local notification.",
                             "Application received remote notification.",
                             "Request to register for remote notification finished. Error = no push service.",
                         }));
  // Disabled, it hears nothing.
  TSY_NotificationManager::Instance->SetEnabled(false);
  // The count stays at 1, from the same event invoked above while the manager was enabled.
  d.DidReceiveLocalNotification.Invoke(LocalNotification{});
  EXPECT_EQ(log.Count("Application received local notification."), 1u);
}

TEST_F(ReminderTest, ASecondManagerDestroysItself) {
  TSY_NotificationManager* first = StartManager();
  StartManager();
  EXPECT_EQ(TSY_NotificationManager::Instance.get(), first);
  EXPECT_EQ(engine::SceneObject::FindComponents<TSY_NotificationManager>().size(), 1u);
  EXPECT_EQ(Centre().ScheduledNotifications().size(), 1u);  // the duplicate scheduled nothing
}

TEST_F(ReminderTest, ABrokenNotificationFileLosesOnlyWhatIsBroken) {
  LocalNotification good;
  good.identifier = "1";
  good.fireDate = now + 2h;
  good.alertBody = "-x --help";  // a text that looks like an option stays a text
  const nlohmann::json record = nlohmann::json::parse(platform::ToJson(good).dump());
  nlohmann::json list = nlohmann::json::array();
  // The order matters to the checks below: index 0 is good, 1 is a number, 2 has a bad date, 3 a
  // bad repeat, and then come 100 more good copies. The 101 good records exceed the cap, so the
  // cap decides how many are kept, even though they share one identifier.
  list.push_back(record);
  list.push_back(42);
  nlohmann::json badDate = record;
  badDate["fireDate"] = "tomorrow";
  list.push_back(badDate);
  nlohmann::json badRepeat = record;
  badRepeat["repeatInterval"] = "Fortnight";
  list.push_back(badRepeat);
  for (int i = 0; i < 100; ++i) list.push_back(record);

  struct Case {
    const char* name;
    std::string text;
    size_t kept;
  };
  const Case cases[] = {
      {"not JSON", "{\"scheduled\": [", 0},
      {"no list", "{\"scheduled\": 3}", 0},
      {"good, bad and too many", nlohmann::json{{"scheduled", list}}.dump(), DesktopNotificationCenter::kMaxScheduled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file must be in place before the fresh centre first reads it. The log capture opens only
    // after the install, so the test counts on the reading, and its warnings, coming with the
    // `ScheduledNotifications` call.
    Spit(DesktopNotificationCenter::FilePath(), c.text);
    InstallCentre();
    engine::LogCapture log;
    const auto scheduled = Centre().ScheduledNotifications();
    EXPECT_EQ(scheduled.size(), c.kept);
    EXPECT_TRUE(log.ContainsPart("notifications.json")) << "the warning names the file";
    // Only the mixed list keeps anything, so the checks on single records apply to that case
    // alone. The positions in the warnings count from 0.
    if (c.kept) {
      EXPECT_EQ(scheduled[0].alertBody, "-x --help");
      EXPECT_TRUE(log.ContainsPart("notification 1 is not an object; dropped"));
      EXPECT_TRUE(log.ContainsPart("notification 2 member \"fireDate\" is not a local time"));
    }
  }
}

TEST_F(ReminderTest, AFileThatCouldNotBeReadIsLeftAsItIs) {
  // Each start is a fresh centre and manager, an hour after the last, as a new run would be.
  auto start = [this] {
    now += 1h;
    InstallCentre();
    TSY_NotificationManager* m = StartManager();
    // Holds in the failing runs as well: the reminder is scheduled in memory even when the file is
    // left untouched.
    EXPECT_EQ(Centre().ScheduledNotifications().size(), 1u) << "the start scheduled its reminder";
    // `Destroy` takes effect with the frame stepped next, which frees `Instance` for the following
    // start.
    engine::Destroy(&m->gameObject());
    rt.Step(kFrame);
  };
  start();
  const std::string before = Slurp(DesktopNotificationCenter::FilePath());
  for (int err : {EIO, EMFILE, ENOMEM}) {
    SCOPED_TRACE(err);
    engine::LogCapture log;
    // The failure covers the whole start, both loading and any attempt to save, and is switched
    // off before the file is compared.
    engine::FailReadsForTests(err);
    start();
    engine::FailReadsForTests(0);
    EXPECT_EQ(Slurp(DesktopNotificationCenter::FilePath()), before);
    EXPECT_TRUE(log.ContainsPart("leaving the file as it is"));
  }
  // The clock has moved on an hour with each start, so a saved reminder must carry a new date and
  // the file must differ from `before`.
  start();
  EXPECT_NE(Slurp(DesktopNotificationCenter::FilePath()), before) << "a run that reads the file saves again";
}

TEST(NotificationDatesTest, LocalTimesRoundTripAndRepeatsFollowTheCalendar) {
  const auto t = NotificationClock::from_time_t(1'750'000'000);
  EXPECT_EQ(platform::ParseLocalTime(platform::FormatLocalTime(t)), t);
  // One instant written two ways: 15:06:40 at two hours ahead of UTC is 13:06:40 UTC.
  EXPECT_EQ(platform::ParseLocalTime("2025-06-15T15:06:40+02:00"), platform::ParseLocalTime("2025-06-15T13:06:40Z"));
  // In turn: empty, month 13, 30 February, hour 25, a one-digit offset hour, no offset at all, and
  // a time before 1970.
  for (const char* bad : {"", "2025-13-01T00:00:00Z", "2025-02-30T00:00:00Z", "2025-06-15T25:00:00Z",
                          "2025-06-15T10:00:00+2:00", "2025-06-15T10:00:00", "1969-12-31T23:59:59Z"})
    EXPECT_FALSE(platform::ParseLocalTime(bad)) << bad;
  const auto jan31 = *platform::ParseLocalTime("2025-01-31T09:00:00Z");
  // February has no 31st, so the date stops at its last day, the 28th, instead of running over
  // into March.
  EXPECT_EQ(platform::Advance(jan31, RepeatInterval::Month), *platform::ParseLocalTime("2025-02-28T09:00:00Z"));
  EXPECT_EQ(platform::Advance(jan31, RepeatInterval::Year), *platform::ParseLocalTime("2026-01-31T09:00:00Z"));
  EXPECT_EQ(platform::Advance(jan31, RepeatInterval::Hour), jan31 + 1h);
}

class LeaderboardTest : public ScreensTest {
 protected:
  void TearDown() override {
    ResetServices<platform::GameServicesSettings>();
    ScreensTest::TearDown();
  }
};

TEST_F(LeaderboardTest, TheIdentifiersComeFromTheGameServicesSettingsInOrder) {
  auto* board = engine::SceneObject::Create("LeaderboardManager")->AddComponent<TSY_LeaderboardManager>();
  // The list is empty until the first frame, when the manager starts and fills it from the
  // settings.
  EXPECT_TRUE(board->m_leaderboardGIDList.empty());
  EXPECT_EQ(board->MaxResults, 20);
  rt.Step(kFrame);
  EXPECT_EQ(board->m_leaderboardGIDList, (std::vector<std::string>{"passchain_highest_level", "passchain_total_coins"}));
  // An identifier that is already in the list is refused.
  EXPECT_FALSE(board->CreateLeaderboardWithGlobalID("passchain_highest_level"));

  // No frame is stepped after this, so the duplicate must be gone as soon as it is added.
  engine::SceneObject::Create("Another")->AddComponent<TSY_LeaderboardManager>();
  EXPECT_EQ(TSY_LeaderboardManager::Instance.get(), board);
  EXPECT_EQ(engine::SceneObject::FindComponents<TSY_LeaderboardManager>().size(), 1u);
}

TEST_F(LeaderboardTest, EntriesWithoutAGlobalIdAreLeftOutAndSaidSo) {
  engine::LogCapture log;
  const auto s = platform::GameServicesSettings::FromJson(
      nlohmann::json::parse(R"({"leaderboards": [{"globalID": "a"}, {"iosID": "x"}, 3, {"globalID": "b"}]})"), "test.json");
  ASSERT_EQ(s.leaderboards.size(), 2u);
  EXPECT_EQ(s.leaderboards[1].globalID, "b");
  // One line for each entry left out: the one with only an `iosID`, and the bare 3. Checked before
  // the next call, which could log lines of its own.
  EXPECT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(platform::GameServicesSettings::FromJson(nlohmann::json::array(), "test.json").leaderboards.empty());
}

}  // namespace
