// The components' lifecycle calls, callback lists, starts and routines.
#include "engine/scheduler.hpp"

#include <algorithm>
#include <string>

#include "engine/log.hpp"
#include "engine/runtime.hpp"

namespace engine {

struct Scheduler::RoutineEntry {
  Routine routine;
  Component* owner = nullptr;
  std::shared_ptr<LifeToken> ownerLife;
  RoutineId id = 0;
  bool running = false;
  bool stopped = false;
  bool finished() const { return stopped || routine.done(); }
};

Scheduler::Scheduler(const Runtime& runtime) : runtime_(runtime) {}
Scheduler::~Scheduler() = default;

// ---- components ----

void Scheduler::Register(Component* c) {
  c->order_ = ++lastOrder_;
  components_.push_back(c);
  ComponentKind& kind = index_.Add(c);
  c->kind_ = &kind;
}

void Scheduler::Refresh(Component* c) {
  if (c->destroying()) return;
  SceneObject& o = *c->object_;
  if (o.deferred_ || o.destroying()) return;
  if (o.activeInHierarchy_ && !c->awoken_) {
    c->awoken_ = true;
    c->Awake();
    // A component that destroys its object (or itself) in Awake gets nothing more.
    if (c->destroying() || o.destroying()) return;
  }
  const bool shouldLive = c->awoken_ && c->enabled_ && o.activeInHierarchy_;
  if (shouldLive && !c->live_) {
    c->live_ = true;
    c->liveFrame_ = runtime_.frame();
    if (!c->started_ && !c->queuedToStart_) {
      c->queuedToStart_ = true;
      toStart_.push_back(c);
    }
    ListLive(c);
    c->OnEnable();
  } else if (!shouldLive && c->live_) {
    c->live_ = false;
    listsDirty_ = true;  // it leaves the callback lists at the end of the frame
    c->OnDisable();
  }
}

void Scheduler::PruneDeadComponents() {
  if (!componentsDirty_ && !listsDirty_) return;
  for (CallbackList* list : {&fixedUpdates_, &updates_, &lateUpdates_}) {
    const uint8_t plain = list->plain;
    std::erase_if(list->items, [plain](Component* c) {
      if (c->alive() && c->live_ && !(c->kind_->plainCallbacks & plain)) return false;
      c->listed_ &= uint8_t(~plain);
      return true;
    });
  }
  listsDirty_ = false;
  if (!componentsDirty_) return;
  std::erase_if(components_, [](Component* c) { return !c->alive(); });
  std::erase_if(toStart_, [](Component* c) { return !c->alive(); });
  index_.Prune();
  componentsDirty_ = false;
}

void Scheduler::CallbackList::Insert(Component* c) {
  auto at = std::upper_bound(items.begin(), items.end(), c,
                             [](const Component* a, const Component* b) { return a->order_ < b->order_; });
  const size_t index = size_t(at - items.begin());
  items.insert(at, c);
  c->listed_ |= plain;
  // Before the one being visited: the pass has gone past its place, as it would have.
  if (cursor != kIdle && index <= cursor) ++cursor;
}

void Scheduler::ListLive(Component* c) {
  const uint8_t plain = c->kind_->plainCallbacks;
  for (CallbackList* list : {&fixedUpdates_, &updates_, &lateUpdates_})
    if (!(plain & list->plain) && !(c->listed_ & list->plain)) list->Insert(c);
}

// ---- starts ----

void Scheduler::RunStarts() {
  if (toStart_.empty()) return;
  const uint64_t frame = runtime_.frame();
  // In creation order, as a visit of every component would meet them. What becomes live while
  // these run joins the list for a later frame.
  std::vector<Component*> waiting = std::move(toStart_);
  toStart_.clear();
  std::sort(waiting.begin(), waiting.end(), [](const Component* a, const Component* b) { return a->order_ < b->order_; });
  size_t kept = 0;
  for (size_t i = 0; i < waiting.size(); ++i) {
    Component* c = waiting[i];
    // Started, dead, or no longer live (it is listed again when it becomes live again); a
    // pending destroy is final.
    if (c->started_ || !c->live_ || c->destroying() || c->object_->destroying()) {
      c->queuedToStart_ = false;
      continue;
    }
    if (c->liveFrame_ >= frame) {  // became live in this frame: starts in the next one
      waiting[kept++] = c;
      continue;
    }
    c->started_ = true;
    c->queuedToStart_ = false;
    c->Start();
  }
  waiting.resize(kept);
  if (toStart_.empty()) {
    toStart_ = std::move(waiting);
  } else {
    toStart_.insert(toStart_.end(), waiting.begin(), waiting.end());
  }
}

// ---- routines ----

RoutineId Scheduler::StartRoutine(Component* owner, Routine routine) {
  if (!routine.valid() || routine.done()) return 0;
  if (!owner || owner->destroying() || !owner->gameObject().activeInHierarchy()) {
    Log::Warning("Routine not started: '" + (owner ? owner->gameObject().name() : std::string("?")) +
                 "' is inactive or destroyed");
    return 0;
  }
  auto e = std::make_shared<RoutineEntry>();
  e->routine = std::move(routine);
  e->owner = owner;
  e->ownerLife = owner->token();
  e->id = nextRoutineId_++;
  routines_.push_back(e);
  const RoutineId id = e->id;
  ResumeEntry(*e);
  if (e->finished()) std::erase(routines_, e);
  return id;
}

void Scheduler::ResumeEntry(RoutineEntry& e) {
  e.running = true;
  Routine::Handle leaf = e.routine.Leaf();
  leaf.resume();
  e.running = false;
  if (e.stopped || e.routine.done()) {
    e.stopped = true;
    Routine dead = std::move(e.routine);  // frame destroyed here, after the resume returned
  }
}

void Scheduler::RunRoutines() {
  const uint64_t frame = runtime_.frame();
  auto snapshot = routines_;
  for (auto& e : snapshot) {
    if (e->finished()) continue;
    Routine::Handle leaf = e->routine.Leaf();
    auto& p = leaf.promise();
    if (!p.ready || p.waitFrame >= frame) continue;
    e->running = true;  // a stop from inside the predicate waits, as one during a resume does
    const bool over = p.ready();
    e->running = false;
    if (!over || e->finished()) continue;  // (the predicate may have stopped it)
    ResumeEntry(*e);
    // It waits again from now: later than every routine still waiting.
    auto it = std::find(routines_.begin(), routines_.end(), e);
    if (it != routines_.end()) {
      routines_.erase(it);
      if (!e->finished()) routines_.push_back(e);
    }
  }
  std::erase_if(routines_, [](auto& e) { return e->finished(); });
}

void Scheduler::StopRoutine(RoutineId id) {
  for (auto it = routines_.begin(); it != routines_.end(); ++it) {
    auto e = *it;
    if (e->id != id) continue;
    e->stopped = true;
    if (e->running) return;  // destroyed once it suspends
    routines_.erase(it);
    Routine dead = std::move(e->routine);  // locals released here
    return;
  }
}

void Scheduler::StopRoutinesOf(const Component* owner) {
  std::vector<RoutineId> ids;
  for (auto& e : routines_)
    if (e->owner == owner && !e->stopped) ids.push_back(e->id);
  for (RoutineId id : ids) StopRoutine(id);
}

size_t Scheduler::routineCount() const {
  size_t n = 0;
  for (auto& e : routines_)
    if (!e->finished()) ++n;
  return n;
}

}  // namespace engine
