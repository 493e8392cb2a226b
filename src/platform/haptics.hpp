// Haptic feedback: the three patterns the game plays (a light tap on a kick, success on a win,
// failure on a loss). Haptics::Get() answers the process's implementation; the desktop one
// records every pattern and hands it to the window backend as a short controller rumble.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

enum class HapticType : int32_t { LightImpact = 0, Success = 1, Failure = 2 };
const char* NameOf(HapticType v);  // "LightImpact", "Success", "Failure"; "" outside the enumeration

// One rumble: strength 0..1 held for `seconds` of real time.
struct RumblePattern {
  float strength = 0;
  float seconds = 0;
};

class Haptics {
 public:
  virtual ~Haptics() = default;

  // The process's haptics; the first call creates the desktop implementation.
  static Haptics& Get();
  static void Install(std::unique_ptr<Haptics> haptics);

  // Plays one pattern now; returns at once (the device plays it on its own).
  virtual void Play(HapticType type) = 0;

  void LightImpact() { Play(HapticType::LightImpact); }  // a kick
  void Success() { Play(HapticType::Success); }          // a won level
  void Failure() { Play(HapticType::Failure); }          // a lost level
};

// Desktop stand-in: keeps the patterns played, in order, and rumbles the game controller used
// last through the runtime's backend (nothing happens without a controller or headless).
class DesktopHaptics final : public Haptics {
 public:
  bool enabled = true;  // false: patterns are neither recorded nor rumbled

  // The rumble that stands for each pattern.
  static RumblePattern PatternOf(HapticType type);

  void Play(HapticType type) override;
  const std::vector<HapticType>& played() const { return played_; }  // oldest first
  void Clear() { played_.clear(); }

 private:
  std::vector<HapticType> played_;
};

}  // namespace platform
