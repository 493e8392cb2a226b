// The process's haptics and the desktop stand-in that turns patterns into rumbles.
#include "platform/haptics.hpp"

#include "engine/runtime.hpp"
#include "engine/service_slots.hpp"

namespace platform {
namespace {

std::unique_ptr<Haptics>& Slot() { return engine::ServiceSlots::Of<Haptics>(); }

}  // namespace

const char* NameOf(HapticType v) {
  switch (v) {
    case HapticType::LightImpact:
      return "LightImpact";
    case HapticType::Success:
      return "Success";
    case HapticType::Failure:
      return "Failure";
  }
  return "";
}

// The reference holds until Install() replaces the object, which destroys the old one, so callers
// should ask again rather than keep it.
Haptics& Haptics::Get() {
  auto& slot = Slot();
  if (!slot) slot = std::make_unique<DesktopHaptics>();
  return *slot;
}

// Installing null empties the slot, and the next Get() then creates the desktop implementation.
void Haptics::Install(std::unique_ptr<Haptics> haptics) { Slot() = std::move(haptics); }


RumblePattern DesktopHaptics::PatternOf(HapticType type) {
  switch (type) {
    case HapticType::LightImpact:
      return {0.3f, 0.05f};
    case HapticType::Success:
      return {0.6f, 0.25f};
    case HapticType::Failure:
      return {1.0f, 0.45f};
  }
  // A value outside the enumeration gives zero strength for zero seconds.
  return {};
}

void DesktopHaptics::Play(HapticType type) {
  if (!enabled) return;
  // Recorded before the runtime is looked for, so played() also fills when no runtime exists to
  // rumble through.
  played_.push_back(type);
  if (!engine::Runtime::HasCurrent()) return;
  const RumblePattern p = PatternOf(type);
  engine::Runtime::Current().backend().Rumble(p.strength, p.seconds);
}

}  // namespace platform
