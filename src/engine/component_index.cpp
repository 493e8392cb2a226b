// The index of components by exact type.
#include "engine/component_index.hpp"

#include <atomic>
#include <typeinfo>

namespace engine {

size_t NextTypeQueryId() {
  static std::atomic<size_t> next{0};
  return next++;
}

ComponentKind& ComponentIndex::Add(Component* c) {
  auto [it, made] = byType_.try_emplace(std::type_index(typeid(*c)), nullptr);
  if (made) {
    kinds_.push_back(std::make_unique<ComponentKind>());
    it->second = kinds_.back().get();
  }
  if (it->second->members.empty()) ++refilled_;  // a kind a query may not have judged yet
  it->second->members.push_back(c);
  ++additions_;
  return *it->second;
}

void ComponentIndex::Prune() {
  for (auto& k : kinds_) std::erase_if(k->members, [](Component* c) { return !c->alive(); });
}

void ComponentIndex::Resolve(Query& q, IsA isA) {
  // A kind is judged by one of its members; one with none yet is judged once it has one.
  auto classify = [&](ComponentKind* k) {
    if (k->members.empty())
      q.unknown.push_back(k);
    else if (isA(k->members.front()))
      q.matches.push_back(k);
  };
  std::erase_if(q.unknown, [&](ComponentKind* k) {
    if (k->members.empty()) return false;  // still nothing to judge it by
    if (isA(k->members.front())) q.matches.push_back(k);
    return true;
  });
  for (; q.seen < kinds_.size(); ++q.seen) classify(kinds_[q.seen].get());
  q.refilled = refilled_;
}

}  // namespace engine
