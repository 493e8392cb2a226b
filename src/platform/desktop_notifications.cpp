/*
 * Keeps a list of scheduled notifications in a JSON file and delivers each one when its date
 * passes. Public calls load the list on first use, change it and save it whole. Scheduling also
 * creates a driver object whose per-frame update calls Tick, which picks out due entries, moves
 * repeating ones ahead, saves, and then delivers. Delivery raises an event for the game and, if
 * alerts were registered, shows the text through a desktop program or, failing that, an in-game
 * banner. Dates are only checked while a driver is running.
 */
#include "platform/desktop_notifications.hpp"

#include <cstdlib>
#include <filesystem>

#include "engine/app.hpp"
#include "engine/file_util.hpp"
#include "engine/json_parse.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "platform/spawn.hpp"

namespace platform {
namespace {

constexpr const char* kLog = "Notifications: ";
// The notification list holds a few dozen short records at most; a larger file is not ours.
constexpr size_t kMaxFileBytes = size_t(1) << 20;

// Calls the centre's Tick every frame while this centre is the installed one.
class NotificationDriver final : public engine::Component {
 public:
  // The installed centre is looked up each frame instead of being held by pointer, so a replaced
  // one is not called. The cast gives null for another implementation.
  void Update() override {
    if (auto* centre = dynamic_cast<DesktopNotificationCenter*>(LocalNotifications::Installed())) centre->Tick();
  }
};

// A variable that is set but empty counts as unset.
bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

void DestroyObject(engine::Ref<engine::SceneObject>& o) {
  if (o && !o->destroying()) engine::Destroy(o.get());
  o.Reset();
}

}  // namespace

DesktopNotificationCenter::DesktopNotificationCenter(DesktopNotificationDesc desc) : desc_(std::move(desc)) {}

DesktopNotificationCenter::~DesktopNotificationCenter() {
  // Objects of a runtime that has already ended are dead and their references test false.
  if (driver_ && !driver_->destroying()) engine::DestroyImmediate(driver_.get());
}

std::string DesktopNotificationCenter::FilePath() { return engine::App::persistentDataPath() + "/" + kFileName; }

NotificationClock::time_point DesktopNotificationCenter::Now() const {
  return desc_.clock ? desc_.clock() : NotificationClock::now();
}

void DesktopNotificationCenter::RegisterNotificationTypes(int32_t types) { types_ = types; }

// Loading is tied to the path, so a changed data folder brings in its own list. The path is
// recorded before reading, which means a failed load is not retried on every call.
void DesktopNotificationCenter::EnsureLoaded() {
  const std::string path = FilePath();
  if (loadedFrom_ == path) return;
  loadedFrom_ = path;
  scheduled_.clear();
  writesHeld_ = false;
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link goes on to the checked read. A
  // missing file is the normal first run and stays silent.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return;
  const engine::FileRead read = engine::ReadFileChecked(path, kMaxFileBytes);
  if (read.failure == engine::ReadFailure::IoError) {
    // The file may be fine: writing over it now would lose reminders that were never read.
    writesHeld_ = true;
    engine::Log::Warning(std::string(kLog) + read.error +
                         "; starting with no scheduled notifications and leaving the file as it is");
    return;
  }
  // Unlike the I/O error above, this leaves writesHeld_ false, so the next Save replaces the file.
  if (!read.bytes) {
    engine::Log::Warning(std::string(kLog) + read.error + "; starting with no scheduled notifications");
    return;
  }
  const nlohmann::json data = engine::ParseJsonOrDiscarded(*read.bytes);
  const auto list = data.is_object() ? data.find("scheduled") : data.end();
  if (!data.is_object() || list == data.end() || !list->is_array()) {
    engine::Log::Warning(std::string(kLog) + path +
                         " is not an object with a list \"scheduled\"; starting with no scheduled notifications");
    return;
  }
  for (size_t i = 0; i < list->size(); ++i) {
    if (scheduled_.size() == kMaxScheduled) {
      engine::Log::Warning(std::string(kLog) + path + " holds more than " + std::to_string(kMaxScheduled) +
                           " notifications; the rest are dropped");
      break;
    }
    std::string why;
    if (auto n = NotificationFromJson((*list)[i], &why))
      scheduled_.push_back(std::move(*n));
    else
      engine::Log::Warning(std::string(kLog) + path + ": notification " + std::to_string(i) + " " + why + "; dropped");
  }
}

// Writes to loadedFrom_, so EnsureLoaded must have run first. The complete list is written each
// time.
void DesktopNotificationCenter::Save() {
  if (writesHeld_) return;  // said once, when the file could not be read
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const LocalNotification& n : scheduled_) list.push_back(ToJson(n));
  nlohmann::ordered_json data;
  data["scheduled"] = std::move(list);
  std::string error;
  if (!engine::WriteFileAtomic(loadedFrom_, data.dump(2) + "\n", &error))
    engine::Log::Error(std::string(kLog) + "could not save the scheduled notifications: " + error);
}

