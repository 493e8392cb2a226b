// The backend without devices: a fixed frame clock, no drawing, no sound, optional pacing at
// wall-clock speed. Frames are deterministic for a given seed.
#pragma once

#include <chrono>

#include "engine/backend.hpp"

namespace engine {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(double fixedDt = 1.0 / 60.0, bool realtime = false,
                           Vec2 size = {1080, 1920});
  bool headless() const override { return true; }
  double NextFrameSeconds() override;
  void PollInput(Input& input) override { (void)input; }
  void Present(Runtime& runtime) override { (void)runtime; }
  Vec2 screenSize() const override { return size_; }
  void SetScreenSize(Vec2 size) { size_ = size; }
  double fixedDt() const { return dt_; }

 private:
  double dt_;
  bool realtime_;
  Vec2 size_;
  std::chrono::steady_clock::time_point next_{};
  bool started_ = false;
};

}  // namespace engine
