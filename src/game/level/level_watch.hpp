// --watch-levels: a window reloads a layout file that changes on disk and restarts the level
// in play with it. A broken edit is shown on screen (and logged) with the builder's message, and
// the last good layout stays in play.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/object.hpp"

namespace engine {
class Text;
}

namespace game {

class LevelLayoutRoot;

// Looks at the level index and the layout files it lists every `interval` unscaled seconds (their
// times, sizes and file numbers only). A file is read when its look has changed and then held
// still for one more look, so a save caught half-written is not read. A good file replaces the
// layout of the same name in the gameplay scene; when that layout is in play the level restarts
// with it. A bad one leaves the layout as it was and shows why until the file is good again.
class LevelWatch : public engine::Component {
 public:
  static inline engine::Ref<LevelWatch> Instance;

  std::string folder;     // the levels folder
  float interval = 0.5f;  // unscaled seconds between looks
  engine::Ref<engine::Text> notice;  // the on-screen message (hidden while there is none)

  // What stands on screen: every file whose last edit could not be used, with why; empty when
  // every watched file is good.
  std::string Message() const;
  int32_t reloads() const { return reloads_; }  // layouts replaced so far

  // One look now, whatever the interval.
  void Poll();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  struct Stamp {
    int64_t modified = 0;  // nanoseconds
    int64_t size = 0;
    uint64_t file = 0;     // device and inode, so a file renamed over the old one counts as changed
    uint64_t device = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Watched {
    std::optional<Stamp> used;     // the look of the file when it was last read (nothing: missing then)
    std::optional<Stamp> seen;     // at the last look
    bool missingSeen = false;      // missing at the last look
    bool reportedMissing = false;  // reported as gone
  };
  static std::optional<Stamp> Look(const std::string& path, std::string* why);
  void ReadIndex();
  void Reload(const std::string& name);
  void Fault(const std::string& name, const std::string& why);
  void Clear(const std::string& name);
  void Show();
  void FinishRestart();

  std::map<std::string, Watched> files_;  // by file name in the folder; index.json too
  std::vector<std::string> listed_;       // the layout files the index lists, in its order
  std::map<std::string, std::string> faults_;  // file -> why its last edit was not used
  double nextLook_ = 0;
  int32_t reloads_ = 0;
  // A restart through the level's replay: the layout stays pinned until the level has been set
  // up again with it.
  engine::Ref<LevelLayoutRoot> restarting_;
  int32_t restartBuilds_ = 0;
  double restartSince_ = 0;
};

// Starts watching the level index's layout files (call once the start scene is loaded).
void StartLevelWatch();
// The same for another folder (tests): the layouts of the scene are matched by file name.
LevelWatch* StartLevelWatch(const std::string& levelsFolder);

}  // namespace game
