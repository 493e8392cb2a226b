// Audio (placeholder until the audio module lands).
#pragma once
namespace engine {
class AudioSystem {
 public:
  void Update(double unscaledDt) { (void)unscaledDt; }
};
}  // namespace engine
