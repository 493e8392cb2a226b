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
  if (!q.unknown.empty()) {
    std::vector<ComponentKind*> again = std::move(q.unknown);
    q.unknown.clear();
    for (ComponentKind* k : again) classify(k);
  }
  for (; q.seen < kinds_.size(); ++q.seen) classify(kinds_[q.seen].get());
}

}  // namespace engine
