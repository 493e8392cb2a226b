// Parameter handling, clip selection and playback, and the engine's built-in clips.
#include "engine/animation_controller.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <numbers>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"

namespace engine {
namespace {

using ClipPtr = std::shared_ptr<const AnimationClip>;

std::map<std::string, ClipPtr>& Registry() {
  static std::map<std::string, ClipPtr> clips;
  return clips;
}

// Grows with every clip registered.
uint64_t g_clipsVersion = 0;

// Controllers keep the clip they play alive, so replacing a clip mid-play is safe.
std::map<std::string, ClipPtr>& Clips() {
  AnimationController::RegisterBuiltinClips();
  return Registry();
}

bool Usable(const Component* c) {
  return c->alive() && c->isLive() && !c->destroying() && !c->gameObject().destroying();
}

// First descendant (depth first, root excluded) with this name.
SceneObject* SearchDescendant(SceneObject& root, const std::string& name) {
  for (size_t i = 0; i < root.childCount(); ++i) {
    SceneObject* c = root.child(i);
    if (c->destroying()) continue;
    if (c->name() == name) return c;
    if (SceneObject* d = SearchDescendant(*c, name)) return d;
  }
  return nullptr;
}

// The same, remembered for as long as the root's subtree keeps its structure stamp (the clips
// look up the same few parts of the same objects every frame). What was found cannot have gone
// without a new stamp (its teardown stamps the root), so it is kept as a plain pointer.
// The clips name the parts with string literals, so a part is first looked for by the address
// of its name, then by the name itself.
SceneObject* FindDescendant(SceneObject& root, const char* name) {
  struct Parts {
    uint64_t stamp = 0;
    std::vector<std::pair<const char*, SceneObject*>> found;  // nullptr: none
  };
  static std::unordered_map<uint64_t, Parts> byRoot;
  // A clip looks up several parts of one root in a row.
  static uint64_t lastRoot = 0;
  static Parts* last = nullptr;
  if (!last || lastRoot != root.id()) {
    if (byRoot.size() > 512 && !byRoot.count(root.id())) byRoot.clear();  // ids are never reused: forget old roots
    last = &byRoot[root.id()];
    lastRoot = root.id();
  }
  Parts& parts = *last;
  if (parts.stamp != root.structureStamp()) {
    parts.stamp = root.structureStamp();
    parts.found.clear();
  }
  for (const auto& [n, o] : parts.found)
    if (n == name) return o;
  for (const auto& [n, o] : parts.found)
    if (std::strcmp(n, name) == 0) return o;
  SceneObject* o = SearchDescendant(root, name);
  parts.found.emplace_back(name, o);
  return o;
}

constexpr float kPi = std::numbers::pi_v<float>;

float Bump(float t) { return std::sin(kPi * std::clamp(t, 0.0f, 1.0f)); }
float Smooth(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3 - 2 * x);
}
// Out over the first 30 %, held, back over the last 40 %.
float OutHoldBack(float t) {
  if (t < 0.3f) return Smooth(t / 0.3f);
  if (t < 0.6f) return 1;
  return 1 - Smooth((t - 0.6f) / 0.4f);
}

Quat AboutX(float degrees) { return glm::angleAxis(glm::radians(degrees), kRight); }

// Turns a child about its own x axis (limbs hanging down: negative swings them forward).
void Swing(SceneObject& root, const char* child, float degrees) {
  if (SceneObject* o = FindDescendant(root, child))
    o->transform().SetLocalRotation(glm::normalize(o->transform().localRotation() * AboutX(degrees)));
}

AnimationClip DiveClip(float side) {
  AnimationClip clip;
  clip.duration = 1.0f;
  clip.apply = [side](SceneObject& root, float t, float weight) {
    SceneObject* body = FindDescendant(root, "Body");
    if (!body) return;
    const float p = OutHoldBack(t) * weight;
    Transform& tr = body->transform();
    tr.SetLocalPosition(tr.localPosition() + Vec3(side * 1.5f * p, -0.2f * p, 0));
    // Tilted toward the dive side, about the parent's forward axis.
    tr.SetLocalRotation(glm::normalize(glm::angleAxis(glm::radians(-side * 75.0f * p), kForward) * tr.localRotation()));
  };
  return clip;
}

}  // namespace

// ---- registry ----

