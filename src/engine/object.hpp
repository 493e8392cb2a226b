// Base of everything the engine can destroy, and the weak reference that notices it.
// A Ref<T> tests false once its target is destroyed; it never dangles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace engine {

// Shared between an object and every Ref to it; cleared when the object is destroyed.
struct LifeToken {
  bool alive = true;
};

// Where an object is on its way out. Stages only move forward (see engine/lifetime.hpp).
enum class LifeStage : uint8_t {
  Alive,        // in play
  Pending,      // Destroy() asked; torn down at the end of the frame
  TearingDown,  // OnDisable/OnDestroy running; no second teardown starts
  Dead,         // torn down: unreachable from the scene tree, memory freed at the end of the frame
};

class Lifetime;

class Object {
 public:
  explicit Object(std::string name = {});
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string name);
  uint64_t id() const { return id_; }  // unique for the process
  bool alive() const { return token_->alive; }
  const std::shared_ptr<LifeToken>& token() const { return token_; }
  LifeStage lifeStage() const { return stage_; }
  // Destroy() was asked, or the object is being or has been torn down.
  bool destroying() const { return stage_ != LifeStage::Alive; }

 protected:
  // Told after SetName changed the name.
  virtual void Renamed(const std::string& oldName) { (void)oldName; }

 private:
  friend class Lifetime;
  // The object stops existing for the game; its memory may outlive this until the frame ends.
  void MarkDead() {
    stage_ = LifeStage::Dead;
    token_->alive = false;
  }

  LifeStage stage_ = LifeStage::Alive;
  std::string name_;
  uint64_t id_;
  std::shared_ptr<LifeToken> token_;
};

// Weak reference to an Object (or a class derived from it).
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : ptr_(target) {
    if (target) token_ = static_cast<const Object*>(target)->token();
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.get()) {}

  T* get() const { return (token_ && token_->alive) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void Reset() { ptr_ = nullptr; token_.reset(); }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<LifeToken> token_;
};

}  // namespace engine
