// Object identity and life tokens.
#include "engine/object.hpp"

#include <atomic>
#include <utility>

namespace engine {

// Gives each object a process-unique id, counted up from 1, and a life token that Refs can still
// read after the object is gone.
static std::atomic<uint64_t> g_nextId{1};

Object::Object(std::string name)
    : name_(std::move(name)), id_(g_nextId++), token_(std::make_shared<LifeToken>()) {}

Object::~Object() { token_->alive = false; }

void Object::SetName(std::string name) {
  // Setting the same name again does not call Renamed.
  if (name == name_) return;
  std::string old = std::exchange(name_, std::move(name));
  Renamed(old);
}

}  // namespace engine
