// The touch-controls kit: an on-screen joystick that steers the "Horizontal" axis and reports
// press, drag and release, and the pointer layer (buttons 1 and 2, pointer axes, cursor) that
// camera rigs read. The keyboard and game controllers reach both through engine::Input.
#pragma once

#include <memory>
#include <string>

#include "engine/event.hpp"
#include "engine/math.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"

namespace engine {
class SceneObject;
}

namespace platform {

// A horizontal on-screen joystick. While it is held it writes its value (-1 left .. 1 right) to
// the engine axis `axisName` and slides its handle. It is held by a pointer press on its
// rectangle, or, with keyboardControl, by Space or Enter (a controller's A arrives as Space);
// while a key holds it the value follows the axis the keyboard and sticks steer.
//
// Events, in this order within one frame: onPress when the hold begins, then onDrag with the
// value; onDrag whenever the value changes; onRelease when the hold ends, after which the value
// and the axis go back to 0. Hiding the joystick while it is held ends the hold silently (no
// onRelease). Pointer events arrive in the input phase, key events in Update.
class Joystick : public engine::Selectable {
 public:
  static constexpr const char* kTag = "joyStick";  // the tag scenes give the joystick object

  std::string axisName = "Horizontal";  // engine axis written while held
  float handleRange = 150;              // canvas units the handle travels either side of the base centre
  bool keyboardControl = true;          // Space / Enter hold it; the steering axis moves it
  engine::Ref<engine::UIRect> base;     // the round base; the value is measured from its centre
  engine::Ref<engine::UIRect> handle;   // the knob, slid along x

  engine::Event<> onPress;       // a hold began
  engine::Event<float> onDrag;   // the value changed while held (-1..1)
  engine::Event<> onRelease;     // the hold ended

  float value() const { return value_; }  // -1..1; 0 while not held
  bool isHeld() const { return holder_ != Holder::None; }

  void Update() override;
  void OnDisable() override;

 protected:
  void OnPointerDown(engine::Vec2 pixel) override;
  void OnPointerDrag(engine::Vec2 pixel) override;
  void OnPointerUp(engine::Vec2 pixel, bool over) override;

 private:
  enum class Holder { None, Pointer, Space, Enter };
  void Begin(Holder holder);
  void End();
  void SetValue(float v);
  float ValueAt(engine::Vec2 pixel) const;

  Holder holder_ = Holder::None;
  float value_ = 0;
};

// Builds a joystick under a canvas or rectangle: a transparent touch zone placed by `place`
// (the whole zone takes presses) with a round base and knob at its centre. The object is
// tagged "joyStick".
Joystick* MakeJoystick(engine::SceneObject* parent, const std::string& name, const engine::ui::Place& place);

// The pointer as a camera rig sees it. Button 1 turns and button 2 pans; the desktop layer maps
// them to the right and middle mouse buttons (a touch screen's single touch stays with the UI
// and the joystick, so it reports neither).
class PointerLayer {
 public:
  static constexpr int kTurnButton = 1;
  static constexpr int kPanButton = 2;

  virtual ~PointerLayer() = default;

  // The process's pointer layer; the first call creates the desktop one.
  static PointerLayer& Get();
  static void Install(std::unique_ptr<PointerLayer> layer);

  virtual bool GetButtonDown(int button) const = 0;  // pressed this frame
  virtual bool GetButton(int button) const = 0;      // held
  virtual bool GetButtonUp(int button) const = 0;    // released this frame
  // "Mouse X" and "Mouse Y" (motion this frame), "Mouse ScrollWheel" (scroll this frame).
  virtual float GetAxis(const std::string& name) const = 0;
  virtual engine::Vec2 position() const = 0;  // screen pixels, origin at the bottom left
  virtual void SetCursorVisible(bool visible) = 0;
  virtual bool cursorVisible() const = 0;
};

// Reads the mouse through engine::Input: button 1 is the right button, button 2 the middle one.
class DesktopPointerLayer final : public PointerLayer {
 public:
  bool GetButtonDown(int button) const override;
  bool GetButton(int button) const override;
  bool GetButtonUp(int button) const override;
  float GetAxis(const std::string& name) const override;
  engine::Vec2 position() const override;
  void SetCursorVisible(bool visible) override;
  bool cursorVisible() const override;
};

}  // namespace platform
