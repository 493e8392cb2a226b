// Install attribution: one instance per key, the install reported once, and the key kept out of
// the log.
#include <gtest/gtest.h>

#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "platform/attribution.hpp"

namespace {

using platform::Attribution;
using platform::DesktopAttribution;

// Drives the desktop attribution object, fetched by key, and checks its connect counter against
// the lines it logs. The casts to the desktop class rely on a null factory yielding that class, so
// the factory is cleared around each test. The log capture is a fixture member, so it covers the
// whole test body.
class AttributionTest : public ::testing::Test {
 protected:
  void SetUp() override { Attribution::SetFactory(nullptr); }
  void TearDown() override { Attribution::SetFactory(nullptr); }
  engine::Runtime rt;
  engine::LogCapture log;
};

TEST_F(AttributionTest, ConnectsReportTheInstallOnceAndNeverTheKey) {
  const std::string key = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  Attribution& a = Attribution::Instance(key);
  EXPECT_EQ(&a, &Attribution::Instance(key));
  a.Connect();
  a.Connect();
  EXPECT_EQ(static_cast<DesktopAttribution&>(a).connects(), 2);
  // Two connects give one install line and one session line, so the install is not reported again.
  EXPECT_EQ(log.Count("Install attribution: connected; install reported"), 1u);
  EXPECT_EQ(log.Count("Install attribution: connected; session reported"), 1u);
  for (const auto& l : log.lines()) EXPECT_EQ(l.text.find(key), std::string::npos);
}

TEST_F(AttributionTest, AMalformedKeyDoesNotConnect) {
  // Empty, lower-case, too short, and 32 characters long but ending in a hyphen.
  for (const char* key : {"", "abcdefghijklmnopqrstuvwxyz012345", "ABC", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234-"}) {
    SCOPED_TRACE(key);
    auto& a = static_cast<DesktopAttribution&>(Attribution::Instance(key));
    a.Connect();
    EXPECT_EQ(a.connects(), 0);
  }
  EXPECT_EQ(log.Count("Install attribution: the API key is not 32 upper-case letters and digits; not connected"), 4u);
}

}  // namespace
