/*
 * Holds the scale as an index into kSteps that Note moves by at most one per frame; each move
 * restarts the count, so times from another scale never decide.
 */
#include "render/dynamic_scale.hpp"

#include <algorithm>

namespace render {

DynamicScale::DynamicScale(std::optional<float> pinned, bool adaptive, double periodSeconds)
    : adaptive_(adaptive), period_(periodSeconds > 0 ? periodSeconds : 0) {
  if (pinned) pinned_ = std::clamp(*pinned, kLowestPinned, 1.0f);
}

void DynamicScale::Note(double workSeconds) {
  // Written as a negation so that NaN is dropped along with negative times.
  if (!adaptive() || !(workSeconds >= 0)) return;
  recent_[noted_ % kSettle] = workSeconds;
  ++noted_;
  auto take = [this](size_t step) {
    step_ = step;
    noted_ = 0;
    ++changes_;
  };
  if (noted_ >= kWindow && step_ + 1 < kSteps.size()) {
    std::array<double, kWindow> last{};
    for (size_t i = 0; i < kWindow; ++i) last[i] = recent_[(noted_ - 1 - i) % kSettle];
    std::nth_element(last.begin(), last.begin() + kWindow / 2, last.end());
    if (last[kWindow / 2] > kDownAt * period_) {
      take(step_ + 1);
      return;
    }
  }
  if (noted_ >= kSettle && step_ > 0) {
    const double grow = double(kSteps[step_ - 1]) / double(kSteps[step_]);
    const double worst = *std::max_element(recent_.begin(), recent_.end());
    // The scale applies to both axes, so cost grows with its square: from 0.9 to 1 that is 1.235
    // times.
    if (worst * grow * grow <= kUpAt * period_) take(step_ - 1);
  }
}

}  // namespace render
