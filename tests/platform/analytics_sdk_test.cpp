// The queue-file analytics SDK: nothing is lost before initialization or while the file cannot
// be written, and a torn last line does not spoil the queue.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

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

TEST_F(AnalyticsSdkTest, ATornLastLineIsSkippedAndEndedBeforeTheNextEvent) {
  {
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
  // The next run ends the torn line first: its event is not glued to the half line.
  QueueFileAnalytics next;
  next.Initialize({});
  next.AddDesignEvent("next");
  const auto after = QueueFileAnalytics::ReadQueue(Path());
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1]["eventId"], "next");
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

// The queue is a data-folder file like any other: a pipe is not waited on (the first level
// start hung on it), a link is not written through (it appended to any file it named).
TEST_F(AnalyticsSdkTest, TheQueueIsOnlyEverARegularFileInTheDataFolder) {
  const std::string outside = rt.dataDir() + "-outside.txt";
  struct Plant {
    const char* name;
    std::function<void()> plant;
    const char* says;
  };
  const Plant plants[] = {
      {"named pipe", [&] { ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0); }, "it is not a regular file"},
      {"link out of the folder", [&] { std::filesystem::create_symlink(outside, Path()); }, "it is a symbolic link"},
      {"link to a device", [&] { std::filesystem::create_symlink("/dev/null", Path()); }, "it is a symbolic link"},
  };
  for (const auto& p : plants) {
    SCOPED_TRACE(p.name);
    { std::ofstream(outside) << "precious\n"; }
    std::filesystem::remove(Path());
    p.plant();
    engine::LogCapture log;
    QueueFileAnalytics sdk;
    sdk.Initialize({});
    sdk.AddProgressionEvent(ProgressionStatus::Start, "1");
    EXPECT_EQ(sdk.pendingCount(), 1u);
    EXPECT_TRUE(log.Contains("Analytics: cannot open " + Path() + ": " + p.says + "; events are kept in memory"));
    EXPECT_EQ(platform::QueueFileAnalytics::ReadQueue(Path()).size(), 0u);
    std::ifstream in(outside);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "precious\n");
  }
  std::filesystem::remove(outside);
}

// While the queue cannot be written, what waits in memory is bounded too: the oldest go first.
TEST_F(AnalyticsSdkTest, EventsWaitingInMemoryAreBounded) {
  std::filesystem::create_directories(Path());  // a folder where the file should be
  engine::LogCapture log;
  QueueFileAnalytics sdk;
  sdk.Initialize({});
  const size_t extra = 5;
  for (size_t i = 0; i < QueueFileAnalytics::kMaxPending + extra; ++i) sdk.AddDesignEvent(std::to_string(i));
  EXPECT_EQ(sdk.pendingCount(), QueueFileAnalytics::kMaxPending);
  EXPECT_EQ(log.Count("Analytics: more than 1000 events wait for " + Path() + "; the oldest are dropped"), 1u);
  std::filesystem::remove(Path());
  sdk.AddDesignEvent("last");
  const auto events = QueueFileAnalytics::ReadQueue(Path());
  ASSERT_EQ(events.size(), QueueFileAnalytics::kMaxPending + 1);  // the 1000 that waited, then "last"
  EXPECT_EQ(events.front()["eventId"], std::to_string(extra));
  EXPECT_EQ(events.back()["eventId"], "last");
}

// The queue grew without limit (1.4 MB after 1,500 runs); past its cap the oldest events go.
TEST_F(AnalyticsSdkTest, TheQueueIsBoundedDroppingTheOldestEvents) {
  platform::AnalyticsConfig config;
  config.maxQueueBytes = 4096;
  engine::LogCapture log;
  {
    QueueFileAnalytics sdk;
    sdk.Initialize(config);
    for (int i = 1; i <= 300; ++i) {
      sdk.AddDesignEvent("event-" + std::to_string(i));
      ASSERT_LE(std::filesystem::file_size(Path()), config.maxQueueBytes);
    }
    EXPECT_EQ(sdk.pendingCount(), 0u);
  }
  const auto events = QueueFileAnalytics::ReadQueue(Path());
  ASSERT_GT(events.size(), 10u);
  // The newest events are all there, in order, with none missing between them.
  EXPECT_EQ(events.back()["eventId"], "event-300");
  for (size_t i = 1; i < events.size(); ++i) EXPECT_EQ(events[i]["seq"], events[i - 1]["seq"].get<int>() + 1);
  EXPECT_TRUE(log.ContainsPart("Analytics: the queue " + Path() + " reached its 4096 bytes; dropped its "));
  // A later run appends to what is left and keeps to the cap as well.
  QueueFileAnalytics next;
  next.Initialize(config);
  for (int i = 0; i < 50; ++i) next.AddDesignEvent("later");
  EXPECT_LE(std::filesystem::file_size(Path()), config.maxQueueBytes);
  EXPECT_EQ(QueueFileAnalytics::ReadQueue(Path()).back()["eventId"], "later");
}

// A run killed at any moment, even while the queue is being cut down, leaves a queue whose
// every whole event reads, in order; the next run's events follow on lines of their own.
TEST_F(AnalyticsSdkTest, AKilledRunLosesNoWholeEventAndSpoilsNoLaterOne) {
  platform::AnalyticsConfig config;
  config.maxQueueBytes = 8192;  // small, so that many kills land in a cut
  std::mt19937 random(20270103);
  uint64_t lastSeen = 0;
  for (int round = 0; round < 25; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      QueueFileAnalytics sdk;
      sdk.Initialize(config);
      for (uint64_t i = 0;; ++i) sdk.AddDesignEvent("round-" + std::to_string(round) + "-" + std::to_string(i));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(1000, 30000)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    // What the next start finds: whole events of one session in order, the killed run's last.
    std::error_code ec;
    const auto size = std::filesystem::file_size(Path(), ec);  // none yet when killed at once
    EXPECT_LE(ec ? 0 : size, config.maxQueueBytes);
    QueueFileAnalytics next;
    next.Initialize(config);
    next.AddDesignEvent("after-" + std::to_string(round));
    const auto events = QueueFileAnalytics::ReadQueue(Path());
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ(events.back()["eventId"], "after-" + std::to_string(round));
    for (size_t i = 1; i + 1 < events.size(); ++i)
      if (events[i]["session"] == events[i - 1]["session"]) {
        EXPECT_EQ(events[i]["seq"], events[i - 1]["seq"].get<uint64_t>() + 1) << "round " << round;
      }
    lastSeen += events.size();
  }
  EXPECT_GT(lastSeen, 25u);
}

}  // namespace
