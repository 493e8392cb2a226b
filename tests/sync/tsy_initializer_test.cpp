// The start-up sync against a scripted studio server on loopback: the three requests and their
// form bodies, the overrides, every failure case, the two concurrent requests, a server that
// never answers, and the initializer's lifetime across a scene change.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "core/endpoints.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "engine/app.hpp"
#include "engine/log.hpp"
#include "engine/scene_loader.hpp"
#include "engine/scene_object.hpp"
#include "monetization/pallora.hpp"
#include "sync/tsy_initializer.hpp"
#include "sync_fixture.hpp"

using VelmarInteractive::Shared::PlacementNames;
using VelmarInteractive::Shared::PlacementTypes;
using VelmarInteractive::Shared::Platforms;
using VelmarInteractive::Shared::SharedUtils;
using VelmarInteractive::Tessary::AdPlacements;
using VelmarInteractive::Tessary::CampaignType;

namespace {

// Each test writes authored values into the process-wide settings, creates the facade, then puts
// an initializer on a scene object and steps frames until that initializer is gone or a deadline
// passes. The replies scripted per path decide what gets applied, and since nearly all authored
// values differ from the scripted ones, reading the settings afterwards shows which replies took
// effect. Requests seen by the server, captured log lines and the facade's state are the other
// evidence. Replies and settings must be in place before frames are stepped, because the sync
// reads them only then.
constexpr const char* kProject = "/tsy/fetchproject.php";
constexpr const char* kPlacements = "/tsy/fetchadplacements.php";
constexpr const char* kMediation = "/pl/fetchMediationData.php";
constexpr const char* kSignature = "test-signature-0123456789-0123456789";

// The two campaign numbers land in different settings: CampaignType 2 becomes CategoryCampaign,
// and CampaignOverride 1 becomes BrandCampaign in ReceiveUniversalAds. "Other" matches no setting
// checked here and must not make the record fail.
constexpr const char* kRecord =
    R"({"TestAds":true,"ShowAds":true,"ShowCrossPromo":false,"EnableLog":true,"CampaignType":2,"CampaignOverride":1,"Other":"x"})";
// Use 1 or 0 becomes the leading true or false of a row in kServerTable, which lists the same rows
// in the same order. Change the two together.
constexpr const char* kPlacementReply =
    R"({"Data":[{"Placement":"LevelComplete","PlacementType":"Both","Use":1},{"Placement":"PauseScreen","PlacementType":"CrossPromo","Use":0}]})";
// The UDP row follows the Google one on purpose for the checks: if it were written to the Google
// key, MEDKEY_Google would end as srv-udp-key and the comparison would fail.
constexpr const char* kKeyReply =
    R"({"Data":[{"MediationKey":"srv-google-key","Platform":"Google"},{"MediationKey":"srv-udp-key","Platform":"UDP"},{"MediationKey":"srv-apple-key","Platform":"Apple"}]})";

// One row that the server's table lacks, so comparing whole tables shows a replacement and would
// catch a merge.
const std::vector<AdPlacements> kAuthoredTable = {{true, PlacementNames::MainMenu, PlacementTypes::Network}};
const std::vector<AdPlacements> kServerTable = {{true, PlacementNames::LevelComplete, PlacementTypes::Both},
                                                {false, PlacementNames::PauseScreen, PlacementTypes::CrossPromo}};

std::string Line(const std::string& message) { return "Tessary: " + message; }

// The sync requests a server saw; the facade, once started, sends requests of its own.
std::vector<ScriptedServer::Seen> SyncRequests(const ScriptedServer& server) {
  std::vector<ScriptedServer::Seen> out;
  // Author points the region service at this same server, so the facade's consent request would
  // otherwise be counted as well.
  for (auto& s : server.seen())
    if (s.path == kProject || s.path == kPlacements || s.path == kMediation) out.push_back(s);
  return out;
}

class InitializerTest : public SyncTest {
 protected:
  // A failed assertion here keeps the test body from running, so no test works against a server
  // that did not start. The three good replies are defaults; a test replaces one by calling Set
  // again for its path before it steps frames.
  void SetUp() override {
    SyncTest::SetUp();
    ASSERT_TRUE(server.ok());
    server.Set(kProject, 200, kRecord);
    server.Set(kPlacements, 200, kPlacementReply);
    server.Set(kMediation, 200, kKeyReply);
  }

