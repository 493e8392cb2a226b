// Notification records, their dates, and the process's centre.
#include "platform/local_notifications.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/desktop_notifications.hpp"

#include "engine/service_slots.hpp"

namespace platform {
namespace {

// Indexed by the enum's numeric value: the order must match RepeatInterval. The names are also
// what the saved records hold, so renaming one makes existing records unreadable.
constexpr const char* kIntervalNames[] = {"None", "Minute", "Hour", "Day", "Week", "Month", "Year"};

std::unique_ptr<LocalNotifications>& Slot() { return engine::ServiceSlots::Of<LocalNotifications>(); }

using Seconds = std::chrono::seconds;

// A string member, or nothing (with *why) when absent or not a string.
std::optional<std::string> StringMember(const nlohmann::json& j, const char* member, std::string* why) {
  // The checks work on any JSON value, since find() on something other than an object gives end().
  // A later failure overwrites *why.
  const auto it = j.find(member);
  if (it == j.end() || !it->is_string()) {
    if (why) *why = std::string("member \"") + member + "\" is missing or not text";
    return std::nullopt;
  }
  return it->get<std::string>();
}

const nlohmann::json* ObjectMember(const nlohmann::json& j, const char* member, std::string* why) {
  const auto it = j.find(member);
  if (it == j.end() || !it->is_object()) {
    if (why) *why = std::string("member \"") + member + "\" is missing or not an object";
    return nullptr;
  }
  return &*it;
}

}  // namespace

const char* NameOf(RepeatInterval interval) {
  // A negative value turns into a huge size_t, so the one comparison below rejects both ends of
  // the range.
  const auto i = static_cast<size_t>(interval);
  return i < std::size(kIntervalNames) ? kIntervalNames[i] : "";
}

// Matches case and spelling exactly; out is left untouched when nothing matches.
bool TryParse(const std::string& text, RepeatInterval& out) {
  for (size_t i = 0; i < std::size(kIntervalNames); ++i)
    if (text == kIntervalNames[i]) {
      out = static_cast<RepeatInterval>(i);
      return true;
    }
  return false;
}

// Moves by exactly one interval, even if the result is still in the past. None and unknown values
// return the date unchanged, so a loop that advances until a date lies ahead must rule them out
// first.
NotificationClock::time_point Advance(NotificationClock::time_point from, RepeatInterval interval) {
  using namespace std::chrono;
  switch (interval) {
    case RepeatInterval::None: return from;
    case RepeatInterval::Minute: return from + minutes(1);
    case RepeatInterval::Hour: return from + hours(1);
    case RepeatInterval::Day: return from + days(1);
    case RepeatInterval::Week: return from + weeks(1);
    case RepeatInterval::Month:
    case RepeatInterval::Year: {
      // Splits the time into a UTC calendar day and the time within it, because months and years
      // have no fixed length; the time of day is added back at the end.
      const auto day = floor<days>(from);
      year_month_day ymd{day};
      // Calendar arithmetic keeps the day number even where it does not exist: 31 January plus a
      // month gives 31 February, and 29 February 2024 plus a year gives 29 February 2025. Both are
      // invalid until replaced by the month's last day.
      ymd = interval == RepeatInterval::Month ? ymd + months(1) : ymd + years(1);
      // The 31st of a shorter month becomes its last day.
      if (!ymd.ok()) ymd = ymd.year() / ymd.month() / last;
      return sys_days(ymd) + (from - day);
    }
  }
  return from;
}

// Whole seconds only: any fraction of the time point is lost in the text.
std::string FormatLocalTime(NotificationClock::time_point t) {
  const std::time_t secs = NotificationClock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  // The remainder keeps the hours below 24, so they fit the two digits ParseLocalTime() expects.
  const int offset = int(local.tm_gmtoff / 60) % (24 * 60);  // minutes east of UTC
  char zone[16];
  // The sign is written apart from the absolute values, otherwise both fields could carry one:
  // -210 minutes becomes "-03:30".
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
  return std::string(date) + zone;
}

// Accepts what FormatLocalTime() writes, and "Z" for UTC. The zone is required and nothing may
// follow it.
std::optional<NotificationClock::time_point> ParseLocalTime(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, consumed = 0;
  if (text.size() > 40 || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6)
    return std::nullopt;
  // Second 60 is allowed for leap seconds; the sum at the end carries it into the next minute.
  // Month and day are left to ymd.ok(), which knows the length of each month.
  if (y < 1970 || y > 9999 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(unsigned(mo)), std::chrono::day(unsigned(d))};
  if (!ymd.ok()) return std::nullopt;
  // %n stored how many characters the date and time took, so the rest is the zone. An empty rest
  // fails the length check below.
  const std::string zone = text.substr(size_t(consumed));
  int zoneMinutes = 0;
  if (zone != "Z") {
    int zh = 0, zm = 0, used = 0;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') ||
        std::sscanf(zone.c_str() + 1, "%2d:%2d%n", &zh, &zm, &used) != 2 || used != 5 || zh < 0 || zh > 14 || zm < 0 || zm > 59)
      return std::nullopt;
    // The sign covers hours and minutes together: "-03:30" is -(3 * 60 + 30) = -210.
    zoneMinutes = (zone[0] == '-' ? -1 : 1) * (zh * 60 + zm);
  }
  using namespace std::chrono;
  // Subtracting the offset gives UTC: 14:03:22+02:00 becomes 12:03:22.
  return sys_days(ymd) + hours(h) + minutes(mi) + seconds(s) - minutes(zoneMinutes);
}

