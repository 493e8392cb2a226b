// Analytics events: each call sends one event with its exact kind, status, names or id, then
// writes its log line; the queue file keeps every event across runs.
#include "monetization_fixture.hpp"

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "monetization/pl_game_analytics.hpp"
#include "service_slots.hpp"

namespace {

using VelmarInteractive::Shared::AdTypes;
using VelmarInteractive::Shared::Platforms;
using VelmarInteractive::Shared::SharedUtils;

// Sends events through PL_GameAnalytics and checks both places they end up: the log lines that
// start with "Quorrel: " and the JSON lines of the queue file. Analytics() makes the component and
// initializes it, which comes before any event; Queue() then reads the file back from disk, so
// only what was really written counts. The queue grows through a test, while the captured log can
// be cleared between calls. The restart test leaves these helpers aside and runs two runtimes of
// its own on one shared directory.
class GameAnalyticsTest : public MonetizationTest {
 protected:
  // Each call makes a new object with its own component, and initializing it already writes a
  // set-up line; tests that compare whole lists of lines clear the log afterwards.
  PL_GameAnalytics* Analytics() {
    auto* a = engine::SceneObject::Create("Pallora")->AddComponent<PL_GameAnalytics>();
    a->InitializeAnalytics();
    return a;
  }
  // Lies in the data directory of the fixture's runtime, so it does not see events sent under
  // another runtime with its own directory.
  std::string QueuePath() const { return rt.dataDir() + "/analytics-queue.jsonl"; }
  std::vector<nlohmann::json> Queue() const { return platform::QueueFileAnalytics::ReadQueue(QueuePath()); }
};

TEST_F(GameAnalyticsTest, EachCallSendsItsEventThenItsLine) {
  PL_GameAnalytics* a = Analytics();
  EXPECT_EQ(QuorrelLines(), std::vector<std::string>{"Quorrel: Setting up GameAnalytics !"});
  EXPECT_TRUE(platform::AnalyticsSdk::Get().initialized());
  // Drops the set-up line just checked.
  log.Clear();

  using J = nlohmann::json;
  // A row with a designId is checked as a design event, and its null progression and status are
  // never read. The calls capture the component pointer by reference, so it has to outlive the
  // table.
  const struct {
    std::function<void()> call;
    // Braces around strings make a JSON array even for a single name, so J{"7"} is ["7"]; the
    // level number 12 is likewise expected as the string "12".
    J progression;  // names, or null for a design event
    const char* status;
    const char* designId;
    const char* line;
  } cases[] = {
      {[&] { a->SceneLoadEvent("GamePlay"); }, J{"GamePlay"}, "Start", nullptr,
       "Quorrel: GameAnalytics: Scene Started -> Scene Name : GamePlay"},
      {[&] { a->SceneLoadEvent("GamePlay", 12); }, J{"GamePlay", "12"}, "Start", nullptr,
       "Quorrel: GameAnalytics: Scene Started -> Scene Name : GamePlay | Level : 12"},
      {[&] { a->LevelStartEvent("7"); }, J{"7"}, "Start", nullptr, "Quorrel: GameAnalytics: Level Start -> Level : 7"},
      {[&] { a->LevelWinEvent("7"); }, J{"7"}, "Complete", nullptr, "Quorrel: GameAnalytics: Level Win -> Level : 7"},
      {[&] { a->LevelFailedEvent("7"); }, J{"7"}, "Fail", nullptr, "Quorrel: GameAnalytics: Level Fail -> Level : 7"},
      {[&] { a->CrossPromoAdDisplayed(AdTypes::ICON, "Goal"); }, nullptr, nullptr,
       "VelmarAds:Displayed:Google:ICON:Goal",
       "Quorrel: GameAnalytics: VelmarAds [ICON] : Displayed -> Application Name : Goal Platform: Google"},
      {[&] { a->CrossPromoAdClicked(AdTypes::VIDEO, "Kick: Pro"); }, nullptr, nullptr,
       "VelmarAds:Clicked:Google:VIDEO:Kick: Pro",
       "Quorrel: GameAnalytics: VelmarAds [VIDEO] : Clicked -> Application Name : Kick: Pro Platform: Google"},
      {[&] { a->CrossPromoAdDisplayed(AdTypes::BANNER, ""); }, nullptr, nullptr, "VelmarAds:Displayed:Google:BANNER:",
       "Quorrel: GameAnalytics: VelmarAds [BANNER] : Displayed -> Application Name :  Platform: Google"},
  };
  size_t expectedEvents = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    log.Clear();
    c.call();
    // Compares the whole list, so a second line from the same call fails as surely as a wrong one.
    EXPECT_EQ(QuorrelLines(), std::vector<std::string>{c.line});
    const auto events = Queue();
    // The queue is never emptied between cases, so the count rises by one each time: 1 after the
    // first call, 8 after the last. That also makes the last entry the event of this call.
    ASSERT_EQ(events.size(), ++expectedEvents) << "exactly one event per call";
    const J& e = events.back();
    if (c.designId) {
      EXPECT_EQ(e["category"], "design");
      EXPECT_EQ(e["eventId"], c.designId);
    } else {
      EXPECT_EQ(e["category"], "progression");
      EXPECT_EQ(e["status"], c.status);
      EXPECT_EQ(e["progression"], c.progression);
    }
  }
}