  // Authored values that every server override differs from.
  void Author(int32_t projectId = 12, bool logs = true) {
    TSYSettings& s = TSYSettings::Instance();
    s.ProjectID = projectId;
    s.UserSignature = kSignature;
    s.Platform = Platforms::Google;
    // The record moves these switches in both directions: advertisements and test ads go from
    // false to true, cross-promotion from true to false. A sync that only ever turned switches on
    // would be noticed.
    s.EnableAdvertisements = false;
    s.EnableTestAds = false;
    s.EnableCrossPromo = true;
    s.EnableLogs = logs;
    s.CampaignType = CampaignType::UniversalCampaign;
    s.ReceiveUniversalAds = CampaignType::UniversalCampaign;
    s.AdPlacement = kAuthoredTable;
    PLSettings& pl = PLSettings::Instance();
    pl.MEDKEY_Google = "authored-google-key";
    pl.MEDKEY_Apple = "authored-apple-key";
    // A failed assertion in this helper returns from the helper only; the calling test is marked
    // as failed but carries on.
    ASSERT_TRUE(Endpoints::SetStudioServer(server.url()));
    // The consent check the facade starts gets a 404 here and carries on as "region unknown".
    ASSERT_TRUE(Endpoints::SetRegionServer(server.url()));
  }

  void MakeFacade() {
    engine::SceneObject::Create("Pallora")->AddComponent<Pallora>();
    ASSERT_TRUE(Pallora::Instance);
  }
  // The facade counts as started once _Privacy is set. A facade that merely exists, as after
  // MakeFacade, gives false.
  static bool FacadeStarted() { return Pallora::Instance && Pallora::Instance->_Privacy; }

  // Places the initializer on a fresh root object; it starts in the next frame.
  engine::Ref<TSY_Initializer> MakeInitializer() {
    return engine::SceneObject::Create("StartupSync")->AddComponent<TSY_Initializer>();
  }

  // Runs a whole sync; true when the initializer ended (and removed itself) in time.
  bool RunSync() {
    auto sync = MakeInitializer();
    // The reference turns false when the component is destroyed, which is the only completion
    // signal used. It says that the sync ended, not that it succeeded, so the failure tests rely
    // on it too.
    return StepUntil([&] { return !sync; });
  }

  ScriptedServer server;
};

TEST_F(InitializerTest, SyncsAllThreeInOrderAndAppliesTheOverrides) {
  Author();
  MakeFacade();
  engine::LogCapture log;
  ASSERT_TRUE(RunSync());

  // Taken after the run has ended, so the list is complete. The record request has to be first;
  // the other two may reach the server in either order.
  const auto seen = SyncRequests(server);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, kProject);
  // EncodeForm yields "v=" followed by the encoded version, and substr(2) cuts those two
  // characters off: "v=1.2" leaves "1.2". The version is thus compared in its encoded form
  // whatever characters it holds.
  EXPECT_EQ(seen[0].body, std::string("ProjectId=12&Signature=") + kSignature + "&Version=" +
                              engine::WebRequest::EncodeForm({{"v", engine::App::version()}}).substr(2) +
                              "&Platform=Google");
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_TRUE(seen[i].path == kPlacements || seen[i].path == kMediation) << seen[i].path;
    EXPECT_EQ(seen[i].body, std::string("ProjectId=12&Signature=") + kSignature + "&Platform=Google");
  }
  // The loop accepts either path in both positions, so two requests for the same path would pass
  // it; this line demands one of each.
  EXPECT_NE(seen[1].path, seen[2].path);

  const TSYSettings& s = TSYSettings::Instance();
  EXPECT_TRUE(s.EnableTestAds);
  EXPECT_TRUE(s.EnableAdvertisements);
  EXPECT_FALSE(s.EnableCrossPromo);
  EXPECT_TRUE(s.EnableLogs);
  EXPECT_EQ(s.CampaignType, CampaignType::CategoryCampaign);
  EXPECT_EQ(s.ReceiveUniversalAds, CampaignType::BrandCampaign);
  EXPECT_TRUE(SharedUtils::TestAds);  // handed on to the shared data
  EXPECT_EQ(s.AdPlacement, kServerTable);
  EXPECT_EQ(PLSettings::Instance().MEDKEY_Google, "srv-google-key");
  EXPECT_EQ(PLSettings::Instance().MEDKEY_Apple, "srv-apple-key");
  EXPECT_TRUE(FacadeStarted());

  const std::string tail = "12 - Platform: Google";
  const auto& lines = log.lines();
  // Returns the position of the first line with exactly this text, or end() when there is none.
  // Positions in one list can be compared, so the checks below read "logged earlier" as "smaller
  // iterator", once end() has been ruled out.
  auto at = [&](const std::string& text) {
    return std::find_if(lines.begin(), lines.end(), [&](const engine::LogLine& l) { return l.text == text; });
  };
  const auto project = at(Line("Project record fetched from server for Project ID: " + tail));
  const auto placements = at(Line("Project ad placements fetched from server for Project ID: " + tail));
  const auto keys = at(Line("Project mediation keys fetched from server for Project ID: " + tail));
  ASSERT_NE(project, lines.end());
  ASSERT_NE(placements, lines.end());
  ASSERT_NE(keys, lines.end());
  EXPECT_LT(project, placements);
  EXPECT_LT(project, keys);
  // Looks through every captured line, not just the kit's own, as neither the mediation key nor
  // the signature may show up in the log.
  for (const auto& l : lines) {
    EXPECT_EQ(l.text.find("srv-google-key"), std::string::npos) << l.text;
    EXPECT_EQ(l.text.find(kSignature), std::string::npos) << l.text;
  }
}

