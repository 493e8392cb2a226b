// Helpers the UI's source files share (not part of the UI's interface).
#pragma once

#include "engine/scene_object.hpp"
#include "engine/ui.hpp"

namespace engine::ui_detail {

// The canvas on o when it is a root canvas (no canvas above it), else nullptr.
inline Canvas* RootCanvasOn(const SceneObject& o) {
  Canvas* c = o.GetComponent<Canvas>();
  return c && c->isRootCanvas() ? c : nullptr;
}

// Calls fn for each component of type T on o (as GetComponents<T> lists them, without making
// the list) until fn returns true; true if it did. fn must not add or remove components.
template <typename T, typename Fn>
bool UntilComponent(const SceneObject& o, Fn fn) {
  for (const auto& c : o.components())
    if (!c->destroying())
      if (T* t = ComponentAs<T>(c.get()))
        if (fn(t)) return true;
  return false;
}

}  // namespace engine::ui_detail
