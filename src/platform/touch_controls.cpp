// The on-screen joystick and the desktop pointer layer.
#include "platform/touch_controls.hpp"

#include <algorithm>
#include <cmath>

#include "engine/input.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/service_slots.hpp"

namespace platform {

// ---- joystick ----

float Joystick::ValueAt(engine::Vec2 pixel) const {
  // Measures from `base` when it is set, otherwise from the joystick's own rectangle; with
  // neither, the value is 0.
  engine::UIRect* ref = base ? base.get() : GetComponent<engine::UIRect>();
  if (!ref) return 0;
  const engine::Rect box = ref->screenRect();
  const engine::Canvas* canvas = ref->canvas();
  const float scale = canvas ? canvas->scaleFactor() : 1.0f;
  // handleRange is in canvas units and `pixel` in screen pixels, so the range is scaled first.
  // With handleRange 150 and a scale of 2 the range is 300 pixels, and a press 150 pixels right of
  // the centre gives 0.5.
  const float range = handleRange * scale;
  // Written as a negated comparison so that a NaN range is turned away together with zero and
  // negative ones.
  if (!(range > 1e-3f)) return 0;
  const float v = (pixel.x - box.center().x) / range;
  // std::clamp would let a NaN through to the axis, hence the test before it.
  return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
}

void Joystick::SetValue(float v) {
  v = std::clamp(v, -1.0f, 1.0f);
  if (handle) handle->anchoredPosition.x = v * handleRange;
  // Written every time, so a value another device left on the axis does not linger.
  engine::Input::Get().SetAxis(axisName, v);
  // onDrag reports changes only. Begin leaves value_ at 0, so a press exactly on the centre raises
  // onPress and no onDrag.
  if (v == value_) return;
  value_ = v;
  onDrag.Invoke(v);
}

// holder_ is set before the listeners run, so they see the joystick as held. If one of them
// disables it, OnDisable puts holder_ back to None, which is why callers test the holder again
// before they go on.
void Joystick::Begin(Holder holder) {
  holder_ = holder;
  value_ = 0;
  onPress.Invoke();
}

void Joystick::End() {
  // The hold is over before the listeners run, so a listener that hides the joystick does not
  // end it a second time.
  holder_ = Holder::None;
  // value_ is cleared only after this call, so a release listener can still read the last value.
  onRelease.Invoke();
  value_ = 0;
  if (handle) handle->anchoredPosition.x = 0;
  if (engine::Runtime::HasCurrent()) engine::Input::Get().SetAxis(axisName, 0);
}

void Joystick::OnPointerDown(engine::Vec2 pixel) {
  // The first holder keeps the joystick: a press during a key hold is ignored, and so are its drag
  // and release.
  if (isHeld()) return;
  Begin(Holder::Pointer);
  if (holder_ == Holder::Pointer) SetValue(ValueAt(pixel));
}

void Joystick::OnPointerDrag(engine::Vec2 pixel) {
  if (holder_ == Holder::Pointer) SetValue(ValueAt(pixel));
}

void Joystick::OnPointerUp(engine::Vec2 pixel, bool over) {
  (void)pixel;
  (void)over;
  if (holder_ == Holder::Pointer) End();
}

// Runs the key holds: starts one on Space or Enter, ends it when that key is let go, and in
// between copies the axis to the knob and the listeners.
void Joystick::Update() {
  if (!keyboardControl) return;
  const engine::Input& in = engine::Input::Get();
  if (!isHeld()) {
    // When both keys go down in one frame, Space becomes the holder and only its release ends the
    // hold.
    if (in.GetKeyDown(engine::Key::Space)) Begin(Holder::Space);
    else if (in.GetKeyDown(engine::Key::Enter)) Begin(Holder::Enter);
    else return;
    if (!isHeld()) return;  // a press listener hid the joystick
  }
  // A pointer hold is moved and ended by the pointer events alone.
  if (holder_ == Holder::Pointer) return;
  const engine::Key key = holder_ == Holder::Space ? engine::Key::Space : engine::Key::Enter;
  // The second test ends the hold even when the frame of the key's release was not seen here, for
  // instance because Update did not run in it.
  if (in.GetKeyUp(key) || !in.GetKey(key)) {
    End();
    return;
  }
  // The keyboard and sticks write the axis themselves; the knob follows it.
  const float steer = std::clamp(in.GetAxis(axisName), -1.0f, 1.0f);
  if (handle) handle->anchoredPosition.x = steer * handleRange;
  // SetValue is not used here, since it would write the axis that this value was just read from.
  if (steer != value_) {
    value_ = steer;
    onDrag.Invoke(steer);
  }
}

void Joystick::OnDisable() {
  // End clears holder_ before it calls the listeners, so a release listener that disables the
  // joystick comes back out here.
  if (!isHeld()) return;
  holder_ = Holder::None;
  value_ = 0;
  if (handle) handle->anchoredPosition.x = 0;
  if (engine::Runtime::HasCurrent()) engine::Input::Get().SetAxis(axisName, 0);
}

// Builds the tree zone > Base > (Groove, Handle > Dot). The Joystick component sits on the zone,
// which takes the presses.
Joystick* MakeJoystick(engine::SceneObject* parent, const std::string& name, const engine::ui::Place& place) {
  namespace ui = engine::ui;
  engine::Image* zone = ui::MakeImage(parent, name, place, engine::Color{1, 1, 1, 0});
  engine::SceneObject* root = &zone->gameObject();
  root->SetTag(Joystick::kTag);
  auto* stick = root->AddComponent<Joystick>();
  // The zone is invisible; tinting it by state would only change an invisible colour.
  stick->normalColor = stick->pressedColor = engine::Color{1, 1, 1, 1};

  // With the default handleRange of 150 the track is 420 wide and the groove 330. The sizes are
  // fixed here, so a later change of handleRange does not resize them.
  const float baseSize = 2 * stick->handleRange + 120;
  engine::Image* track = ui::MakeImage(root, "Base", ui::Place::Center({baseSize, 150}),
                                       engine::Color::FromHex(0x1E272E, 0.55f));
  track->cornerRadius = 75;
  // The drawn parts are no raycast targets, so a press on the knob or track still lands on the
  // zone and its Joystick.
  track->raycastTarget = false;
  engine::Image* arrows = ui::MakeImage(&track->gameObject(), "Groove", ui::Place::Center({baseSize - 90, 14}),
                                        engine::Color{1, 1, 1, 0.35f});
  arrows->cornerRadius = 7;
  arrows->raycastTarget = false;
  engine::Image* knob = ui::MakeImage(&track->gameObject(), "Handle", ui::Place::Center({130, 130}),
                                      engine::Color::FromHex(0xF5F6FA, 0.95f));
  knob->cornerRadius = 65;
  knob->raycastTarget = false;
  engine::Image* dot = ui::MakeImage(&knob->gameObject(), "Dot", ui::Place::Center({44, 44}),
                                     engine::Color::FromHex(0x00B894));
  dot->cornerRadius = 22;
  dot->raycastTarget = false;
  stick->base = track->rectTransform();
  // The knob is a centred child of the track, so an anchored x of 0 is the point ValueAt measures
  // from.
  stick->handle = knob->rectTransform();
  return stick;
}

// ---- pointer layer ----

namespace {

std::unique_ptr<PointerLayer>& Slot() { return engine::ServiceSlots::Of<PointerLayer>(); }

}  // namespace

PointerLayer& PointerLayer::Get() {
  auto& slot = Slot();
  if (!slot) slot = std::make_unique<DesktopPointerLayer>();
  return *slot;
}

// Replacing the layer destroys the previous one, so a reference from Get must not be kept across
// this call. After installing null, the next Get creates the desktop layer.
void PointerLayer::Install(std::unique_ptr<PointerLayer> layer) { Slot() = std::move(layer); }


// Kit buttons 1 and 2 are the engine's right and middle mouse buttons, which share the numbers.
bool DesktopPointerLayer::GetButtonDown(int button) const { return engine::Input::Get().GetPointerDown(button); }
bool DesktopPointerLayer::GetButton(int button) const { return engine::Input::Get().GetPointer(button); }
bool DesktopPointerLayer::GetButtonUp(int button) const { return engine::Input::Get().GetPointerUp(button); }
float DesktopPointerLayer::GetAxis(const std::string& name) const { return engine::Input::Get().GetAxis(name); }
engine::Vec2 DesktopPointerLayer::position() const { return engine::Input::Get().pointerPosition(); }
void DesktopPointerLayer::SetCursorVisible(bool visible) { engine::Input::Get().cursorVisible = visible; }
bool DesktopPointerLayer::cursorVisible() const { return engine::Input::Get().cursorVisible; }

}  // namespace platform