TEST_F(InitializerTest, AnEmptyRecordWritesEveryDefault) {
  Author();
  MakeFacade();
  // An empty object is a valid record, unlike an array or an error text: missing members are set
  // to their defaults instead of leaving the authored values alone.
  server.Set(kProject, 200, "{}");
  // Author leaves this false, which is also the default, so without the change the check below
  // could not tell a written default from an untouched value.
  TSYSettings::Instance().EnableTestAds = true;
  TSYSettings::Instance().EnableCrossPromo = true;
  ASSERT_TRUE(RunSync());
  const TSYSettings& s = TSYSettings::Instance();
  EXPECT_TRUE(s.EnableAdvertisements);
  EXPECT_FALSE(s.EnableTestAds);
  EXPECT_FALSE(s.EnableCrossPromo);
  EXPECT_FALSE(s.EnableLogs);
  EXPECT_EQ(s.CampaignType, CampaignType::LocalCampaign);
  EXPECT_EQ(s.ReceiveUniversalAds, CampaignType::LocalCampaign);
}

TEST_F(InitializerTest, TheServersLogSwitchTakesOverAfterTheRecordLine) {
  // Logging is off when the record arrives, so its success line is dropped. The record then sets
  // EnableLog to true, and the two later lines appear.
  Author(12, /*logs=*/false);
  MakeFacade();
  engine::LogCapture log;
  ASSERT_TRUE(RunSync());
  EXPECT_FALSE(log.ContainsPart("Project record fetched from server"));
  EXPECT_TRUE(log.Contains(Line("Project ad placements fetched from server for Project ID: 12 - Platform: Google")));
  EXPECT_TRUE(log.Contains(Line("Project mediation keys fetched from server for Project ID: 12 - Platform: Google")));
}

TEST_F(InitializerTest, AUdpBuildSendsUdp) {
  Author();
  MakeFacade();
  // Set after Author, which chooses Google, and before any frame is stepped, so the requests are
  // built with this value.
  TSYSettings::Instance().Platform = Platforms::UDP;
  ASSERT_TRUE(RunSync());
  for (const auto& s : SyncRequests(server)) EXPECT_TRUE(s.body.ends_with("&Platform=UDP")) << s.body;
}

