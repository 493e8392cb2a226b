// Desktop haptics: patterns are recorded in order and reach the window backend as rumbles.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/headless_backend.hpp"
#include "engine/runtime.hpp"
#include "platform/haptics.hpp"
#include "service_slots.hpp"

namespace {

using platform::DesktopHaptics;
using platform::HapticType;

// Runs haptic calls through the installed service and compares what the desktop implementation
// recorded with what reached a window backend that stores each rumble. The fixture gives that
// backend to the runtime and keeps a raw pointer to read it back. Each test ends by resetting the
// haptics service, so an installed instance does not carry over to the next.
class RumbleBackend final : public engine::HeadlessBackend {
 public:
  void Rumble(float strength, float seconds) override { rumbles.emplace_back(strength, seconds); }
  std::vector<std::pair<float, float>> rumbles;
};

class HapticsTest : public ::testing::Test {
 protected:
  HapticsTest() : rt(Desc()) {}
  engine::RuntimeDesc Desc() {
    engine::RuntimeDesc d;
    auto b = std::make_unique<RumbleBackend>();
    // The pointer is taken before the move, which leaves the local unique_ptr empty.
    backend = b.get();
    d.backend = std::move(b);
    return d;
  }
  void TearDown() override { ResetServices<platform::Haptics>(); }
  // Must stay declared before rt: members initialize in declaration order, and Desc(), run to
  // build rt, assigns this pointer. Declared later, its nullptr initializer would wipe the
  // assignment.
  RumbleBackend* backend = nullptr;
  engine::Runtime rt;
};

TEST_F(HapticsTest, EachPatternIsRecordedAndRumbledWithItsStrength) {
  auto owned = std::make_unique<DesktopHaptics>();
  DesktopHaptics* h = owned.get();
  platform::Haptics::Install(std::move(owned));
  platform::Haptics& haptics = platform::Haptics::Get();
  haptics.LightImpact();
  haptics.Success();
  haptics.Failure();
  EXPECT_EQ(h->played(), (std::vector<HapticType>{HapticType::LightImpact, HapticType::Success, HapticType::Failure}));
  ASSERT_EQ(backend->rumbles.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto p = DesktopHaptics::PatternOf(h->played()[i]);
    EXPECT_FLOAT_EQ(backend->rumbles[i].first, p.strength);
    EXPECT_FLOAT_EQ(backend->rumbles[i].second, p.seconds);
  }
  // A light tap is the weakest and shortest, a failure the strongest.
  EXPECT_LT(backend->rumbles[0].first, backend->rumbles[1].first);
  EXPECT_LT(backend->rumbles[1].first, backend->rumbles[2].first);
  EXPECT_LT(backend->rumbles[0].second, backend->rumbles[2].second);

  // While disabled, a call is neither recorded nor rumbled, so both counts stay at 3.
  h->enabled = false;
  haptics.Success();
  EXPECT_EQ(h->played().size(), 3u);
  EXPECT_EQ(backend->rumbles.size(), 3u);
  EXPECT_STREQ(platform::NameOf(HapticType::Failure), "Failure");
}

TEST_F(HapticsTest, TheDefaultIsTheDesktopOneAndAResetStartsAfresh) {
  platform::Haptics::Get().Success();
  auto* h = dynamic_cast<DesktopHaptics*>(&platform::Haptics::Get());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->played().size(), 1u);
  ResetServices<platform::Haptics>();
  // Looks the service up again instead of reusing h, which points at the instance from before the
  // reset.
  EXPECT_TRUE(dynamic_cast<DesktopHaptics&>(platform::Haptics::Get()).played().empty());
}

}  // namespace
