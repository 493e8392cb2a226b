// The queue-file analytics SDK: nothing is lost before initialization or while the file cannot
// be written, and a torn last line does not spoil the queue.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "platform/analytics_sdk.hpp"

namespace {

using platform::ProgressionStatus;
using platform::QueueFileAnalytics;

// Feeds events to the queue-file SDK and reads them back with ReadQueue from the JSON-lines file
// in the runtime's data folder. Events wait in memory, counted by pendingCount, until Initialize
// or a later event can write the file, and then go out together in the order they were added.
// Path() is worked out here and not asked of the SDK, so it has to match the default file name.
class AnalyticsSdkTest : public ::testing::Test {
 protected:
  std::string Path() const { return rt.dataDir() + "/analytics-queue.jsonl"; }
  engine::Runtime rt;
};

TEST_F(AnalyticsSdkTest, EventsBeforeInitializationGoOutWithIt) {
  QueueFileAnalytics sdk;
  sdk.AddDesignEvent("early");
  sdk.AddProgressionEvent(ProgressionStatus::Start, "World", "3");
  EXPECT_EQ(sdk.pendingCount(), 2u);
  EXPECT_FALSE(std::filesystem::exists(Path()));
  sdk.Initialize({});
  EXPECT_EQ(sdk.pendingCount(), 0u);
  const auto events = QueueFileAnalytics::ReadQueue(Path());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["eventId"], "early");
  EXPECT_EQ(events[1]["progression"], (nlohmann::json{"World", "3"}));
  // Numbers start at 1 and follow the order of the calls, across both kinds of event.
  EXPECT_EQ(events[0]["seq"], 1);
  EXPECT_EQ(events[1]["seq"], 2);
  EXPECT_FALSE(events[0]["build"].get<std::string>().empty());
}

TEST_F(AnalyticsSdkTest, AnUnwritableQueueKeepsEventsUntilItCanBeWritten) {
  engine::LogCapture log;
  // A folder where the file should be: the open fails.
  std::filesystem::create_directories(Path());
  QueueFileAnalytics sdk;
  sdk.Initialize({});
  sdk.AddDesignEvent("a");
  sdk.AddDesignEvent("b");
  EXPECT_EQ(sdk.pendingCount(), 2u);
  // Initialize and two events met the blocked file, yet there is one line: the failure is not
  // logged again for each event.
  EXPECT_EQ(log.Count("Analytics: cannot open " + Path() + ": Is a directory; events are kept in memory"), 1u);
  std::filesystem::remove(Path());
  // The next event is what tries the file again. It takes the two waiting ones along, so "c" ends
  // up third.
  sdk.AddDesignEvent("c");
  EXPECT_EQ(sdk.pendingCount(), 0u);
  const auto events = QueueFileAnalytics::ReadQueue(Path());
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2]["eventId"], "c");
}

TEST_F(AnalyticsSdkTest, ATornLastLineIsSkipped) {
  {
    // The inner scope ends this SDK before the file is appended to by hand.
    QueueFileAnalytics sdk;
    sdk.Initialize({});
    sdk.AddDesignEvent("whole");
  }
  { std::ofstream(Path(), std::ios::app) << R"({"category":"design","eventId":"cut o)"; }
  engine::LogCapture log;
  const auto events = QueueFileAnalytics::ReadQueue(Path());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["eventId"], "whole");
  EXPECT_TRUE(log.Contains("Analytics: " + Path() + ": line 2 is not a JSON object; skipped"));
}

TEST_F(AnalyticsSdkTest, TheQueueFileNameMustStayInTheDataFolder) {
  engine::LogCapture log;
  // A parent path, an absolute path, and "..", which holds no separator and so would get past a
  // check that looks only for slashes.
  for (const char* bad : {"../escape.jsonl", "/tmp/abs.jsonl", ".."}) {
    const auto c = platform::AnalyticsSettings::FromJson({{"queueFileName", bad}}, "Analytics.json");
    EXPECT_EQ(c.queueFileName, "analytics-queue.jsonl") << bad;
  }
  EXPECT_EQ(log.Count("Analytics: Analytics.json: \"queueFileName\" is not a plain file name; default kept"), 3u);
}

}  // namespace
