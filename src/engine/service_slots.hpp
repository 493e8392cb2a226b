// The process's platform services, one slot per service type, all in one place. A service's
// Get() makes its default implementation in its slot on first use and Install() puts another
// there; an emptied slot makes Get() start afresh. The slots last for the process and are
// emptied, newest first, when it ends.
#pragma once

#include <memory>
#include <typeindex>
#include <typeinfo>

namespace engine {

class ServiceSlots {
 public:
  // The slot for T: empty until something is put in it.
  template <typename T>
  static std::unique_ptr<T>& Of() {
    return static_cast<Slot<T>&>(Find(typeid(T), [] { return std::unique_ptr<SlotBase>(new Slot<T>()); })).value;
  }

 private:
  struct Registry;
  struct SlotBase {
    virtual ~SlotBase() = default;
  };
  template <typename T>
  struct Slot final : SlotBase {
    std::unique_ptr<T> value;
  };
  static SlotBase& Find(std::type_index type, std::unique_ptr<SlotBase> (*make)());
};

}  // namespace engine
