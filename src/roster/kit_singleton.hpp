// The rule of the kit's persistent singletons: the first component of its kind registers as
// T::Instance and its root object survives scene changes; a later duplicate destroys its own
// object at once (so it gets no OnEnable or Start).
#pragma once

#include "engine/scene_object.hpp"

namespace roster {

// Call from T::Awake(); true when `self` is now T::Instance, false when its object is gone.
template <typename T>
bool ClaimInstance(T* self) {
  if (T::Instance && T::Instance.get() != self) {
    engine::DestroyImmediate(&self->gameObject());
    return false;
  }
  T::Instance = self;
  if (!self->gameObject().parent()) self->gameObject().KeepAcrossScenes();
  return true;
}

}  // namespace roster