// Any identifier the caller set is replaced by milliseconds and a counter, such as
// "1700000000000-1"; the counter separates notifications scheduled within one millisecond.
std::string DesktopNotificationCenter::ScheduleLocalNotification(const LocalNotification& notification) {
  EnsureLoaded();
  LocalNotification n = notification;
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Now().time_since_epoch()).count();
  n.identifier = std::to_string(since) + "-" + std::to_string(++counter_);
  if (scheduled_.size() == kMaxScheduled) {
    engine::Log::Warning(std::string(kLog) + "already " + std::to_string(kMaxScheduled) +
                         " notifications scheduled; the oldest is dropped");
    // Oldest means first in the list, the one scheduled earliest, not the one due soonest.
    scheduled_.erase(scheduled_.begin());
  }
  scheduled_.push_back(n);
  Save();
  EnsureDriver();
  return n.identifier;
}

// Loading first settles which file Save will overwrite and whether writes are held.
void DesktopNotificationCenter::CancelAllLocalNotifications() {
  EnsureLoaded();
  scheduled_.clear();
  Save();
}

// Removes banners on show only; scheduled notifications stay, as do those already handed to the
// desktop.
void DesktopNotificationCenter::ClearNotifications() {
  for (auto& banner : banners_) DestroyObject(banner);
  banners_.clear();
}

std::vector<LocalNotification> DesktopNotificationCenter::ScheduledNotifications() {
  EnsureLoaded();
  return scheduled_;
}

// The reference tests false once its object is dead, so a later call builds a new driver. Without
// a runtime nothing is created, and the next scheduling tries again.
void DesktopNotificationCenter::EnsureDriver() {
  if (driver_ || !engine::Runtime::HasCurrent()) return;
  engine::SceneObject* o = engine::SceneObject::Create("NotificationCentre");
  o->KeepAcrossScenes();
  o->AddComponent<NotificationDriver>();
  driver_ = o;
}

// Never loads by itself: it waits until another call has loaded the list for the current path.
void DesktopNotificationCenter::Tick() {
  if (loadedFrom_.empty() || loadedFrom_ != FilePath()) return;
  const auto now = Now();
  std::vector<LocalNotification> due;
  bool changed = false;
  for (auto it = scheduled_.begin(); it != scheduled_.end();) {
    if (it->fireDate > now) {
      ++it;
      continue;
    }
    due.push_back(*it);
    changed = true;
    if (it->repeatInterval == RepeatInterval::None) {
      it = scheduled_.erase(it);
      continue;
    }
    // Delivered once however many repeats were missed; the next date is the first one ahead.
    const auto step = Advance(it->fireDate, it->repeatInterval) - it->fireDate;
    // For a daily repeat last due 50 hours ago, 50 / 24 gives 2, plus 1 makes 3 steps, so the next
    // date is 22 hours ahead. One due exactly now moves a single step. Intervals above Week are
    // advanced date by date, which lets each step have its own length.
    if (it->repeatInterval <= RepeatInterval::Week && step.count() > 0)
      it->fireDate += step * ((now - it->fireDate) / step + 1);
    else
      while (it->fireDate <= now) it->fireDate = Advance(it->fireDate, it->repeatInterval);
    ++it;
  }
  // Saving before delivery means that a crash in a handler does not deliver the same entries again
  // after a restart. Delivering from the copied list lets handlers schedule or cancel without
  // upsetting the loop.
  if (changed) Save();
  for (const LocalNotification& n : due) Deliver(n);
}

