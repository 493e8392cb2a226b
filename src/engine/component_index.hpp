// Every component of a runtime by its exact type, each list in creation order, so that a
// look-up by type visits only the lists whose type is the one asked for or derives from it,
// instead of testing every component. Which lists answer a type is learned from one member of
// each list the first time that type is asked for, and remembered.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/component.hpp"

namespace engine {

// A small number for each type that components are asked to be (see TypeQueryId<T>()).
size_t NextTypeQueryId();
template <typename T>
size_t TypeQueryId() {
  static const size_t id = NextTypeQueryId();
  return id;
}

// The components of one exact type.
struct ComponentKind {
  std::vector<Component*> members;  // creation order; dead ones stay until Prune()
  // Callbacks this type leaves to Component's own empty ones (Component::kPlainUpdate, ...),
  // known when the type is compiled (Component::PlainCallbacksOf); the scheduler never calls those.
  uint8_t plainCallbacks = 0;
  // Whether this type is a T, by TypeQueryId<T>(): 0 not yet asked, 1 yes, 2 no.
  std::vector<uint8_t> isA;
};

// c as a T, or nullptr: dynamic_cast<T*>(c), answered from c's kind after the first time.
template <typename T>
T* ComponentAs(Component* c) {
  ComponentKind* k = c->kind();
  if (!k) return dynamic_cast<T*>(c);
  const size_t id = TypeQueryId<T>();
  if (id >= k->isA.size()) k->isA.resize(id + 1, 0);
  uint8_t& verdict = k->isA[id];
  if (verdict == 0) verdict = dynamic_cast<T*>(c) ? 1 : 2;
  if (verdict == 2) return nullptr;
  if constexpr (requires { static_cast<T*>(c); })
    return static_cast<T*>(c);
  else
    return dynamic_cast<T*>(c);
}
template <typename T>
const T* ComponentAs(const Component* c) {
  return ComponentAs<T>(const_cast<Component*>(c));
}

class ComponentIndex {
 public:
  ComponentIndex() = default;
  ComponentIndex(const ComponentIndex&) = delete;
  ComponentIndex& operator=(const ComponentIndex&) = delete;

  // Files a new component under its exact type (call once its object is complete).
  ComponentKind& Add(Component* c);
  // Grows with every component filed (for code that remembers what a look-up found).
  uint64_t additions() const { return additions_; }
  // Drops the dead from every list; call before their memory is freed.
  void Prune();

  // The first component (in creation order) that is a T and that keep(c) accepts.
  template <typename T, typename Keep>
  T* First(Keep keep) {
    Component* best = nullptr;
    for (ComponentKind* k : Matching<T>())
      for (Component* c : k->members)
        if (keep(c)) {
          if (!best || c->order_ < best->order_) best = c;
          break;  // the rest of this list came later
        }
    return best ? ComponentAs<T>(best) : nullptr;
  }

  // Every T that keep(c) accepts, in creation order.
  template <typename T, typename Keep>
  std::vector<T*> All(Keep keep) {
    std::vector<T*> out;
    const std::vector<ComponentKind*>& kinds = Matching<T>();
    if (kinds.size() == 1) {
      for (Component* c : kinds.front()->members)
        if (keep(c)) out.push_back(ComponentAs<T>(c));
      return out;
    }
    std::vector<Component*> found;
    for (ComponentKind* k : kinds)
      for (Component* c : k->members)
        if (keep(c)) found.push_back(c);
    std::sort(found.begin(), found.end(), [](const Component* a, const Component* b) { return a->order_ < b->order_; });
    out.reserve(found.size());
    for (Component* c : found) out.push_back(ComponentAs<T>(c));
    return out;
  }

 private:
  using IsA = bool (*)(Component*);
  // The lists whose type is, or derives from, the type asked for.
  struct Query {
    std::vector<ComponentKind*> matches;
    std::vector<ComponentKind*> unknown;  // empty when first seen: asked again once filled
    size_t seen = 0;                      // kinds_ classified so far
    uint64_t refilled = 0;                // refilled_ when unknown was last looked at
  };

  template <typename T>
  const std::vector<ComponentKind*>& Matching() {
    const size_t id = TypeQueryId<T>();
    if (id >= queries_.size()) queries_.resize(id + 1);
    Query& q = queries_[id];
    if (q.seen < kinds_.size() || (!q.unknown.empty() && q.refilled != refilled_))
      Resolve(q, [](Component* c) { return ComponentAs<T>(c) != nullptr; });
    return q.matches;
  }
  void Resolve(Query& q, IsA isA);

  std::vector<std::unique_ptr<ComponentKind>> kinds_;  // in the order their types first appeared
  std::unordered_map<std::type_index, ComponentKind*> byType_;
  std::vector<Query> queries_;  // by TypeQueryId
  uint64_t additions_ = 0;
  uint64_t refilled_ = 0;  // grows when an emptied kind gets a member again
};

}  // namespace engine