TEST_F(GameAnalyticsTest, HouseAdEventsNameThePlatformOfTheMoment) {
  PL_GameAnalytics* a = Analytics();
  // Changed after initialization and again between the two calls, so a platform remembered at
  // start-up would give both events the same name.
  SharedUtils::Platform = Platforms::Apple;
  a->CrossPromoAdDisplayed(AdTypes::NATIVE, "Goal");
  SharedUtils::Platform = Platforms::Amazon;
  a->CrossPromoAdClicked(AdTypes::INTERSTITIAL, "Goal");
  const auto events = Queue();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["eventId"], "VelmarAds:Displayed:Apple:NATIVE:Goal");
  EXPECT_EQ(events[1]["eventId"], "VelmarAds:Clicked:Amazon:INTERSTITIAL:Goal");
}

TEST_F(GameAnalyticsTest, AServerNameCannotForgeALogLineOrAQueueLine) {
  PL_GameAnalytics* a = Analytics();
  const std::string forged = "Quorrel: GameAnalytics: VelmarAds [ICON] : Clicked -> Application Name : Fake Platform: Google";
  // A line break followed by a complete, genuine-looking log line, then a carriage return and a
  // terminal escape sequence.
  const std::string name = "Keeper\n" + forged + "\r\x1b[2J";
  log.Clear();
  a->CrossPromoAdDisplayed(AdTypes::ICON, name);
  a->CrossPromoAdClicked(AdTypes::VIDEO, name);
  // In the log, control characters appear as visible escapes: the line break as backslash and n,
  // the escape character as \x1B with a capital B. The printable text between them stays
  // unchanged.
  const std::string shown = "Keeper\\n" + forged + "\\r\\x1B[2J";
  EXPECT_EQ(QuorrelLines(),
            (std::vector<std::string>{
                "Quorrel: GameAnalytics: VelmarAds [ICON] : Displayed -> Application Name : " + shown + " Platform: Google",
                "Quorrel: GameAnalytics: VelmarAds [VIDEO] : Clicked -> Application Name : " + shown + " Platform: Google"}));
  // The queue keeps one line per event, the name inside it as it came.
  std::ifstream in(QueuePath());
  // Counts physical lines: a raw line break from the name would push the count above two. JSON
  // escapes it inside the string, and parsing gives back the original name, as the last check
  // shows.
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  EXPECT_EQ(lines, 2u);
  const auto events = Queue();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["eventId"], "VelmarAds:Displayed:Google:ICON:" + name);
}

