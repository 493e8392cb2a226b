// Event translation and controller hot-plugging.
#include "render/input_mapping.hpp"

#include <algorithm>
#include <cmath>

#include "engine/log.hpp"

namespace render {

using engine::Key;

// The map owns the handles that Handle opened. They have to be closed while SDL's controller
// subsystem is still running, so this object must go before SDL quits.
InputMapping::~InputMapping() {
  for (auto& [id, c] : controllers_) SDL_GameControllerClose(c);
}

std::optional<Key> InputMapping::MapKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Enter;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_F11:
      return Key::F11;
    case SDLK_F12:
      return Key::F12;
    case SDLK_F9:
      return Key::F9;
    default:
      break;
  }
  // Printable keys are their lower-case character in both SDL and the engine.
  if (key >= 32 && key < 127) return Key(std::tolower(int(key)));
  // Keys without an engine counterpart, such as modifiers, end here, and Handle then ignores the
  // event.
  return std::nullopt;
}

// Scales window coordinates to pixels and flips y, which SDL counts from the top. In an 800×600
// window with 1600×1200 pixels, (100, 50) becomes (200, 1100). A window size of 0 is taken as 1 to
// avoid dividing by zero.
void InputMapping::SetPointer(engine::Input& input, float windowX, float windowY, const PointerSpace& space) {
  const float sx = float(space.pixelWidth) / float(std::max(1, space.windowWidth));
  const float sy = float(space.pixelHeight) / float(std::max(1, space.windowHeight));
  input.SetPointerPosition({windowX * sx, float(space.pixelHeight) - windowY * sy});
}

