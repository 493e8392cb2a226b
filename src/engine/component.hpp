// Base of every behaviour on a scene object, with the lifecycle callbacks the runtime calls.
//
// Lifecycle promises: Awake once, when the component first is on an object active in the
// hierarchy; OnEnable/OnDisable whenever it becomes or stops being live (enabled and on an
// active object); Start once, in the start phase of the frame after it first became live;
// Update/LateUpdate/FixedUpdate only while live and after Start, in creation order. A destroyed
// component (or one whose destruction is pending) receives no further callback except the
// OnDisable/OnDestroy of its destruction. Routines and delayed calls belong to the component
// and stop when its object leaves the active hierarchy or it is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

#include "engine/object.hpp"
#include "engine/routine.hpp"

namespace engine {

class SceneObject;
class Transform;
class Collider;
struct ComponentKind;

using RoutineId = uint64_t;

class Component : public Object {
 public:
  Component();
  ~Component() override;

  virtual void Awake() {}
  virtual void OnEnable() {}
  // Empty here, like the rest. The runtime visits a type for Start, FixedUpdate, Update or
  // LateUpdate only where the type (or a class between it and Component) overrides it, as
  // AddComponent<T> works out when it is compiled; an override may call these freely.
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider& other) { (void)other; }
  virtual void OnCollisionEnter(Collider& other) { (void)other; }
  virtual void OnApplicationPause(bool paused) { (void)paused; }

  SceneObject& gameObject() const { return *object_; }
  Transform& transform() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Enabled, on an object active in the hierarchy, and neither it nor its object waiting to be
  // destroyed.
  bool isLive() const;

  // Starts a routine owned by this component; it runs at once up to its first wait.
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();
  // Calls fn after `seconds` of scaled game time, with the ownership of a routine. A delay that
  // is not a finite number (NaN, an infinity) is logged as an error and the call comes in the
  // next frame, as a delay of 0 or less does.
  RoutineId Invoke(std::function<void()> fn, float seconds);

  template <typename T>
  T* GetComponent() const;

  ComponentKind* kind() const { return kind_; }  // its exact type's entry; nullptr until attached

  // Callbacks a type can leave to the empty ones above (ComponentKind::plainCallbacks).
  static constexpr uint8_t kPlainStart = 1, kPlainFixedUpdate = 2, kPlainUpdate = 4, kPlainLateUpdate = 8;
  // The kPlain... bits of the callbacks T leaves to Component's own, known when T is compiled.
  template <typename T>
  static constexpr uint8_t PlainCallbacksOf();

 private:
  friend class SceneObject;
  friend class Runtime;
  friend class Scheduler;
  friend class Lifetime;
  friend class ComponentIndex;

  SceneObject* object_ = nullptr;
  ComponentKind* kind_ = nullptr;  // its exact type's entry in the runtime's index
  uint64_t order_ = 0;      // creation order across the runtime (its scheduler's count)
  uint64_t liveFrame_ = 0;  // the frame in which it last became live; Start waits for a later one
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;
  bool queuedToStart_ = false;  // in the scheduler's list of components waiting for Start
  uint8_t listed_ = 0;          // kPlain... bits of the scheduler's callback lists it is in
};

// &T::Update names Component::Update exactly when no class from T up to Component declares its
// own. An override T keeps private or protected cannot be named from here: it counts as one.
template <typename T>
constexpr uint8_t Component::PlainCallbacksOf() {
  uint8_t plain = 0;
  if constexpr (requires { requires std::is_same_v<decltype(&T::Start), void (Component::*)()>; })
    plain |= kPlainStart;
  if constexpr (requires { requires std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>; })
    plain |= kPlainFixedUpdate;
  if constexpr (requires { requires std::is_same_v<decltype(&T::Update), void (Component::*)()>; })
    plain |= kPlainUpdate;
  if constexpr (requires { requires std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>; })
    plain |= kPlainLateUpdate;
  return plain;
}

}  // namespace engine