// Every failure row: what is logged, what stays authored, which requests go out, and whether
// the facade is started from here.
TEST_F(InitializerTest, EveryFailureKeepsWhatItShould) {
  struct Reply {
    int status;
    const char* body;
  };
  // One row: the three scripted replies, then everything expected of the run. The four flags at
  // the end say which of the server's values replace the authored ones and whether the facade runs
  // afterwards.
  struct Case {
    const char* name;
    int32_t projectId;
    Reply project, placements, keys;
    std::vector<std::string> logged;  // every kit line, prefix included
    size_t requests;                  // requests sent in all
    bool recordApplied, tableApplied, keysApplied, facadeStarted;
  };
  const Reply ok{200, kRecord}, okTable{200, kPlacementReply}, okKeys{200, kKeyReply};
  const std::string tail = "12 - Platform: Google";
  const std::string recordOk = Line("Project record fetched from server for Project ID: " + tail);
  const std::string tableOk = Line("Project ad placements fetched from server for Project ID: " + tail);
  const std::string keysOk = Line("Project mediation keys fetched from server for Project ID: " + tail);
  const std::string recordRejected = Line("Project record not synced to server for Project ID: " + tail);
  // A rejected record ends the sync after one request, and id -1 ends it before any. A bad
  // placement reply costs only the table: keys are still applied and the facade starts. For keys
  // the kind of failure matters: an HTTP error or unreadable text leaves the facade unstarted,
  // while an error word or an empty reply still starts it. The word "failed" rejects a record but
  // not the other two replies. One bad placement row discards the whole table, even when the row
  // before it is good.
  const std::vector<Case> cases = {
      {"project id -1", -1, ok, okTable, okKeys, {Line("Project Id hasn't been assigned. Please sync this project !")},
       0, false, false, false, false},
      {"project record HTTP error", 12, {500, "oops"}, okTable, okKeys, {Line("HTTP error 500")}, 1, false, false,
       false, false},
      {"project record error word", 12, {200, "Sorry, unknown project"}, okTable, okKeys, {recordRejected}, 1, false,
       false, false, false},
      {"project record saying failed", 12, {200, R"({"ShowAds":true,"Note":"sync Failed"})"}, okTable, okKeys,
       {recordRejected}, 1, false, false, false, false},
      {"project record not an object", 12, {200, R"([{"ShowAds":true}])"}, okTable, okKeys, {}, 1, false, false,
       false, false},
      {"project record with a mistyped member", 12, {200, R"({"ShowAds":"yes"})"}, okTable, okKeys, {}, 1, false,
       false, false, false},
      {"placement HTTP error", 12, ok, {404, "gone"}, okKeys, {recordOk, Line("HTTP error 404"), keysOk}, 3, true,
       false, true, true},
      {"placement error word", 12, ok, {200, "Invalid signature"}, okKeys,
       {recordOk, Line("Project ad placements were not synced to server for Project ID: " + tail), keysOk}, 3, true,
       false, true, true},
      {"placement reply whose only error word is failed", 12, ok,
       {200, R"({"Data":[{"Placement":"LevelComplete","PlacementType":"Both","Use":1},{"Placement":"PauseScreen","PlacementType":"CrossPromo","Use":0}],"Note":"failed"})"},
       okKeys, {recordOk, tableOk, keysOk}, 3, true, true, true, true},
      {"empty placement reply", 12, ok, {200, ""}, okKeys, {recordOk, keysOk}, 3, true, false, true, true},
      {"placement reply not JSON", 12, ok, {200, "<html>"}, okKeys, {recordOk, keysOk}, 3, true, false, true, true},
      {"placement name in the wrong case", 12, ok,
       {200, R"({"Data":[{"Placement":"LevelComplete","PlacementType":"Both","Use":1},{"Placement":"pauseScreen","PlacementType":"Network","Use":1}]})"},
       okKeys, {recordOk, keysOk}, 3, true, false, true, true},
      {"unknown placement type", 12, ok,
       {200, R"({"Data":[{"Placement":"MainMenu","PlacementType":"Video","Use":1}]})"}, okKeys, {recordOk, keysOk}, 3,
       true, false, true, true},
      {"key HTTP error", 12, ok, okTable, {503, "busy"}, {recordOk, tableOk, Line("HTTP error 503")}, 3, true, true,
       false, false},
      {"key error word", 12, ok, okTable, {200, "Signature mismatch"},
       {recordOk, tableOk, Line("Failed to fetch project mediation keys from server for Project ID" + tail)}, 3, true,
       true, false, true},
      {"key reply whose only error word is failed", 12, ok, okTable,
       {200, R"({"Data":[{"MediationKey":"srv-google-key","Platform":"Google"},{"MediationKey":"srv-apple-key","Platform":"Apple"}],"Note":"failed"})"},
       {recordOk, tableOk, keysOk}, 3, true, true, true, true},
      {"empty key reply", 12, ok, okTable, {200, ""},
       {recordOk, tableOk, Line("Project mediation keys are not present on server for Project ID: " + tail)}, 3, true,
       true, false, true},
      {"key reply not JSON", 12, ok, okTable, {200, "keys: none"}, {recordOk, tableOk}, 3, true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one test and therefore one fixture, so what the previous row changed must be
    // reset here. The new server likewise starts with an empty request list, which keeps the
    // request count per row.
    ResetAll();
    ScriptedServer fresh;
    fresh.Set(kProject, c.project.status, c.project.body);
    fresh.Set(kPlacements, c.placements.status, c.placements.body);
    fresh.Set(kMediation, c.keys.status, c.keys.body);
    Author(c.projectId);
    // Has to follow Author, which has just pointed both services at the fixture's own server.
    ASSERT_TRUE(Endpoints::SetStudioServer(fresh.url()));
    ASSERT_TRUE(Endpoints::SetRegionServer(fresh.url()));
    engine::Ref<Pallora> facade = engine::SceneObject::Create("Pallora")->AddComponent<Pallora>();
    // Created last, so that lines from the set-up stay out of the exact comparison below.
    engine::LogCapture log;

    // Failing rows must end the initializer as well; one that hung would stop the test here.
    ASSERT_TRUE(RunSync());
    EXPECT_EQ(SyncRequests(fresh).size(), c.requests);
    // Exactly the expected kit lines, each once; the two concurrent routines may log in either order.
    std::vector<std::string> kit;
    for (const auto& l : log.lines())
      if (l.text.starts_with("Tessary: ")) kit.push_back(l.text);
    std::vector<std::string> expected = c.logged;
    // Sorting both lists removes the order but keeps duplicates, so a line logged twice still
    // fails the comparison.
    std::sort(kit.begin(), kit.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kit, expected);

    const TSYSettings& s = TSYSettings::Instance();
    // The authored value is false and the record's is true, so the flag itself is the expected
    // value. The same holds for the next check.
    EXPECT_EQ(s.EnableAdvertisements, c.recordApplied);
    EXPECT_EQ(s.EnableTestAds, c.recordApplied);
    EXPECT_EQ(s.CampaignType, c.recordApplied ? CampaignType::CategoryCampaign : CampaignType::UniversalCampaign);
    EXPECT_EQ(s.AdPlacement, c.tableApplied ? kServerTable : kAuthoredTable);
    EXPECT_EQ(PLSettings::Instance().MEDKEY_Google, c.keysApplied ? "srv-google-key" : "authored-google-key");
    EXPECT_EQ(FacadeStarted(), c.facadeStarted);
    // Ends this row's facade while the server it was pointed at still exists, and only after its
    // started state has been read.
    engine::DestroyImmediate(facade.get());
  }
}

TEST_F(InitializerTest, PlacementAndKeyRequestsAreInFlightTogether) {
  Author();
  MakeFacade();
  // Each of the two handlers answers only once the other request has arrived too (or after a
  // few seconds, which fails the test): one request at a time could never satisfy both.
  std::mutex m;
  std::condition_variable cv;
  // Guarded by m, as the handlers run outside the test's own thread.
  int arrived = 0;
  std::atomic<int> sawBoth{0};  // handlers that saw the other request arrive while they waited
  server.OnRequest([&](const std::string& path) {
    // The record is fetched alone before the other two. If it were counted, arrived would reach 2
    // with just one of them present.
    if (path == kProject) return;
    std::unique_lock lock(m);
    ++arrived;
    cv.notify_all();
    // Together: the first handler waits at 1, the second raises it to 2, both waits succeed and
    // sawBoth ends at 2. One at a time: the first gives up after three seconds, the second finds 2
    // at once, and sawBoth ends at 1.
    if (cv.wait_for(lock, std::chrono::seconds(3), [&] { return arrived == 2; })) ++sawBoth;
  });
  ASSERT_TRUE(RunSync());
  EXPECT_EQ(sawBoth, 2);
  EXPECT_EQ(TSYSettings::Instance().AdPlacement, kServerTable);
  EXPECT_EQ(PLSettings::Instance().MEDKEY_Google, "srv-google-key");
}

TEST_F(InitializerTest, AServerThatNeverAnswersTimesOutIntoTheFailurePath) {
  // Short limits keep the test quick. The record is answered at once and stays within them; just
  // the two held replies run out of time.
  engine::WebRequest::settings().connectTimeoutMs = 300;
  engine::WebRequest::settings().totalTimeoutMs = 300;
  Author();
  MakeFacade();
  server.Set(kPlacements, 200, kPlacementReply, /*hold=*/true);
  server.Set(kMediation, 200, kKeyReply, /*hold=*/true);
  engine::LogCapture log;
  ASSERT_TRUE(RunSync());
  EXPECT_EQ(TSYSettings::Instance().AdPlacement, kAuthoredTable);
  EXPECT_EQ(PLSettings::Instance().MEDKEY_Google, "authored-google-key");
  EXPECT_FALSE(FacadeStarted());
  size_t timeouts = 0;
  for (const auto& l : log.lines())
    if (l.text.starts_with("Tessary: ") && l.text.find("timed out") != std::string::npos) ++timeouts;
  // One line for each held request, which shows that both timed out on their own and the first did
  // not cancel the second.
  EXPECT_EQ(timeouts, 2u);
}

TEST_F(InitializerTest, RepliesOutliveASceneChange) {
  Author();
  MakeFacade();
  server.Set(kPlacements, 200, kPlacementReply, /*hold=*/true);
  engine::SceneLoader::Register("SyncTestNext", [] { engine::SceneObject::Create("NextSceneRoot"); });
  auto sync = MakeInitializer();
  // All three requests must have arrived before the scene changes; otherwise the placement reply
  // would not be pending across the change, which is the case under test.
  ASSERT_TRUE(StepUntil([&] { return SyncRequests(server).size() == 3; }));
  engine::SceneLoader::Load("SyncTestNext");
  rt.Step(1.0 / 60);
  // Proves that the change has really happened, so that the survival check after it means
  // something.
  ASSERT_TRUE(engine::SceneObject::Find("NextSceneRoot"));
  ASSERT_TRUE(sync) << "the scene change took the initializer with it";
  server.Release();
  ASSERT_TRUE(StepUntil([&] { return !sync; }));
  EXPECT_EQ(TSYSettings::Instance().AdPlacement, kServerTable);
  EXPECT_FALSE(engine::SceneObject::Find("StartupSync")) << "the initializer's object is left behind";
}

TEST_F(InitializerTest, ARoutineEndsWithItsObjectAndDropsTheReply) {
  Author();
  MakeFacade();
  server.Set(kPlacements, 200, kPlacementReply, /*hold=*/true);
  server.Set(kMediation, 200, kKeyReply, /*hold=*/true);
  auto sync = MakeInitializer();
  ASSERT_TRUE(StepUntil([&] { return SyncRequests(server).size() == 3; }));
  // Destroys the object while both replies are held. Releasing them only afterwards ensures that
  // they arrive when no routine is left to take them.
  engine::DestroyImmediate(&sync->gameObject());
  server.Release();
  // With the initializer gone there is no completion to wait for, so a fixed stretch of frames
  // gives a late reply the chance to be applied wrongly.
  StepFor(std::chrono::milliseconds(200));
  EXPECT_EQ(TSYSettings::Instance().AdPlacement, kAuthoredTable);
  EXPECT_EQ(PLSettings::Instance().MEDKEY_Google, "authored-google-key");
  EXPECT_FALSE(FacadeStarted());
}

TEST_F(InitializerTest, AnObjectCarryingMoreThanTheInitializerStays) {
  Author();
  MakeFacade();
  auto* holder = engine::SceneObject::Create("Bootstrap");
  engine::Ref<TSY_Initializer> sync = holder->AddComponent<TSY_Initializer>();
  // The child is what makes this object more than a holder for the initializer. Only the component
  // may go at the end, whereas the bare StartupSync object of the other tests is removed with it.
  engine::Ref<engine::SceneObject> kept = engine::SceneObject::Create("Child", holder);
  ASSERT_TRUE(StepUntil([&] { return !sync; }));
  EXPECT_TRUE(kept);
  EXPECT_TRUE(engine::SceneObject::Find("Bootstrap"));
}

}  // namespace
