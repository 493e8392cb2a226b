#include "game/level/level_watch.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/app.hpp"
#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "game/level/level_builder.hpp"
#include "level/tsy_gameplay.hpp"

namespace fs = std::filesystem;

namespace game {

namespace {

constexpr const char* kIndex = "index.json";
constexpr int kNoticeSortOrder = 950;  // above the game's screens, below the notification banner
constexpr double kRestartPatience = 10;  // unscaled seconds a pinned replay may take to set up

std::string Shown(const std::string& name) { return "levels/" + name; }

}  // namespace

std::optional<LevelWatch::Stamp> LevelWatch::Look(const std::string& path, std::string* why) {
  // The layout loader follows a link at the file itself (authored assets may be links), so the
  // look does too; what it reads is then checked by the loader (a regular file, a bounded size).
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (why) *why = std::strerror(errno);
    return std::nullopt;
  }
  Stamp s;
  s.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.size = int64_t(st.st_size);
  s.file = uint64_t(st.st_ino);
  s.device = uint64_t(st.st_dev);
  return s;
}

void LevelWatch::Awake() {
  Instance = this;
  nextLook_ = engine::Time::unscaledTime() + interval;
}

void LevelWatch::OnDestroy() {
  if (Instance.get() == this) Instance = nullptr;
}

void LevelWatch::Update() {
  if (restarting_ || restartBuilds_ != 0) FinishRestart();
  const double now = engine::Time::unscaledTime();
  if (now < nextLook_) return;
  nextLook_ = now + interval;
  Poll();
}

void LevelWatch::ReadIndex() {
  std::vector<LayoutError> errors;
  std::vector<std::string> listed = ReadLevelIndex(folder, errors);
  if (!errors.empty()) {
    Fault(kIndex, errors.front().ToString());
    if (listed.empty()) return;  // a broken index: keep watching what it listed before
  } else {
    Clear(kIndex);
  }
  listed_ = std::move(listed);
  // Files the index no longer lists are no longer watched (their faults go with them).
  for (auto it = files_.begin(); it != files_.end();) {
    const bool keep = it->first == kIndex || std::find(listed_.begin(), listed_.end(), it->first) != listed_.end();
    if (!keep) {
      faults_.erase(it->first);
      it = files_.erase(it);
    } else {
      ++it;
    }
  }
  // A newly listed file counts as read as it stands: the scene loaded it (or refused it) already.
  for (const std::string& name : listed_)
    if (!files_.count(name)) {
      Watched w;
      w.used = w.seen = Look((fs::path(folder) / name).string(), nullptr);
      files_[name] = w;
    }
}

void LevelWatch::Poll() {
  if (files_.empty()) {
    Watched index;
    index.used = index.seen = Look((fs::path(folder) / kIndex).string(), nullptr);
    files_[kIndex] = index;
    ReadIndex();
    Show();
    return;
  }
  std::vector<std::string> changed;
  bool indexChanged = false;
  for (auto& [name, w] : files_) {
    std::string why;
    const std::optional<Stamp> now = Look((fs::path(folder) / name).string(), &why);
    if (!now) {
      // Editors often save by writing a new file and renaming it over the old one: a file that
      // is gone at one look is waited for; gone at two, it is reported (the layout stays).
      if (w.missingSeen && w.used && !w.reportedMissing) {
        w.reportedMissing = true;
        Fault(name, Shown(name) + ": cannot be read (" + why + ")");
      }
      w.missingSeen = true;
      w.seen = std::nullopt;
      continue;
    }
    w.missingSeen = false;
    if (w.reportedMissing && w.used == now) Clear(name);  // back as it was
    w.reportedMissing = false;
    const bool settled = w.seen && *w.seen == *now;  // unchanged since the last look
    w.seen = now;
    if (settled && w.used != now) {
      w.used = now;
      if (name == kIndex) indexChanged = true;
      else changed.push_back(name);
    }
  }
  if (indexChanged) ReadIndex();
  for (const std::string& name : changed)
    if (files_.count(name)) Reload(name);
  Show();
}