nlohmann::ordered_json ToJson(const LocalNotification& n) {
  nlohmann::ordered_json userInfo = nlohmann::ordered_json::object();
  // A key that occurs twice is written once, with the later value.
  for (const auto& [key, value] : n.userInfo) userInfo[key] = value;
  nlohmann::ordered_json j;
  j["identifier"] = n.identifier;
  j["fireDate"] = FormatLocalTime(n.fireDate);
  j["repeatInterval"] = NameOf(n.repeatInterval);
  j["alertBody"] = n.alertBody;
  j["soundName"] = n.soundName;
  j["userInfo"] = std::move(userInfo);
  j["iOSProperties"] = {{"hasAction", n.iOSProperties.hasAction}, {"alertAction", n.iOSProperties.alertAction}};
  j["androidProperties"] = {{"contentTitle", n.androidProperties.contentTitle},
                            {"tickerText", n.androidProperties.tickerText},
                            {"largeIcon", n.androidProperties.largeIcon}};
  return j;
}

// Strict on purpose of the format: each member ToJson() writes must be present with the right
// type, so a member added there and required here makes older records fail. why may be null.
std::optional<LocalNotification> NotificationFromJson(const nlohmann::json& j, std::string* why) {
  if (!j.is_object()) {
    if (why) *why = "is not an object";
    return std::nullopt;
  }
  LocalNotification n;
  auto id = StringMember(j, "identifier", why);
  auto date = StringMember(j, "fireDate", why);
  auto repeat = StringMember(j, "repeatInterval", why);
  auto body = StringMember(j, "alertBody", why);
  auto sound = StringMember(j, "soundName", why);
  const nlohmann::json* info = ObjectMember(j, "userInfo", why);
  const nlohmann::json* ios = ObjectMember(j, "iOSProperties", why);
  const nlohmann::json* android = ObjectMember(j, "androidProperties", why);
  // The members are all read before this test, so with several bad ones *why names the last that
  // failed.
  if (!id || !date || !repeat || !body || !sound || !info || !ios || !android) return std::nullopt;
  const auto fire = ParseLocalTime(*date);
  if (!fire) {
    if (why) *why = "member \"fireDate\" is not a local time such as 2025-06-01T14:03:22+02:00";
    return std::nullopt;
  }
  if (!TryParse(*repeat, n.repeatInterval)) {
    if (why) *why = "member \"repeatInterval\" is not None, Minute, Hour, Day, Week, Month or Year";
    return std::nullopt;
  }
  for (const auto& [key, value] : info->items()) {
    if (!value.is_string()) {
      if (why) *why = "member \"userInfo\" holds a value that is not text";
      return std::nullopt;
    }
    n.userInfo.emplace_back(key, value.get<std::string>());
  }
  const auto hasAction = ios->find("hasAction");
  if (hasAction == ios->end() || !hasAction->is_boolean()) {
    if (why) *why = "member \"iOSProperties.hasAction\" is missing or not true or false";
    return std::nullopt;
  }
  auto action = StringMember(*ios, "alertAction", why);
  auto title = StringMember(*android, "contentTitle", why);
  auto ticker = StringMember(*android, "tickerText", why);
  auto icon = StringMember(*android, "largeIcon", why);
  if (!action || !title || !ticker || !icon) return std::nullopt;
  // Texts are moved out only now that every check has passed; the optionals are not read again.
  n.identifier = std::move(*id);
  n.fireDate = *fire;
  n.alertBody = std::move(*body);
  n.soundName = std::move(*sound);
  n.iOSProperties = {hasAction->get<bool>(), std::move(*action)};
  n.androidProperties = {std::move(*title), std::move(*ticker), std::move(*icon)};
  return n;
}

// Creates the desktop centre when the slot is empty, so code that only wants to know whether one
// exists should use Installed().
LocalNotifications& LocalNotifications::Get() {
  if (!Slot()) Slot() = std::make_unique<DesktopNotificationCenter>();
  return *Slot();
}

LocalNotifications* LocalNotifications::Installed() { return Slot().get(); }

// The previous centre is destroyed here, which ends references and pointers taken from it.
// Installing null makes the next Get() create a desktop centre.
void LocalNotifications::Install(std::unique_ptr<LocalNotifications> centre) { Slot() = std::move(centre); }

}  // namespace platform