void InputMapping::Handle(const SDL_Event& e, engine::Input& input, const PointerSpace& space) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // touches arrive as finger events
      SetPointer(input, float(e.motion.x), float(e.motion.y), space);
      // Motion adds to what the axis already holds, so events of 3 and 4 pixels in one frame move
      // it by 0.7 together. Y is subtracted because SDL's y grows downward.
      input.SetAxis("Mouse X", input.GetAxis("Mouse X") + float(e.motion.xrel) * kMouseAxisScale);
      input.SetAxis("Mouse Y", input.GetAxis("Mouse Y") - float(e.motion.yrel) * kMouseAxisScale);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      // Left, right and middle become 0, 1 and 2, which is not SDL's order. Other buttons give -1
      // and are dropped before they can move the pointer.
      const int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                         : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
      if (button < 0) break;
      // The pointer moves before the press or release, so that either one applies where the event
      // happened.
      SetPointer(input, float(e.button.x), float(e.button.y), space);
      if (e.type == SDL_MOUSEBUTTONDOWN) input.PressPointer(button);
      else input.ReleasePointer(button);
      break;
    }
    case SDL_MOUSEWHEEL:
      input.SetAxis("Mouse ScrollWheel", input.GetAxis("Mouse ScrollWheel") + float(e.wheel.y) * 0.1f);
      break;
    case SDL_FINGERDOWN:
      if (finger_) break;  // only the first touch drives the pointer
      finger_ = e.tfinger.fingerId;
      // SDL gives touches as shares of the window, 0 to 1, while SetPointer expects window
      // coordinates: x 0.5 in a window 800 wide is 400.
      SetPointer(input, e.tfinger.x * float(space.windowWidth), e.tfinger.y * float(space.windowHeight), space);
      input.PressPointer(0);
      break;
    case SDL_FINGERMOTION:
      // An empty `finger_` equals no id, so this also drops motion while no touch is tracked.
      if (finger_ != e.tfinger.fingerId) break;
      SetPointer(input, e.tfinger.x * float(space.windowWidth), e.tfinger.y * float(space.windowHeight), space);
      break;
    case SDL_FINGERUP:
      if (finger_ != e.tfinger.fingerId) break;
      SetPointer(input, e.tfinger.x * float(space.windowWidth), e.tfinger.y * float(space.windowHeight), space);
      input.ReleasePointer(0);
      // Frees the pointer for the next touch that lands. A second finger already resting on the
      // screen does not take over, since only SDL_FINGERDOWN sets `finger_`.
      finger_.reset();
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // The system repeats a held key as further key-down events; dropping them leaves one press
      // per hold.
      if (e.key.repeat) break;
      const bool down = e.type == SDL_KEYDOWN;
      if (auto k = MapKey(e.key.keysym.sym)) {
        if (down) input.PressKey(*k);
        else input.ReleaseKey(*k);
      }
      break;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      // `which` is a device index in this event but an instance id in the removal, axis and button
      // events. The map is keyed by instance id, which is known only once the device is open.
      SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
      if (!c) {
        engine::Log::Warning(std::string("Cannot open game controller: ") + SDL_GetError());
        break;
      }
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
      if (controllers_.count(id)) {
        // SDL counts the opens of a device, so this close only undoes the extra one and the stored
        // handle stays valid.
        SDL_GameControllerClose(c);  // already open (reported again at start-up)
        break;
      }
      controllers_[id] = c;
      lastController_ = id;
      const char* name = SDL_GameControllerName(c);
      engine::Log::Info(std::string("Game controller connected: ") + (name ? name : "unnamed"));
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = controllers_.find(e.cdevice.which);
      if (it == controllers_.end()) break;
      SDL_GameControllerClose(it->second);
      controllers_.erase(it);
      // Rumble moves on to the remaining controller with the lowest id; -1 matches none, so it
      // then does nothing.
      if (lastController_ == e.cdevice.which) lastController_ = controllers_.empty() ? -1 : controllers_.begin()->first;
      // The stick and d-pad state is shared by all controllers. It is reset so that a direction
      // held on the one unplugged cannot go on steering.
      stick_ = 0;
      padLeft_ = padRight_ = false;
      engine::Log::Info("Game controller disconnected");
      break;
    }
    case SDL_CONTROLLERAXISMOTION:
      lastController_ = e.caxis.which;
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
        // SDL's range is -32768 to 32767, so the lowest value would fall just below -1 without the
        // clamp. A reading of 0.6 becomes (0.6 - 0.2) / 0.8 = 0.5 after the dead zone, and travel
        // starts from 0 at its edge instead of jumping to 0.2.
        const float v = std::clamp(float(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
        // Rescale past the dead zone so the axis still spans -1..1.
        stick_ = std::abs(v) < kStickDeadZone ? 0.0f
                                              : std::copysign((std::abs(v) - kStickDeadZone) / (1 - kStickDeadZone), v);
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      lastController_ = e.cbutton.which;
      const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A:
          down ? input.PressKey(Key::Space) : input.ReleaseKey(Key::Space);
          break;
        case SDL_CONTROLLER_BUTTON_START:
          down ? input.PressKey(Key::Escape) : input.ReleaseKey(Key::Escape);
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
          padLeft_ = down;
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
          padRight_ = down;
          break;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
}

void InputMapping::Finish(engine::Input& input) {
  const bool left = input.GetKey(Key::Left) || input.GetKey(Key::A) || padLeft_;
  const bool right = input.GetKey(Key::Right) || input.GetKey(Key::D) || padRight_;
  // Left and right held together cancel to 0, which leaves the steering to the stick.
  const float keys = float(right) - float(left);
  // The larger deflection wins and a tie goes to the keys: a half-pushed stick steers at 0.5
  // alone, but gives way to a held arrow.
  const float value = std::abs(stick_) > std::abs(keys) ? stick_ : keys;
  if (value != 0 || lastAxis_ != 0) input.SetAxis("Horizontal", value);
  lastAxis_ = value;
}

void InputMapping::Rumble(float strength, float seconds) {
  auto it = controllers_.find(lastController_);
  if (it == controllers_.end()) return;
  // Both motors get the same level. The clamps keep the conversions to unsigned in range and limit
  // one rumble to 5 seconds; 0.25 seconds becomes 250 ms.
  const Uint16 level = Uint16(std::clamp(strength, 0.0f, 1.0f) * 65535.0f);
  const Uint32 ms = Uint32(std::clamp(seconds, 0.0f, 5.0f) * 1000.0f);
  SDL_GameControllerRumble(it->second, level, level, ms);
}

}  // namespace render
