// The on-screen joystick (pointer and keyboard holds, the axis it writes, its events) and the
// desktop pointer layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui_builder.hpp"
#include "platform/touch_controls.hpp"
#include "service_slots.hpp"

namespace {

using engine::Key;
using engine::Vec2;

// Drives a real Runtime with one joystick on a canvas. A test writes raw pointer, key or axis
// input into rt, steps a frame so the stick can react, then checks the axis, the handle and the
// events list, which holds the callbacks in the order they fired.
class JoystickTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;
  void SetUp() override {
    canvas = engine::ui::MakeCanvas("Hud");
    stick = platform::MakeJoystick(&canvas->gameObject(), "JoyStick",
                                   engine::ui::Place::Span({0, 0}, {1, 0.3f}));
    stick->onPress.Add([this] { events.push_back("press"); });
    // Values are stored as whole percent, cut toward zero: an axis of 0.5 becomes "drag 50", a
    // full left push "drag -100".
    stick->onDrag.Add([this](float v) { events.push_back("drag " + std::to_string(int(v * 100))); });
    // The axis is read inside the callback, so the text records what a listener would see at that
    // moment, not the zero found once the frame is over.
    stick->onRelease.Add([this] { events.push_back("release " + std::to_string(int(Axis() * 100))); });
    rt.Step(kFrame);
    centre = stick->base->screenRect().center();
    // Pointer positions are in screen pixels while handleRange is in canvas units, hence the scale
    // factor. Tests aim the pointer with range but compare the handle with handleRange.
    range = stick->handleRange * canvas->scaleFactor();
  }
  // The fixture's members outlive TearDown, so rt still exists while the pointer layer is reset.
  void TearDown() override { ResetServices<platform::PointerLayer>(); }
  float Axis() { return rt.input().GetAxis("Horizontal"); }
  void Frame() { rt.Step(kFrame); }

  engine::Runtime rt;
  engine::Canvas* canvas = nullptr;
  platform::Joystick* stick = nullptr;
  std::vector<std::string> events;
  Vec2 centre{0, 0};
  float range = 0;
};

TEST_F(JoystickTest, APointerHoldWritesTheAxisAndReportsPressDragRelease) {
  EXPECT_EQ(stick->gameObject().tag(), std::string(platform::Joystick::kTag));
  rt.input().SetPointerPosition(centre + Vec2(range * 0.5f, 0));
  rt.input().PressPointer(0);
  Frame();
  EXPECT_TRUE(stick->isHeld());
  EXPECT_FLOAT_EQ(Axis(), 0.5f);
  EXPECT_FLOAT_EQ(stick->handle->anchoredPosition.x, stick->handleRange * 0.5f);
  // Three ranges to the left and 40 pixels down: the axis stops at -1, and the vertical offset
  // plays no part in it.
  rt.input().SetPointerPosition(centre - Vec2(range * 3, 40));
  Frame();
  EXPECT_FLOAT_EQ(Axis(), -1.0f);  // clamped
  rt.input().ReleasePointer(0);
  Frame();
  EXPECT_FALSE(stick->isHeld());
  EXPECT_FLOAT_EQ(Axis(), 0);
  EXPECT_FLOAT_EQ(stick->handle->anchoredPosition.x, 0);
  // The release is heard while the aim is still where the player left it.
  EXPECT_EQ(events, (std::vector<std::string>{"press", "drag 50", "drag -100", "release -100"}));
}

TEST_F(JoystickTest, SpaceAndEnterHoldItWhileTheSteeringAxisMovesIt) {
  for (Key key : {Key::Space, Key::Enter}) {
    SCOPED_TRACE(int(key));
    // Both keys use the same stick, so the list is emptied to let each pass prove a full press,
    // drag and release.
    events.clear();
    rt.input().PressKey(key);
    Frame();
    EXPECT_TRUE(stick->isHeld());
    // Holding the key alone reports only "press"; the drag comes once the axis has a value to
    // follow.
    rt.input().SetAxis("Horizontal", 1);  // as the arrow keys write it
    Frame();
    EXPECT_FLOAT_EQ(stick->handle->anchoredPosition.x, stick->handleRange);
    rt.input().ReleaseKey(key);
    Frame();
    EXPECT_FALSE(stick->isHeld());
    EXPECT_EQ(events, (std::vector<std::string>{"press", "drag 100", "release 100"}));
  }
  stick->keyboardControl = false;
  rt.input().PressKey(Key::Space);
  Frame();
  EXPECT_FALSE(stick->isHeld());
}

TEST_F(JoystickTest, HidingItWhileHeldEndsTheHoldWithoutARelease) {
  rt.input().SetPointerPosition(centre + Vec2(range * 0.25f, 0));
  rt.input().PressPointer(0);
  Frame();
  // No frame runs between this call and the checks below: hiding must end the hold and zero the
  // axis at once.
  stick->gameObject().SetActive(false);
  EXPECT_FALSE(stick->isHeld());
  EXPECT_FLOAT_EQ(Axis(), 0);
  rt.input().ReleasePointer(0);
  Frame();
  EXPECT_EQ(events, (std::vector<std::string>{"press", "drag 25"}));
  // Hidden, it hears no keys either.
  rt.input().PressKey(Key::Space);
  Frame();
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(JoystickTest, ThePointerLayerReportsTheRightAndMiddleButtonsAsOneAndTwo) {
  platform::PointerLayer& layer = platform::PointerLayer::Get();
  rt.input().PressPointer(1);
  // Read before any frame is stepped, so the layer must see input as soon as it is written.
  EXPECT_TRUE(layer.GetButtonDown(platform::PointerLayer::kTurnButton));
  EXPECT_FALSE(layer.GetButton(platform::PointerLayer::kPanButton));
  rt.input().PressPointer(2);
  rt.input().SetAxis("Mouse X", 0.4f);
  rt.input().SetPointerPosition({12, 34});
  EXPECT_TRUE(layer.GetButton(platform::PointerLayer::kPanButton));
  EXPECT_FLOAT_EQ(layer.GetAxis("Mouse X"), 0.4f);
  EXPECT_EQ(layer.position(), Vec2(12, 34));
  // Stepping a frame ends the button-down edge and clears the mouse movement, though button 1 was
  // never released.
  Frame();
  EXPECT_FALSE(layer.GetButtonDown(1));
  EXPECT_FLOAT_EQ(layer.GetAxis("Mouse X"), 0);
  rt.input().ReleasePointer(2);
  EXPECT_TRUE(layer.GetButtonUp(2));
  layer.SetCursorVisible(false);
  EXPECT_FALSE(rt.input().cursorVisible);
  EXPECT_FALSE(layer.cursorVisible());
  // The primary button stays with the UI and the joystick: pressing it on the joystick is not a
  // turn or a pan.
  rt.input().PressPointer(0);
  EXPECT_FALSE(layer.GetButtonDown(1) || layer.GetButtonDown(2));
}

}  // namespace
