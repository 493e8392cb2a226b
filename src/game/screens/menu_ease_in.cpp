/*
 * Fades a list of items in from one shared clock. OnEnable rewinds the clock and applies the first
 * frame; Update advances it until Apply finds no live item still fading. With reduced motion, both
 * pass the full length instead of the elapsed time.
 */
#include "game/screens/menu_ease_in.hpp"

#include <algorithm>

#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "game/app/motion_preference.hpp"

namespace game {

void MenuEaseIn::Add(engine::SceneObject* item) {
  if (!item) return;
  if (!item->GetComponent<engine::CanvasGroup>()) item->AddComponent<engine::CanvasGroup>();
  items_.emplace_back(item);
}

float MenuEaseIn::length() const {
  return items_.empty() ? 0.f : kDuration + kStagger * static_cast<float>(items_.size() - 1);
}

void MenuEaseIn::OnEnable() {
  elapsed_ = 0;
  done_ = false;
  Apply(ReduceMotion() ? length() : 0.f);
}

void MenuEaseIn::Update() {
  if (done_) return;
  elapsed_ += engine::Time::unscaledDelta();
  Apply(ReduceMotion() ? length() : elapsed_);
}

void MenuEaseIn::Apply(float elapsed) {
  bool all = true;
  for (size_t i = 0; i < items_.size(); ++i) {
    engine::SceneObject* item = items_[i].get();
    if (!item) continue;
    // The third item (i = 2) starts at 0.06 s; at 0.2 s p is 0.5 and eased is 0.875.
    const float p = std::clamp((elapsed - kStagger * static_cast<float>(i)) / kDuration, 0.f, 1.f);
    if (p < 1) all = false;
    const float q = 1 - p;
    const float eased = 1 - q * q * q;  // fast at first, settling gently
    if (auto* group = item->GetComponent<engine::CanvasGroup>()) group->alpha = eased;
  }
  done_ = all;
}

}  // namespace game
