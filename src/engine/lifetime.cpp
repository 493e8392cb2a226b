// Destroy requests, teardown, scene unloads and freeing; the invariants are in the header.
#include "engine/lifetime.hpp"

#include <algorithm>
#include <string>

#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"

namespace engine {
namespace {

// Rounds of callbacks that may add new work (an OnDestroy that destroys or creates another
// object) before the rest waits for the next frame or, for a dying subtree, is silenced.
constexpr int kRounds = 16;

// The UI remembers its layout while no rectangle or canvas goes; tell it when one starts to.
void NoteGoing(Runtime& runtime, Component* c) {
  if (dynamic_cast<UIRect*>(c) || dynamic_cast<Canvas*>(c)) runtime.ui().NoteRectGoing();
}

// A snapshot entry: the target is touched only while its token says it is alive.
template <typename T>
struct Held {
  T* target;
  std::shared_ptr<LifeToken> life;
  bool alive() const { return life->alive; }
};

template <typename T, typename Owned>
std::vector<Held<T>> Snapshot(const std::vector<std::unique_ptr<Owned>>& list) {
  std::vector<Held<T>> out;
  out.reserve(list.size());
  for (const auto& p : list) out.push_back({p.get(), p->token()});
  return out;
}

}  // namespace

Lifetime::~Lifetime() {
  deadComponents_.clear();
  deadObjects_.clear();
}

void Lifetime::RequestDestroy(Object* obj) {
  if (!obj || obj->stage_ != LifeStage::Alive) return;  // already going: the request is dropped
  if (auto* so = dynamic_cast<SceneObject*>(obj)) {
    so->NoteStructureChange();  // it counts as gone for searches by name from now on
    // From now on the subtree receives nothing but its teardown.
    so->WalkSubtree([this](SceneObject& o) {
      if (o.stage_ != LifeStage::Alive) return;
      o.stage_ = LifeStage::Pending;
      for (auto& c : o.components_) {
        runtime_.scheduler().StopRoutinesOf(c.get());
        if (c->stage_ == LifeStage::Alive) NoteGoing(runtime_, c.get());
      }
    });
  } else if (auto* c = dynamic_cast<Component*>(obj)) {
    c->stage_ = LifeStage::Pending;
    runtime_.scheduler().StopRoutinesOf(c);
    NoteGoing(runtime_, c);
  } else {
    return;
  }
  pending_.push_back({obj, obj->token()});
}

void Lifetime::NoteBornGoing(SceneObject& so) {
  so.stage_ = LifeStage::Pending;
  if (so.parent_ && so.parent_->stage_ == LifeStage::Dead) so.MarkDead();
}

void Lifetime::NoteAddedToDead(Component& c) {
  c.MarkDead();
  runtime_.scheduler().NoteDeadComponents();
}

void Lifetime::DestroyNow(Object* obj) {
  if (!obj || obj->stage_ == LifeStage::TearingDown || obj->stage_ == LifeStage::Dead) return;
  if (auto* so = dynamic_cast<SceneObject*>(obj)) {
    TearDownObject(*so);
    return;
  }
  auto* c = dynamic_cast<Component*>(obj);
  if (!c) return;
  TearDownComponent(*c);
  // Out of its object's list; the memory waits for FreeDead like every other dead thing.
  auto& list = c->object_->components_;
  auto it = std::find_if(list.begin(), list.end(), [c](auto& u) { return u.get() == c; });
  if (it != list.end()) {
    deadComponents_.push_back(std::move(*it));
    list.erase(it);
  }
}

void Lifetime::TearDownObject(SceneObject& so) {
  so.stage_ = LifeStage::TearingDown;
  so.NoteStructureChange();
  // Children first, then the components in order. Callbacks may hang new children or
  // components on the dying object; they go with it in the next round.
  for (int round = 0; round < kRounds; ++round) {
    bool any = false;
    for (const Held<SceneObject>& ch : Snapshot<SceneObject>(so.children_)) {
      // A child a callback moved elsewhere has left the subtree and is spared.
      if (!ch.alive() || ch.target->stage_ == LifeStage::TearingDown || ch.target->parent_ != &so) continue;
      TearDownObject(*ch.target);
      any = true;
    }
    for (const Held<Component>& c : Snapshot<Component>(so.components_)) {
      if (!c.alive() || c.target->stage_ == LifeStage::TearingDown) continue;
      TearDownComponent(*c.target);
      any = true;
    }
    if (!any) break;
  }
  Silence(so);
  so.MarkDead();
  Detach(so);
}

void Lifetime::TearDownComponent(Component& c) {
  NoteGoing(runtime_, &c);
  c.stage_ = LifeStage::TearingDown;
  runtime_.scheduler().StopRoutinesOf(&c);
  if (c.live_) {
    c.live_ = false;
    c.OnDisable();
  }
  if (c.awoken_) c.OnDestroy();
  runtime_.scheduler().StopRoutinesOf(&c);  // in case OnDestroy started one
  c.MarkDead();
  runtime_.scheduler().NoteDeadComponents();
}

void Lifetime::Silence(SceneObject& so) {
  // A teardown still running further up the stack finishes its own object.
  for (auto& c : so.components_) {
    if (!c->alive() || c->stage_ == LifeStage::TearingDown) continue;
    runtime_.scheduler().StopRoutinesOf(c.get());
    c->live_ = false;
    c->MarkDead();
    runtime_.scheduler().NoteDeadComponents();
  }
  for (auto& ch : so.children_) {
    if (!ch->alive() || ch->stage_ == LifeStage::TearingDown) continue;
    Silence(*ch);
    ch->MarkDead();
    ch->NoteStructureChange();
  }
}

void Lifetime::Detach(SceneObject& so) {
  if (!so.parent_ && so.scene_ == unloading_) return;  // UnloadScene buries its roots together
  auto& from = so.parent_ ? so.parent_->children_ : so.scene_->roots;
  auto it = std::find_if(from.begin(), from.end(), [&so](auto& u) { return u.get() == &so; });
  if (it == from.end()) return;
  so.NoteStructureChange();
  deadObjects_.push_back(std::move(*it));
  from.erase(it);
}

void Lifetime::UnloadScene(Scene& scene) {
  // An OnDestroy may create objects in the scene being unloaded: repeat until it is empty.
  for (int round = 0; round < kRounds && !scene.roots.empty(); ++round) {
    std::vector<std::unique_ptr<SceneObject>> roots = std::move(scene.roots);
    scene.roots.clear();
    Scene* const outer = unloading_;
    unloading_ = &scene;
    for (const Held<SceneObject>& r : Snapshot<SceneObject>(roots))
      if (r.alive()) DestroyNow(r.target);
    unloading_ = outer;
    for (auto& r : roots) {
      if (r->alive()) {  // its teardown was dropped; it must not be freed alive
        Silence(*r);
        r->MarkDead();
      }
      deadObjects_.push_back(std::move(r));
    }
  }
  if (scene.roots.empty()) return;
  Log::Error("Scene '" + scene.name + "' kept creating objects while it was unloaded; " +
             std::to_string(scene.roots.size()) + " root objects dropped without their callbacks");
  for (auto& r : scene.roots) {
    Silence(*r);
    r->MarkDead();
    deadObjects_.push_back(std::move(r));
  }
  scene.roots.clear();
}

void Lifetime::HonourRequests() {
  for (int round = 0; round < kRounds && !pending_.empty(); ++round) {
    std::vector<Request> batch = std::move(pending_);
    pending_.clear();
    for (const Request& r : batch)
      if (r.life->alive) DestroyNow(r.target);
  }
}

void Lifetime::FreeDead() {
  runtime_.scheduler().PruneDeadComponents();
  // Destructors run here; the lists are taken first so that nothing sees them half freed.
  auto components = std::move(deadComponents_);
  auto objects = std::move(deadObjects_);
  deadComponents_.clear();
  deadObjects_.clear();
  components.clear();
  objects.clear();
}

}  // namespace engine