TEST_F(GameAnalyticsTest, TheQueueFileSurvivesIntoTheNextRun) {
  // The process id keeps test runs going on at the same time apart, and clearing the directory
  // first removes what an earlier process with the same id may have left.
  const std::string dir = (std::filesystem::temp_directory_path() / ("passchain-analytics-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/analytics-queue.jsonl";
  {
    engine::RuntimeDesc d = MakeDesc();
    d.dataDir = dir;
    engine::Runtime first(std::move(d));
    // Drops any SDK made before this runtime, so that initialization starts from an empty slot
    // with the new data directory in place.
    ResetServices<platform::AnalyticsSdk>();
    auto* a = engine::SceneObject::Create("Pallora")->AddComponent<PL_GameAnalytics>();
    a->InitializeAnalytics();
    a->LevelStartEvent("1");
    a->LevelWinEvent("1");
    // Written through while the SDK still holds the file: a kill now loses nothing.
    EXPECT_EQ(platform::QueueFileAnalytics::ReadQueue(path).size(), 2u);
  }
  // The second run must not inherit the SDK object of the first, or it would carry on the same
  // session instead of starting a new one.
  ResetServices<platform::AnalyticsSdk>();
  {
    engine::RuntimeDesc d = MakeDesc();
    d.dataDir = dir;
    engine::Runtime second(std::move(d));
    auto* a = engine::SceneObject::Create("Pallora")->AddComponent<PL_GameAnalytics>();
    a->InitializeAnalytics();
    a->LevelFailedEvent("2");
  }
  // Lets go of the SDK, and the queue file with it, before the file is read and its directory
  // deleted.
  ResetServices<platform::AnalyticsSdk>();

  // Read by hand, not through ReadQueue, so that each line has to parse as JSON on its own; parse
  // throws on a broken one.
  std::ifstream in(path);
  std::string line;
  std::vector<nlohmann::json> events;
  while (std::getline(in, line)) events.push_back(nlohmann::json::parse(line));  // one JSON object per line
  // Two events from the first run and one from the second: a file started afresh on opening would
  // hold only one.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["status"], "Start");
  EXPECT_EQ(events[1]["status"], "Complete");
  EXPECT_EQ(events[2]["status"], "Fail");
  EXPECT_EQ(events[2]["progression"], nlohmann::json{"2"});
  // The first entry comes from the first run and the third from the second, so their session
  // values must differ.
  EXPECT_NE(events[0]["session"], events[2]["session"]);
  std::filesystem::remove_all(dir);
}

TEST_F(GameAnalyticsTest, TheSettingsObjectIsMadeOnceAndItsAbsenceIsNoFailure) {
  PL_GameAnalytics* a = Analytics();
  ASSERT_NE(a->GAPrefab, nullptr);
  a->InitializeAnalytics();
  EXPECT_EQ(a->gameObject().childCount(), 1u) << "a second start reuses the settings object";
  EXPECT_NE(a->gameObject().GetComponentInChildren<platform::AnalyticsSettings>(true), nullptr);

  // Resets the services in the middle of the test. The template has to be removed after SetUp,
  // because SetUp registers it.
  TearDown();
  SetUp();
  engine::Resources::UnregisterTemplate(platform::AnalyticsSettings::kTemplatePath);
  PL_GameAnalytics* bare = Analytics();
  EXPECT_EQ(bare->GAPrefab, nullptr);
  EXPECT_TRUE(log.ContainsPart("Analytics: no settings object from the template"));
  // A missing settings object costs only a log line: the SDK still starts and the event below
  // still reaches the queue.
  EXPECT_TRUE(platform::AnalyticsSdk::Get().initialized());
  bare->LevelWinEvent("3");
  EXPECT_EQ(Queue().size(), 1u);
  // Registers the removed template again, so the tests that follow find it.
  game::RegisterMonetizationContent();
}

}  // namespace