// A supplied callback decides alone. Otherwise a window, a display, a session bus and the sender
// program must all be present.
bool DesktopNotificationCenter::UseDesktopService() const {
  if (desc_.desktopService) return desc_.desktopService();
  const bool window = engine::Runtime::HasCurrent() && !engine::Runtime::Current().backend().headless();
  return window && (EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY")) && EnvSet("DBUS_SESSION_BUS_ADDRESS") &&
         ProgramOnPath(desc_.sender);
}

// Listeners are told whether or not alerts were registered; the type mask only governs what is
// shown.
void DesktopNotificationCenter::Deliver(const LocalNotification& n) {
  DidReceiveLocalNotification.Invoke(n);
  if ((types_ & kNotificationAlert) == 0) return;  // the game did not ask to present alerts
  if (UseDesktopService()) {
    const std::string title = n.androidProperties.contentTitle.empty() ? engine::App::productName()
                                                                      : n.androidProperties.contentTitle;
    // "--" ends the options: a text that starts with '-' stays a text.
    std::string error;
    // Success here means the program was started. Only a failed start leads on to the banner.
    if (SpawnProgram({desc_.sender, "--app-name=" + engine::App::productName(), "--", title, n.alertBody}, &error))
      return;
    engine::Log::Warning(std::string(kLog) + "could not start " + desc_.sender + " (" + error + "); showing it in the game");
  }
  ShowBanner(n);
}

void DesktopNotificationCenter::ShowBanner(const LocalNotification& n) {
  namespace ui = engine::ui;
  if (!engine::Runtime::HasCurrent()) return;
  std::erase_if(banners_, [](const auto& b) { return !b || b->destroying(); });
  // The newest replaces the one on show, as a phone stacks them under one heading.
  for (auto& banner : banners_) DestroyObject(banner);
  banners_.clear();

  const engine::Vec2 reference = engine::Screen::width() > engine::Screen::height() ? engine::Canvas::kLandscapeReference
                                                                                   : engine::Canvas::kPortraitReference;
  engine::Canvas* canvas = ui::MakeCanvas("NotificationBanner", reference, kBannerSortOrder);
  engine::SceneObject* root = &canvas->gameObject();
  root->KeepAcrossScenes();
  auto* banner = root->AddComponent<NotificationBanner>();
  banner->title = n.androidProperties.contentTitle.empty() ? engine::App::productName() : n.androidProperties.contentTitle;
  banner->body = n.alertBody;

  ui::ButtonStyle card;
  card.background = engine::Color::FromHex(0xFFFFFF, 0.97f);
  card.cornerRadius = 36;
  engine::Button* button = ui::MakeButton(root, "Card", "", ui::Place::At({0.5f, 1}, {980, 230}, {0, -40}), card);
  // The click handler holds a checked reference, not a raw pointer, because the banner may be
  // destroyed before the handler runs.
  engine::Ref<NotificationBanner> ref(banner);
  button->onClick.AddListener([ref] {
    if (ref) ref->Dismiss();
  });
  engine::SceneObject* c = &button->gameObject();
  const engine::Color ink = engine::Color::FromHex(0x2D3436);
  engine::Image* icon = ui::MakeImage(c, "Icon", ui::Place::At({0, 0.5f}, {120, 120}, {40, 0}), engine::Color::FromHex(0x00B894));
  icon->cornerRadius = 28;
  // Lets taps on the icon reach the card button beneath it.
  icon->raycastTarget = false;
  ui::MakeText(c, "Title", banner->title, ui::Place::Stretch(190, 120, 40, 30), 44, ink, engine::TextAlign::MiddleLeft)->bold =
      true;
  ui::MakeText(c, "Body", banner->body, ui::Place::Stretch(190, 25, 40, 110), 38, ink, engine::TextAlign::MiddleLeft);
  // Recorded so that ClearNotifications and the next banner can remove this one.
  banners_.emplace_back(root);
}

// Unscaled time lets the banner expire even while game time is paused.
void NotificationBanner::Update() {
  secondsLeft -= engine::Time::unscaledDelta();
  if (secondsLeft <= 0) Dismiss();
}

// A tap and the timer can both arrive here before the object is gone; the check stops a second
// destroy.
void NotificationBanner::Dismiss() {
  if (!gameObject().destroying()) engine::Destroy(&gameObject());
}

}  // namespace platform
