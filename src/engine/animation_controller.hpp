// Animation controller: bool parameters and triggers that pick procedural clips from a
// process-wide registry. A clip moves the transforms below the controller's object for a while,
// relative to their rest pose, and can report named events at points of its timeline.
//
// Rules: a trigger stays set until a clip mapped to it starts (then it is consumed) or until
// ResetTrigger; a triggered clip plays once and interrupts whatever was playing. With no
// triggered clip playing, the first mapped bool that is true (in MapBool order) plays its clip,
// wrapping if the clip loops and holding its last pose if not; otherwise defaultClip plays, if
// set. While a clip plays the controller owns the local pose of its object's descendants: it
// records them when the clip starts, resets them before every pose and restores them when the
// clip ends or the controller stops being live. The object itself is never moved.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/component.hpp"
#include "engine/event.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"

namespace engine {

class SceneObject;

struct AnimationClip {
  float duration = 1.0f;  // seconds at speed 1
  bool loop = false;      // wraps when played for a bool or as the default clip
  // Poses root's descendants at normalised time t (0..1). It is called with them at their rest
  // pose and adds its offsets; weight (0..1) scales the offsets.
  std::function<void(SceneObject& root, float t, float weight)> apply;
  // Named points of the timeline, in seconds; each fires once per pass over it.
  std::vector<std::pair<float, std::string>> events;
};

class AnimationController : public Component {
 public:
  // Adds or replaces a clip of the process-wide registry.
  static void RegisterClip(std::string name, AnimationClip clip);
  // The registered clip with this name, or nullptr.
  static const AnimationClip* FindClip(const std::string& name);
  // Registers the engine's own clips (Kick, Catch, Walk, DiveLeft, DiveRight, Idle); runs once,
  // and by itself on the first registry use. Clips registered before keep their definitions.
  static void RegisterBuiltinClips();

  float speed = 1.0f;            // playback rate
  bool useUnscaledTime = false;  // run on real time (a fader while the game is paused)
  std::string defaultClip;       // plays, looping, when nothing else does; empty: none

  // Firing the trigger plays the clip once.
  void MapTrigger(std::string trigger, std::string clip);
  // The clip plays while the bool is true.
  void MapBool(std::string boolName, std::string clip);

  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;  // false if never set
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  bool IsTriggerSet(const std::string& name) const;

  // Every SetTrigger call so far, in order.
  const std::vector<std::string>& firedTriggers() const { return fired_; }
  // Name of the clip playing, or empty.
  std::string currentClip() const { return current_; }
  float clipTime() const { return time_; }  // seconds into the current clip

  // Raised with the event name when the playing clip passes one of its events.
  Event<const std::string&> onClipEvent;

  void Update() override;
  void OnDisable() override;

 private:
  struct RestPose {
    Ref<SceneObject> object;
    Transform* transform = nullptr;  // the object's, while the subtree keeps restStamp_
    Vec3 position, scale;
    Quat rotation;
    uint64_t version = 0;  // the transform's pose version when it was last at rest
  };
  // The clip the bools and the default ask for, as last worked out, and what that read.
  struct Wanted {
    bool valid = false;
    uint64_t bools = 0, clips = 0;
    std::string defaultClip;
    std::string clip;
  };
  void Play(const std::string& clip, bool once);
  void StopClip();
  void ResetToRest();
  // Advances the current clip by dt; false if the controller stopped being live meanwhile.
  bool Advance(float dt);

  std::map<std::string, bool> bools_;
  std::vector<std::string> triggers_;  // set triggers, in the order they were set
  std::vector<std::string> fired_;
  std::map<std::string, std::string> triggerClips_;
  std::vector<std::pair<std::string, std::string>> boolClips_;

  std::string current_;
  std::shared_ptr<const AnimationClip> clip_;
  bool once_ = false;  // played by a trigger
  float time_ = 0;
  bool firstFrame_ = false;  // events at time 0 have not fired yet
  std::vector<RestPose> rest_;
  // The subtree's structure stamp when rest_ was recorded: while it holds, every object in rest_
  // is still there (one going stamps the subtree).
  uint64_t restStamp_ = 0;
  uint64_t boolsVersion_ = 0;  // grows with every SetBool and MapBool
  Wanted wanted_;
};

}  // namespace engine
