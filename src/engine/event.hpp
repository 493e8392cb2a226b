// Multicast events. A handler is identified by (object, member function) or by an explicit key,
// so it can remove itself, even while the event is being invoked.
//
// Promise: Invoke calls the handlers registered when it began, in the order they were added.
// Handlers added during a call run from the next call; a removed handler that has not run yet
// in the current call is skipped. A handler bound to an engine Object is skipped once that
// object is destroyed.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/object.hpp"

namespace engine {

// Identity of a handler: who it belongs to and which function it is.
struct HandlerKey {
  const void* owner = nullptr;
  std::array<unsigned char, 32> fn{};
  friend bool operator==(const HandlerKey& a, const HandlerKey& b) {
    return a.owner == b.owner && a.fn == b.fn;
  }
};

template <typename... Args>
struct Handler {
  HandlerKey key;
  std::function<void(Args...)> fn;
  std::shared_ptr<LifeToken> life;  // set when the owner is an engine Object
};

// Handler for a member function of obj; equal keys for equal (obj, fn) pairs.
template <typename T, typename R, typename... Args>
Handler<Args...> Bind(T* obj, R (T::*method)(Args...)) {
  static_assert(sizeof(method) <= 32, "member function pointer too large");
  Handler<Args...> h;
  h.key.owner = obj;
  std::memcpy(h.key.fn.data(), &method, sizeof(method));
  h.fn = [obj, method](Args... args) { (obj->*method)(args...); };
  if constexpr (std::is_base_of_v<Object, T>) h.life = static_cast<Object*>(obj)->token();
  return h;
}

// Handler with an explicit key (any address that identifies it, usually its owner).
template <typename... Args, typename F>
Handler<Args...> Keyed(const void* key, F&& fn) {
  Handler<Args...> h;
  h.key.owner = key;
  h.fn = std::forward<F>(fn);
  return h;
}

template <typename... Args>
class Event {
 public:
  void Add(Handler<Args...> h) {
    auto entry = std::make_shared<Entry>();
    entry->handler = std::move(h);
    entries_.push_back(std::move(entry));
  }
  // Adds an anonymous handler; returns the key that removes it.
  template <typename F, typename = std::enable_if_t<std::is_invocable_v<F, Args...>>>
  HandlerKey Add(F&& fn) {
    Handler<Args...> h;
    h.key.owner = reinterpret_cast<const void*>(++anonymousCounter_);
    h.key.fn[0] = 0xAA;
    h.fn = std::forward<F>(fn);
    HandlerKey key = h.key;
    Add(std::move(h));
    return key;
  }
  // Removes the first handler with this key, if any.
  void Remove(const HandlerKey& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if ((*it)->handler.key == key) {
        (*it)->removed = true;
        entries_.erase(it);
        return;
      }
    }
  }
  void Remove(const Handler<Args...>& h) { Remove(h.key); }
  Event& operator+=(Handler<Args...> h) {
    Add(std::move(h));
    return *this;
  }
  Event& operator-=(const Handler<Args...>& h) {
    Remove(h.key);
    return *this;
  }
  bool Contains(const HandlerKey& key) const {
    for (auto& e : entries_)
      if (e->handler.key == key) return true;
    return false;
  }
  bool HasHandlers() const { return !entries_.empty(); }
  size_t size() const { return entries_.size(); }
  void Clear() {
    for (auto& e : entries_) e->removed = true;
    entries_.clear();
  }

  void Invoke(Args... args) {
    // Walk a copy: handlers may add or remove handlers while we call them.
    auto snapshot = entries_;
    for (auto& e : snapshot) {
      if (e->removed) continue;
      if (e->handler.life && !e->handler.life->alive) continue;
      e->handler.fn(args...);
    }
  }
  void operator()(Args... args) { Invoke(args...); }

 private:
  struct Entry {
    Handler<Args...> handler;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Entry>> entries_;
  inline static uintptr_t anonymousCounter_ = 0;
};

}  // namespace engine
