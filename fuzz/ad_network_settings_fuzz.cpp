// Fuzzes the ad network's settings asset reader: bytes that parse as JSON are read as the asset.
// Every knob it takes must lie in its documented range.
#include <cmath>
#include <cstdint>

#include "fuzz_support.hpp"
#include "platform/simulated_ad_network.hpp"

namespace {

bool In(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFolder scratch;  // quiets the log
  const auto parsed = fuzz::ParseJson(fuzz::Bytes(data, size));
  if (!parsed) return 0;
  const platform::SimulatedAdNetworkDesc d = platform::SimulatedAdNetworkDesc::FromJson(*parsed, "fuzz/AdNetwork.json");
  constexpr double kDay = 86400;
  if (!In(d.latencySeconds, 0, kDay) || !In(d.fillRate, 0, 1) || !In(d.interstitialSeconds, 0, kDay) ||
      !In(d.closeButtonDelaySeconds, 0, kDay) || !In(d.rewardedSeconds, 0, kDay) ||
      !In(d.rewardedRetrySeconds, 0, kDay) || !In(d.sortOrder, -30000, 30000))
    fuzz::Broken("a knob outside its range was taken");
  return 0;
}