void AnimationController::RegisterClip(std::string name, AnimationClip clip) {
  std::stable_sort(clip.events.begin(), clip.events.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Clips()[std::move(name)] = std::make_shared<const AnimationClip>(std::move(clip));
  ++g_clipsVersion;
}

const AnimationClip* AnimationController::FindClip(const std::string& name) {
  auto& clips = Clips();
  auto it = clips.find(name);
  return it == clips.end() ? nullptr : it->second.get();
}

void AnimationController::RegisterBuiltinClips() {
  static bool done = false;
  if (done) return;
  done = true;
  auto& clips = Registry();
  auto add = [&clips](const char* name, AnimationClip clip) {
    clips.emplace(name, std::make_shared<const AnimationClip>(std::move(clip)));
    ++g_clipsVersion;
  };

  AnimationClip kick;
  kick.duration = 0.6f;
  kick.apply = [](SceneObject& root, float t, float weight) { Swing(root, "RightLeg", -75.0f * Bump(t) * weight); };
  add("Kick", std::move(kick));

  AnimationClip catchClip;
  catchClip.duration = 0.8f;
  catchClip.apply = [](SceneObject& root, float t, float weight) {
    const float a = -140.0f * Bump(t) * weight;
    Swing(root, "LeftArm", a);
    Swing(root, "RightArm", a);
  };
  add("Catch", std::move(catchClip));

  AnimationClip walk;
  walk.duration = 0.8f;
  walk.loop = true;
  walk.apply = [](SceneObject& root, float t, float weight) {
    const float phase = std::sin(2 * kPi * t);
    if (SceneObject* body = FindDescendant(root, "Body")) {
      Vec3 at = body->transform().localPosition();
      at.y += 0.06f * std::abs(phase) * weight;
      body->transform().SetLocalPosition(at);
    }
    Swing(root, "LeftLeg", 25.0f * phase * weight);
    Swing(root, "RightLeg", -25.0f * phase * weight);
    Swing(root, "LeftArm", -15.0f * phase * weight);
    Swing(root, "RightArm", 15.0f * phase * weight);
  };
  add("Walk", std::move(walk));

  add("DiveLeft", DiveClip(-1));
  add("DiveRight", DiveClip(1));

  AnimationClip idle;
  idle.duration = 2.0f;
  idle.loop = true;
  idle.apply = [](SceneObject& root, float t, float weight) {
    if (SceneObject* body = FindDescendant(root, "Body")) {
      Vec3 at = body->transform().localPosition();
      at.y += 0.01f * std::sin(2 * kPi * t) * weight;
      body->transform().SetLocalPosition(at);
    }
  };
  add("Idle", std::move(idle));
}

// ---- parameters ----

void AnimationController::MapTrigger(std::string trigger, std::string clip) {
  triggerClips_[std::move(trigger)] = std::move(clip);
}

void AnimationController::MapBool(std::string boolName, std::string clip) {
  for (auto& [b, c] : boolClips_)
    if (b == boolName) {
      c = std::move(clip);
      return;
    }
  boolClips_.emplace_back(std::move(boolName), std::move(clip));
  ++boolsVersion_;
}

void AnimationController::SetBool(const std::string& name, bool value) {
  bools_[name] = value;
  ++boolsVersion_;
}

bool AnimationController::GetBool(const std::string& name) const {
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

void AnimationController::SetTrigger(const std::string& name) {
  fired_.push_back(name);
  if (std::find(triggers_.begin(), triggers_.end(), name) == triggers_.end()) triggers_.push_back(name);
}

void AnimationController::ResetTrigger(const std::string& name) { std::erase(triggers_, name); }

bool AnimationController::IsTriggerSet(const std::string& name) const {
  return std::find(triggers_.begin(), triggers_.end(), name) != triggers_.end();
}

// ---- playback ----

void AnimationController::Update() {
  if (!Usable(this)) return;
  const float dt = (useUnscaledTime ? Time::unscaledDelta() : Time::delta()) * std::max(0.0f, speed);

  // The oldest set trigger that is mapped starts its clip; unmapped ones stay set.
  for (size_t i = 0; i < triggers_.size(); ++i) {
    auto it = triggerClips_.find(triggers_[i]);
    if (it == triggerClips_.end()) continue;
    const std::string trigger = triggers_[i];
    const std::string clip = it->second;
    triggers_.erase(triggers_.begin() + long(i));
    if (!FindClip(clip)) {
      Log::Warning("Animation clip '" + clip + "' for trigger '" + trigger + "' on '" + gameObject().name() +
                   "' is not registered");
      --i;
      continue;
    }
    Play(clip, true);
    break;
  }

  if (current_.empty() || !once_) {
    Wanted& w = wanted_;
    if (!w.valid || w.bools != boolsVersion_ || w.clips != g_clipsVersion || w.defaultClip != defaultClip) {
      std::string want;
      for (auto& [b, clip] : boolClips_)
        if (GetBool(b) && FindClip(clip)) {
          want = clip;
          break;
        }
      if (want.empty() && !defaultClip.empty() && FindClip(defaultClip)) want = defaultClip;
      w = {true, boolsVersion_, g_clipsVersion, defaultClip, std::move(want)};
    }
    const std::string want = w.clip;
    if (want != current_) {
      if (want.empty())
        StopClip();
      else
        Play(want, false);
    }
  }

  if (!current_.empty()) Advance(dt);
}

void AnimationController::OnDisable() { StopClip(); }

void AnimationController::Play(const std::string& name, bool once) {
  StopClip();
  auto& clips = Clips();
  auto it = clips.find(name);
  if (it == clips.end()) return;
  clip_ = it->second;
  current_ = name;
  once_ = once;
  time_ = 0;
  firstFrame_ = true;
  // Record the rest pose of every descendant.
  std::vector<SceneObject*> stack;
  for (size_t i = 0; i < gameObject().childCount(); ++i) stack.push_back(gameObject().child(i));
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    if (o->destroying()) continue;
    const Transform& t = o->transform();
    rest_.push_back({Ref<SceneObject>(o), &o->transform(), t.localPosition(), t.localScale(), t.localRotation(),
                     t.poseVersion()});
    for (size_t i = 0; i < o->childCount(); ++i) stack.push_back(o->child(i));
  }
  restStamp_ = gameObject().structureStamp();
}

void AnimationController::StopClip() {
  if (current_.empty()) return;
  ResetToRest();
  rest_.clear();
  current_.clear();
  clip_.reset();
  once_ = false;
  time_ = 0;
}

void AnimationController::ResetToRest() {
  const bool intact = restStamp_ == gameObject().structureStamp();
  for (auto& r : rest_) {
    Transform* t = r.transform;
    if (!intact) {
      SceneObject* o = r.object.get();
      if (!o) continue;
      t = &o->transform();
    }
    if (t->poseVersion() == r.version) continue;  // nothing moved it since it was at rest
    t->SetLocalPosition(r.position);
    t->SetLocalRotation(r.rotation);
    t->SetLocalScale(r.scale);
    r.version = t->poseVersion();
  }
}

bool AnimationController::Advance(float dt) {
  const ClipPtr clip = clip_;  // an event handler may replace or stop it
  const float dur = std::max(0.0f, clip->duration);
  const bool wraps = !once_ && clip->loop && dur > 0;
  bool ended = false;

  // Event times passed this frame, as (from, to] ranges of clip time; the first frame of a
  // clip includes its start.
  struct Range {
    float from, to;
    bool withStart;
  };
  Range ranges[4];
  int count = 0;
  float from = time_, to = time_ + dt;
  bool withStart = firstFrame_;
  firstFrame_ = false;
  if (wraps) {
    int laps = 0;
    while (to > dur && laps < 3) {
      ranges[count++] = {from, dur, withStart};
      from = 0;
      to -= dur;
      withStart = true;
      ++laps;
    }
    if (to > dur) to = std::fmod(to, dur);  // a frame longer than several laps
    ranges[count++] = {from, to, withStart};
    time_ = to;
  } else {
    to = std::min(to, dur);
    ranges[count++] = {from, to, withStart};
    time_ = to;
    ended = once_ && time_ >= dur;
  }

  // The pose first, so an event sees the frame it belongs to.
  ResetToRest();
  if (clip->apply) clip->apply(gameObject(), dur > 0 ? time_ / dur : 1.0f, 1.0f);
  if (!Usable(this) || clip_ != clip) return false;

  for (int r = 0; r < count; ++r) {
    const Range& range = ranges[r];
    for (auto& [at, name] : clip->events) {
      const bool after = range.withStart ? at >= range.from : at > range.from;
      if (!after || at > range.to) continue;
      onClipEvent.Invoke(name);
      if (!Usable(this) || clip_ != clip) return false;
    }
  }
  if (ended) StopClip();
  return true;
}

}  // namespace engine
