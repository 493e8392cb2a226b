// UI controls: what makes a control interactable, its colour by state, buttons, sliders and
// toggles.
#include <algorithm>
#include <cmath>

#include "engine/input.hpp"
#include "engine/recorder.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_internal.hpp"

namespace engine {

using ui_detail::UntilComponent;

// Turns the presses, drags and releases that UISystem::ProcessPointer passes on into clicks,
// slider values and toggle states. Whether a control responds depends on its own flag and on the
// canvas groups from its object upwards, looked up afresh at each call. Sliders and toggles store
// their new state, update their visuals and then call listeners, which therefore see both in step.
bool Selectable::IsInteractable() const {
  if (!interactable || !isLive()) return false;
  for (const SceneObject* o = &gameObject(); o; o = o->parent()) {
    bool stop = false, blocked = false;
    UntilComponent<CanvasGroup>(*o, [&](CanvasGroup* g) {
      if (!g->isLive()) return false;
      if (!g->interactable) return blocked = true;
      // Noted rather than acted on at once, so the remaining groups on this object can still
      // block; only objects above are skipped.
      stop = stop || g->ignoreParentGroups;
      return false;
    });
    if (blocked) return false;
    if (stop) break;
  }
  return true;
}

Color Selectable::currentColor() const {
  if (!IsInteractable()) return disabledColor;
  return pressed_ ? pressedColor : normalColor;
}

UIGraphic* Selectable::graphic() const {
  if (UIGraphic* g = targetGraphic.get()) return g;
  return GetComponent<UIGraphic>();
}

void Button::Click() {
  if (!IsInteractable()) return;
  // Kept in a local so that the begin and end calls reach the same recorder, and nothing of the
  // button is read after its listeners run.
  Recorder* recorder = Recorder::Active();  // notes a click the bot makes
  if (recorder) recorder->BeginClick(*this);
  onClick.Invoke();
  if (recorder) recorder->EndClick();
}

void Button::OnPointerUp(Vec2 pixel, bool over) {
  (void)pixel;
  if (over) Click();
}

float Slider::Constrain(float v) const {
  // The limits may be given in either order, but std::clamp needs them sorted.
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (!wholeNumbers) return v;
  const float wlo = std::ceil(lo), whi = std::floor(hi);
  // With limits 0.5 and 3.5, a value of 3.5 rounds to 4 and is brought back to 3. Between 0.2 and
  // 0.8 there is no whole number, so the value stays unrounded.
  return wlo <= whi ? std::clamp(std::round(v), wlo, whi) : v;
}

// Constrained again on reading, as the limits may have changed since the value was stored.
float Slider::value() const { return Constrain(value_); }

float Slider::normalizedValue() const {
  const float span = maxValue - minValue;
  // The span keeps its sign, so from 10 down to 0 a value of 7.5 gives 0.25. Equal limits give 0
  // instead of a division by zero.
  return std::abs(span) < 1e-12f ? 0.0f : Clamp01((value() - minValue) / span);
}

void Slider::SetValue(float v) {
  if (!std::isfinite(v)) return;
  // Read through the current limits, so a stored value that only those limits moved does not count
  // as a change.
  const float before = value();
  value_ = Constrain(v);
  UpdateVisuals();
  if (value_ != before) onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) {
  if (!std::isfinite(v)) return;
  value_ = Constrain(v);
  UpdateVisuals();
}

void Slider::SetNormalizedValue(float t) { SetValue(minValue + (maxValue - minValue) * Clamp01(t)); }

void Slider::Awake() { UpdateVisuals(); }
void Slider::LateUpdate() { UpdateVisuals(); }

void Slider::OnPointerDown(Vec2 pixel) { SetFromPointer(pixel); }
void Slider::OnPointerDrag(Vec2 pixel) { SetFromPointer(pixel); }

void Slider::SetFromPointer(Vec2 pixel) {
  UIRect* r = GetComponent<UIRect>();
  if (!r) return;
  // Local coordinates have their origin at the pivot, as rect() does: in a box 200 wide with a
  // centred pivot, local x 50 gives (50 + 100) / 200 = 0.75.
  const Vec3 local = transform().InverseTransformPoint(Vec3(pixel, 0));
  const Rect box = r->rect();
  const bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
  const float span = horizontal ? box.width : box.height;
  if (!(std::abs(span) > 1e-6f) || !std::isfinite(local.x) || !std::isfinite(local.y)) return;
  float t = horizontal ? (local.x - box.x) / span : (local.y - box.y) / span;
  if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1 - t;
  // A pointer dragged past either end gives t outside 0 to 1, which is clamped there.
  SetNormalizedValue(t);
}

// Moves anchors only; the next layout sees the change and places the rectangles. At t = 0.25 a
// left-to-right fill spans 0 to 0.25, a right-to-left one 0.75 to 1. The handle's anchors meet
// along the slide, so its sizeDelta alone sets its thickness there.
void Slider::UpdateVisuals() {
  const float t = normalizedValue();
  UIRect* fill = fillRect.get();
  UIRect* handle = handleRect.get();
  switch (direction) {
    case Direction::LeftToRight:
      if (fill) fill->anchorMin = {0, 0}, fill->anchorMax = {t, 1};
      if (handle) handle->anchorMin = {t, 0}, handle->anchorMax = {t, 1};
      break;
    case Direction::RightToLeft:
      if (fill) fill->anchorMin = {1 - t, 0}, fill->anchorMax = {1, 1};
      if (handle) handle->anchorMin = {1 - t, 0}, handle->anchorMax = {1 - t, 1};
      break;
    case Direction::BottomToTop:
      if (fill) fill->anchorMin = {0, 0}, fill->anchorMax = {1, t};
      if (handle) handle->anchorMin = {0, t}, handle->anchorMax = {1, t};
      break;
    case Direction::TopToBottom:
      if (fill) fill->anchorMin = {0, 1 - t}, fill->anchorMax = {1, 1};
      if (handle) handle->anchorMin = {0, 1 - t}, handle->anchorMax = {1, 1 - t};
      break;
  }
}

void Toggle::SetIsOn(bool on) {
  if (on == isOn_) return;
  isOn_ = on;
  UpdateVisuals();
  onValueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  isOn_ = on;
  UpdateVisuals();
}

void Toggle::Awake() { UpdateVisuals(); }

void Toggle::OnPointerUp(Vec2 pixel, bool over) {
  (void)pixel;
  // Checked here because SetIsOn also works on a toggle that is not interactable.
  if (over && IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::UpdateVisuals() {
  if (UIGraphic* g = checkmark.get()) g->SetEnabled(isOn_);
}

}  // namespace engine
