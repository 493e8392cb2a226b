// Scenes by name: registered builders, immediate loads at the end of the frame, and background
// loads with progress and held-back activation. Names match without regard to letter case.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/event.hpp"

namespace engine {

// A background load. Progress rises over a few frames and stops at 0.9 while activation is
// held back; once allowed, the scene replaces the loaded ones at the end of that frame.
class SceneLoadOperation {
 public:
  explicit SceneLoadOperation(std::string scene) : scene_(std::move(scene)) {}
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  bool allowActivation() const { return allow_; }
  void SetAllowActivation(bool allow) { allow_ = allow; }
  const std::string& sceneName() const { return scene_; }
  Event<> completed;  // raised once the scene is built

 private:
  friend class Runtime;
  friend class SceneLoader;
  std::string scene_;
  float progress_ = 0;
  bool done_ = false;
  bool allow_ = true;
  bool queued_ = false;
};

class SceneLoader {
 public:
  using Builder = std::function<void()>;  // creates the scene's objects in the active scene

  static void Register(const std::string& name, Builder builder);
  static bool Exists(const std::string& name);
  // The registered spelling of name, or empty when no scene matches.
  static std::string CanonicalName(const std::string& name);
  static const Builder* FindBuilder(const std::string& name);
  // Replaces every loaded scene at the end of the current frame.
  static void Load(const std::string& name);
  static std::shared_ptr<SceneLoadOperation> LoadAsync(const std::string& name);
  // Name of the active (most recently loaded) scene.
  static std::string ActiveSceneName();
};

}  // namespace engine