void LevelWatch::Reload(const std::string& name) {
  LayoutError error;
  std::optional<LevelLayout> layout =
      LoadLevelLayoutFile((fs::path(folder) / name).string(), Shown(name), &error);
  if (!layout) {
    Fault(name, error.ToString());
    return;
  }
  Clear(name);
  TSY_GamePlay* gp = engine::SceneObject::FindComponent<TSY_GamePlay>();
  if (!gp) {
    engine::Log::Info("Level layout reloaded: " + Shown(name) + " (it plays when the gameplay scene is next loaded)");
    return;
  }
  for (size_t i = 0; i < gp->levels.size(); ++i) {
    engine::SceneObject* level = gp->levels[i].get();
    LevelLayoutRoot* root = level ? level->GetComponent<LevelLayoutRoot>() : nullptr;
    if (!root || root->layout.file != Shown(name)) continue;
    const bool inPlay = level->activeSelf() && gp->gameObject().activeInHierarchy();
    root->Replace(std::move(*layout));
    ++reloads_;
    if (!inPlay) {
      engine::Log::Info("Level layout reloaded: " + Shown(name) + " (it plays from its next start)");
      return;
    }
    engine::Log::Info("Level layout reloaded: " + Shown(name) + "; the level in play restarts with it");
    // The level's own replay sets everything up again (dialogues, count-down, time scale); the
    // layout in play is pinned so that the replay does not draw another one.
    gp->PinnedLayout = int32_t(i);
    restarting_ = root;
    restartBuilds_ = root->builds();
    restartSince_ = engine::Time::unscaledTime();
    gp->ReloadGame();
    FinishRestart();
    return;
  }
  // Refused when the scene was built: the layout list is made when the gameplay scene loads.
  engine::Log::Info("Level layout " + Shown(name) +
                    " can be read now; it joins the levels when the gameplay scene is next loaded");
}

void LevelWatch::FinishRestart() {
  const bool done = !restarting_ || restarting_->builds() != restartBuilds_ ||
                    engine::Time::unscaledTime() - restartSince_ > kRestartPatience;
  if (!done) return;
  if (TSY_GamePlay* gp = engine::SceneObject::FindComponent<TSY_GamePlay>()) gp->PinnedLayout.reset();
  restarting_ = nullptr;
  restartBuilds_ = 0;
}

void LevelWatch::Fault(const std::string& name, const std::string& why) {
  auto& slot = faults_[name];
  if (slot == why) return;
  slot = why;
  engine::Log::Error("Level layout not reloaded: " + why + " (the last good layout stays)");
}

void LevelWatch::Clear(const std::string& name) { faults_.erase(name); }

std::string LevelWatch::Message() const {
  std::string out;
  for (const auto& [name, why] : faults_) {
    if (!out.empty()) out += "\n";
    out += why;
  }
  return out;
}

void LevelWatch::Show() {
  if (!notice) return;
  const std::string message = Message();
  engine::SceneObject* panel = notice->gameObject().parent();
  if (message.empty()) {
    if (panel) panel->SetActive(false);
    return;
  }
  notice->text = "Layout not reloaded, the last good one stays:\n" + message;
  if (panel) panel->SetActive(true);
}

LevelWatch* StartLevelWatch(const std::string& levelsFolder) {
  namespace ui = engine::ui;
  if (LevelWatch::Instance) engine::DestroyImmediate(&LevelWatch::Instance->gameObject());
  const engine::Vec2 reference = engine::Screen::width() > engine::Screen::height() ? engine::Canvas::kLandscapeReference
                                                                                   : engine::Canvas::kPortraitReference;
  engine::Canvas* canvas = ui::MakeCanvas("LevelWatch", reference, kNoticeSortOrder);
  engine::SceneObject* root = &canvas->gameObject();
  root->KeepAcrossScenes();
  engine::Image* panel = ui::MakeImage(root, "Notice", ui::Place::At({0.5f, 1}, {1040, 300}, {0, -170}),
                                       engine::Color::FromHex(0x2D3436, 0.9f));
  panel->raycastTarget = false;
  engine::Text* text = ui::MakeText(&panel->gameObject(), "Message", "", ui::Place::Fill(24), 30,
                                    engine::Color::FromHex(0xFFEAA7), engine::TextAlign::MiddleLeft);
  text->raycastTarget = false;
  panel->gameObject().SetActive(false);
  auto* watch = root->AddComponent<LevelWatch>();
  watch->folder = levelsFolder;
  watch->notice = text;
  watch->Poll();  // the files as they stand now are the ones the scene loads
  engine::Log::Info("Level watch: looking at " + levelsFolder + " every " + std::to_string(watch->interval).substr(0, 3) +
                    " s");
  return watch;
}

void StartLevelWatch() { StartLevelWatch(LevelsFolder()); }

}  // namespace game
