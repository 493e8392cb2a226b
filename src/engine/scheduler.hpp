// What runs when: the runtime's components in creation order, the lists of those whose type has
// a FixedUpdate, Update or LateUpdate, the lifecycle calls (Awake, OnEnable, OnDisable), the
// starts and the timed routines. The runtime owns one and calls its phases from Runtime::Step;
// SceneObject, Component and Lifetime reach it through the runtime. Game code never does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/component.hpp"
#include "engine/component_index.hpp"
#include "engine/routine.hpp"
#include "engine/scene_object.hpp"

namespace engine {

class Runtime;

class Scheduler {
 public:
  explicit Scheduler(const Runtime& runtime);  // reads the runtime's frame number
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // ---- components ----

  // A component just attached to its object: it takes the next place in creation order.
  void Register(Component* c);
  const std::vector<Component*>& components() const { return components_; }
  ComponentIndex& index() { return index_; }
  // Runs Awake, OnEnable or OnDisable as the component's state now requires.
  void Refresh(Component* c);
  // Some components died: every list drops them in PruneDeadComponents().
  void NoteDeadComponents() { componentsDirty_ = true; }
  // Drops dead components, and from the callback lists those no longer live.
  void PruneDeadComponents();

  // ---- the frame's phases ----

  // One pass over the live, started components whose type has the callback; visit(c) calls it.
  template <typename Visit>
  void FixedUpdates(Visit visit) { fixedUpdates_.Pass(visit); }
  template <typename Visit>
  void Updates(Visit visit) { updates_.Pass(visit); }
  template <typename Visit>
  void LateUpdates(Visit visit) { lateUpdates_.Pass(visit); }
  // Start, for the components that became live in an earlier frame.
  void RunStarts();
  // Routines and delayed calls whose wait is over, in the order they started waiting.
  void RunRoutines();

  // ---- routines ----

  RoutineId StartRoutine(Component* owner, Routine routine);
  void StopRoutine(RoutineId id);
  void StopRoutinesOf(const Component* owner);
  size_t routineCount() const;
  // Destroys every routine's frame (the runtime's teardown, once the scenes are gone).
  void DropRoutines() { routines_.clear(); }

 private:
  struct RoutineEntry;
  void ResumeEntry(RoutineEntry& e);

  // The live components whose type has one of the callbacks, in creation order: a frame visits
  // only these. A component joins when it becomes live (at its place in creation order, so a
  // pass under way still reaches it if its place is ahead) and leaves at the end of a frame in
  // which it stopped being live.
  struct CallbackList {
    std::vector<Component*> items;
    size_t cursor = kIdle;  // the index a pass is visiting; kIdle between passes
    uint8_t plain = 0;      // the Component::kPlain... bit of its callback
    static constexpr size_t kIdle = ~size_t(0);
    void Insert(Component* c);
    template <typename Visit>
    void Pass(Visit visit);
  };
  void ListLive(Component* c);  // into the lists of the callbacks its type has

  const Runtime& runtime_;
  uint64_t lastOrder_ = 0;  // creation order of the latest component
  std::vector<Component*> components_;
  ComponentIndex index_;
  CallbackList fixedUpdates_{.plain = Component::kPlainFixedUpdate};
  CallbackList updates_{.plain = Component::kPlainUpdate};
  CallbackList lateUpdates_{.plain = Component::kPlainLateUpdate};
  // Those that became live and wait for Start.
  std::vector<Component*> toStart_;
  bool componentsDirty_ = false;  // some died: every list drops them
  bool listsDirty_ = false;       // some stopped being live

  std::vector<std::shared_ptr<RoutineEntry>> routines_;
  uint64_t nextRoutineId_ = 1;
};

template <typename Visit>
void Scheduler::CallbackList::Pass(Visit visit) {
  // Checked at the visit, as callbacks before it may have changed anything.
  for (cursor = 0; cursor < items.size(); ++cursor) {
    Component* c = items[cursor];
    if (c->live_ && c->started_ && !c->destroying() && !c->object_->destroying() && !(c->kind_->plainCallbacks & plain))
      visit(c);
  }
  cursor = kIdle;
}

}  // namespace engine
