// Input state; see input.hpp.
#include "engine/input.hpp"

#include "engine/recorder.hpp"
#include "engine/runtime.hpp"

namespace engine {

// Keeps lasting held state apart from one-frame press and release flags. A writer that finds a
// real change updates the state, raises the matching flag, then tells the active recorder if there
// is one; repeated presses and unmatched releases stop before that. Queries read the flags until
// EndFrame clears them.
Input& Input::Get() { return Runtime::Current().input(); }

// Guards the three-element button arrays: a query for button 3 or -1 answers false without
// indexing.
static bool ValidButton(int b) { return b >= 0 && b < 3; }

bool Input::GetPointerDown(int b) const { return ValidButton(b) && down_[b]; }
bool Input::GetPointer(int b) const { return ValidButton(b) && held_[b]; }
bool Input::GetPointerUp(int b) const { return ValidButton(b) && up_[b]; }

float Input::GetAxis(const std::string& name) const {
  auto it = axes_.find(name);
  return it == axes_.end() ? 0.0f : it->second;
}

void Input::SetPointerPosition(Vec2 p) {
  if (p == pointer_) return;
  pointer_ = p;
  if (Recorder* r = Recorder::Active()) r->NotePointer(p);
}
void Input::SetAxis(const std::string& name, float value) {
  auto it = axes_.find(name);
  if (it != axes_.end() && it->second == value) return;
  // A missing axis reads as 0, so a first write of 0 is stored but not recorded, while 0.5 is
  // both.
  const bool changed = (it == axes_.end() ? 0.0f : it->second) != value;
  axes_[name] = value;
  if (Recorder* r = Recorder::Active(); r && changed) r->NoteAxis(name, value);
}
void Input::PressPointer(int b) {
  if (!ValidButton(b) || held_[b]) return;
  held_[b] = true;
  down_[b] = true;
  if (Recorder* r = Recorder::Active()) r->NoteButton(b, true);
}
void Input::ReleasePointer(int b) {
  if (!ValidButton(b) || !held_[b]) return;
  // down_ stays set, so a press and release within one frame are both still seen.
  held_[b] = false;
  up_[b] = true;
  if (Recorder* r = Recorder::Active()) r->NoteButton(b, false);
}
void Input::PressKey(Key key) {
  // The insert fails for a key already held, so repeats raise no new press.
  if (!keysHeld_.insert(int(key)).second) return;
  keysDown_.insert(int(key));
  if (Recorder* r = Recorder::Active()) r->NoteKey(int(key), true);
}
void Input::ReleaseKey(Key key) {
  if (!keysHeld_.erase(int(key))) return;
  keysUp_.insert(int(key));
  if (Recorder* r = Recorder::Active()) r->NoteKey(int(key), false);
}

void Input::EndFrame() {
  down_.fill(false);
  up_.fill(false);
  keysDown_.clear();
  keysUp_.clear();
  // Pointer motion axes describe one frame's movement.
  for (const char* a : {"Mouse X", "Mouse Y", "Mouse ScrollWheel"}) axes_.erase(a);
}

}  // namespace engine
