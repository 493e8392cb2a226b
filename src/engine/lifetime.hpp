// Object lifetime in one place: destroy requests, teardown (OnDisable, OnDestroy), scene
// unloads and the freeing of what was torn down. The runtime owns one and calls it from the end
// of its frame; Destroy()/DestroyImmediate() reach it through the runtime.
//
// Invariants (each is tested in tests/engine/lifetime_test.cpp):
//  1. An object is torn down once. Its LifeStage only moves forward: Alive -> Pending (Destroy
//     asked) -> TearingDown (callbacks running) -> Dead. A teardown that is asked for again while
//     it runs (from its own OnDisable/OnDestroy, a child's, or a pair destroying each other) is
//     dropped, so every component gets at most one OnDisable and one OnDestroy.
//  2. Nothing freed is reachable. Requests hold life tokens, never bare pointers; a dead object
//     is taken out of its parent or scene at once; memory is freed only by FreeDead(), after the
//     component registry has dropped every dead entry. Whatever a teardown's callbacks hang
//     below the dying object is torn down with it (silently, past a bound), so nothing alive is
//     ever freed.
//     An object created below one that is going is going from the start: it gets no callback.
//  3. Every destroy requested during a teardown or a scene unload is honoured (by the running
//     teardown, or at the end of the frame) or dropped because its target is already going;
//     none is left behind pointing at freed memory.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/object.hpp"

namespace engine {

class Runtime;
class Component;
class SceneObject;
struct Scene;

class Lifetime {
 public:
  explicit Lifetime(Runtime& runtime) : runtime_(runtime) {}
  ~Lifetime();  // frees what is still waiting; the runtime unloads its scenes before this
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  // Destroy(): marks obj (an object with its subtree, or a component) Pending and stops its
  // routines; it is torn down by HonourRequests(). Dropped when obj is already going.
  void RequestDestroy(Object* obj);
  // DestroyImmediate(): tears obj down now, children first. Dropped while obj is tearing down.
  void DestroyNow(Object* obj);
  // Tears down every root of scene (roots moved out of it by a callback are left alone) and
  // empties it; objects its callbacks create in it are torn down too.
  void UnloadScene(Scene& scene);
  // Tears down what Destroy() asked for, including what those teardowns ask for in turn
  // (bounded: requests past the bound wait for the next call).
  void HonourRequests();
  // Frees what was torn down. Call it last in a frame: nothing may hold a dead object after it.
  void FreeDead();

  size_t pendingCount() const { return pending_.size(); }

  // An object created under a parent that is already going counts as going from the start
  // (Pending; dead at once under a dead parent): it gets no callback and leaves with the parent.
  void NoteBornGoing(SceneObject& so);
  // A component added to a dead object is dead at once, so that nothing lists it once freed.
  void NoteAddedToDead(Component& c);

 private:
  struct Request {
    Object* target;
    std::shared_ptr<LifeToken> life;  // target is only touched while this says alive
  };

  void TearDownObject(SceneObject& so);
  // OnDisable (if live) and OnDestroy (if awoken), then dead; stays attached to its object.
  void TearDownComponent(Component& c);
  // Marks what is still alive below so (added by callbacks past the bound) dead, without
  // callbacks, so that freeing it cannot leave a live pointer behind.
  void Silence(SceneObject& so);
  void Detach(SceneObject& so);

  Runtime& runtime_;
  std::vector<Request> pending_;
  std::vector<std::unique_ptr<SceneObject>> deadObjects_;
  std::vector<std::unique_ptr<Component>> deadComponents_;
  Scene* unloading_ = nullptr;  // its roots leave together, so each teardown skips the detach
};

}  // namespace engine
