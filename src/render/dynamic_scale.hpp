// The 3D scene's resolution, chosen frame by frame to hold the display's rate: on a software
// rasterizer the scene's cost grows with its pixels, so a frame that takes too long is drawn at
// a lower share of the window's resolution and scaled up, while the UI stays sharp at the
// window's own.
//
// The scale moves in steps (kSteps) on the measured work of drawn frames that showed the 3D
// scene, against the frame period:
// - down one step when the median of the last kWindow such frames took over kDownAt of the
//   period;
// - up one step when every one of the last kSettle frames, scaled by the larger share of pixels
//   the next step draws, would still have fit within kUpAt of the period;
// - a step is judged by frames drawn at its own scale only: kWindow of them before the next step
//   down, kSettle before a step up. Going up asks for much more headroom than going down leaves,
//   so the scale does not flicker between two steps.
// A pinned scale never moves; so does a scale with no period (an unpaced or offscreen frame,
// whose time says nothing about a display).
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace render {

class DynamicScale {
 public:
  static constexpr std::array<float, 7> kSteps{1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.55f, 0.5f};
  static constexpr float kLowest = kSteps.back();  // the lowest the scale goes by itself
  static constexpr float kLowestPinned = 0.25f;     // the lowest a pin may ask for
  static constexpr size_t kWindow = 12;
  static constexpr size_t kSettle = 90;
  static constexpr double kDownAt = 0.92;
  static constexpr double kUpAt = 0.7;

  // `pinned` (clamped to kLowestPinned … 1) fixes the scale; otherwise it adapts when `adaptive` and
  // `periodSeconds` > 0, and stays at 1 when not.
  DynamicScale(std::optional<float> pinned, bool adaptive, double periodSeconds);

  float scale() const { return pinned_ ? *pinned_ : kSteps[step_]; }
  bool adaptive() const { return !pinned_ && adaptive_ && period_ > 0; }
  // One drawn frame that showed the 3D scene took `workSeconds` until it was shown.
  void Note(double workSeconds);
  size_t changes() const { return changes_; }  // steps taken so far

 private:
  std::optional<float> pinned_;
  bool adaptive_;
  double period_;
  size_t step_ = 0;
  std::array<double, kSettle> recent_{};  // the last frames' work, a ring
  size_t noted_ = 0;                      // frames noted since the last step
  size_t changes_ = 0;
};

}  // namespace render
