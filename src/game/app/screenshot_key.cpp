// F12 pictures.
#include "game/app/screenshot_key.hpp"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "engine/backend.hpp"
#include "engine/file_util.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"

namespace fs = std::filesystem;

namespace game {
namespace {

constexpr int kNoteSortOrder = 9000;  // over every screen, the ads and the dialogues

bool IsFolder(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

// The XDG_PICTURES_DIR line of user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Pictures".
std::string FromUserDirs(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const fs::path file = (config && *config ? fs::path(config) : fs::path(home) / ".config") / "user-dirs.dirs";
  // The file may itself be a symbolic link, so the final link is followed; a file that cannot be
  // read just means no answer from this source.
  const std::optional<std::string> text = engine::ReadFile(file.string(), nullptr, 64 * 1024, engine::FinalLink::Follow);
  if (!text) return {};
  size_t at = 0;
  while (at < text->size()) {
    // A last line without a newline makes find return npos, which min cuts to the text's end; the
    // next start then lies past the end and stops the loop.
    const size_t end = std::min(text->find('\n', at), text->size());
    std::string_view line(text->data() + at, end - at);
    at = end + 1;
    constexpr std::string_view key = "XDG_PICTURES_DIR=\"";
    // The prefix test comes first and fails on an empty line, so back() is not called on one.
    // Indented or commented-out lines do not match either.
    if (line.substr(0, key.size()) != key || line.back() != '"') continue;
    std::string value(line.substr(key.size(), line.size() - key.size() - 1));
    // Only a leading $HOME is expanded, and 5 is its length: with home "/home/me",
    // "$HOME/Pictures" becomes "/home/me/Pictures".
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    return value;
  }
  return {};
}

// A name that sorts by time and does not overwrite an earlier picture.
std::string FreeName(const fs::path& folder) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "Pass Chain %Y-%m-%d %H-%M-%S", &local);
  // The first picture in a second gets the bare stamp, the next ones " (2)", " (3)" and so on.
  for (int n = 1; n < 1000; ++n) {
    const fs::path p = folder / (std::string(stamp) + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".png");
    std::error_code ec;
    // symlink_status looks at the name itself, so a dangling link also counts as taken.
    if (!fs::exists(fs::symlink_status(p, ec))) return p.string();
  }
  return (folder / (std::string(stamp) + ".png")).string();
}

}  // namespace

// Each source counts only if it names an existing folder; otherwise the next is tried, so a stale
// variable does not block the file or ~/Pictures. The fallback is returned unchecked.
std::string PicturesFolder(const std::string& fallback) {
  if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && IsFolder(env)) return env;
  const char* home = std::getenv("HOME");
  if (home && *home) {
    if (std::string fromFile = FromUserDirs(home); IsFolder(fromFile)) return fromFile;
    if (std::string pictures = (fs::path(home) / "Pictures").string(); IsFolder(pictures)) return pictures;
  }
  return fallback;
}

std::string ScreenshotKey::TakeScreenshot() {
  const fs::path folder = fs::path(PicturesFolder(fallbackFolder)) / "Pass Chain";
  std::error_code ec;
  // An existing folder is not an error here, so this runs for each picture.
  fs::create_directories(folder, ec);
  if (ec) {
    engine::Log::Warning("Screenshot: cannot make " + folder.string() + ": " + ec.message());
    ShowNote("The screenshot could not be saved");
    return {};
  }
  const std::string path = FreeName(folder);
  if (!engine::Runtime::Current().backend().Screenshot(path)) {
    ShowNote("The screenshot could not be saved");
    return {};
  }
  ShowNote("Screenshot saved to " + path);
  return path;
}

void ScreenshotKey::Update() {
  if (engine::Input::Get().GetKeyDown(engine::Key::F12)) TakeScreenshot();
  // Runs every frame, pressed or not, since this call is what takes the note down.
  note_.Update();
}

void ScreenshotKey::ShowNote(const std::string& text) { note_.Show(gameObject(), "ScreenshotNote", text, noteSeconds); }

void KeyNote::Show(engine::SceneObject& owner, const char* name, const std::string& text, float seconds) {
  namespace ui = engine::ui;
  // The canvas is built on the first call and reused afterwards, so the owner and name matter only
  // when it is built; later calls change the text and the end time.
  if (!note_) {
    engine::Canvas* canvas = ui::MakeCanvas(name, engine::Canvas::kLandscapeReference, kNoteSortOrder, &owner);
    engine::Image* pill = ui::MakeImage(&canvas->gameObject(), "Pill", ui::Place::At({0.5f, 0}, {1500, 110}, {0, 40}),
                                        engine::Color::FromHex(0x2D3436, 0.9f));
    pill->cornerRadius = 30;
    // The pill lies over every screen and must not catch clicks meant for the buttons beneath it.
    pill->raycastTarget = false;
    noteText_ = ui::MakeText(&pill->gameObject(), "Text", "", ui::Place::Fill(16), 38);
    note_ = &canvas->gameObject();
  }
  if (noteText_) noteText_->text = text;
  // One note at a time: the keys' notes stand in the same place.
  static engine::Ref<engine::SceneObject> shown;
  // `shown` is shared by all KeyNote objects; the comparison keeps a note that is shown again from
  // being switched off first.
  if (shown && shown.get() != note_.get()) shown->SetActive(false);
  shown = note_;
  note_->SetActive(true);
  // Unscaled time lets the note expire even while game time is slowed or stopped. Showing it again
  // restarts the wait: a 4 second note shown at 10 and again at 12 goes at 16.
  noteUntil_ = engine::Time::unscaledTime() + seconds;
}

void KeyNote::Update() {
  if (note_ && note_->activeSelf() && engine::Time::unscaledTime() >= noteUntil_) note_->SetActive(false);
}

ScreenshotKey* InstallScreenshotKey(const std::string& fallbackFolder) {
  // A repeated call returns the first key and ignores the new fallback folder; a second component
  // would take two pictures for each press.
  if (ScreenshotKey* existing = engine::SceneObject::FindComponent<ScreenshotKey>()) return existing;
  engine::SceneObject* o = engine::SceneObject::Create("ScreenshotKey");
  o->KeepAcrossScenes();
  auto* key = o->AddComponent<ScreenshotKey>();
  key->fallbackFolder = fallbackFolder;
  return key;
}

}  // namespace game
