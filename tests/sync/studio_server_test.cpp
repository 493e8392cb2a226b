// The local studio server: the demo catalog's replies in the shapes the game reads, the checks
// it makes, the region service, the creative files and the paths it refuses, and its log.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/endpoints.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "engine/scene_object.hpp"
#include "monetization/pallora.hpp"
#include "studio-server/studio_server.hpp"
#include "sync/json_helper.hpp"
#include "sync/tsy_initializer.hpp"
#include "sync_fixture.hpp"

using nlohmann::json;
using VelmarInteractive::Shared::PlacementNames;
using VelmarInteractive::Shared::PlacementTypes;
using VelmarInteractive::Shared::Platforms;

namespace {

// The path is built from the source folder, so the tests do not depend on the working directory.
// Tests that need unusual contents build a scratch catalog instead of changing this one.
const std::string kCatalog = std::string(PASSCHAIN_SOURCE_DIR) + "/assets/studio-catalog";
// The demo projects accept this signature. It is also the text searched for in the log, where it
// must not turn up.
constexpr const char* kSignature = "passchain-local-dev-signature-0000000000";

// Each test talks over real loopback HTTP to a server whose threads report through desc.log into
// log_, so log_ is touched only under logMutex_. A test that needs another catalog or region
// answer resets server_, changes catalog_ or eea_ and calls SetUp again.
class StudioServerTest : public SyncTest {
 protected:
  // catalog_ and eea_ are read at the moment of the call, which is what lets a test change them
  // and call this a second time. log_ is not cleared, so lines from the earlier server stay in
  // front.
  void SetUp() override {
    SyncTest::SetUp();
    studio::StudioServerDesc desc;
    desc.catalogDir = catalog_;
    desc.eea = eea_;
    desc.log = [this](const std::string& l) {
      std::lock_guard lock(logMutex_);
      log_.push_back(l);
    };
    // Each connection ends after its reply, so no idle client connection is left over when the
    // server is torn down.
    desc.keepAlive = false;
    server_ = std::make_unique<studio::StudioServer>(desc);
    std::string error;
    // Port 0 asks the system for a free port, for the game endpoints and the region service alike;
    // the ports really taken are read back through port() and regionPort().
    ASSERT_TRUE(server_->Start(0, 0, &error)) << error;
  }
  void TearDown() override {
    // The server has to go here and not in the destructor: log_ and logMutex_ are declared after
    // server_ and so are destroyed before it, while its threads could still call the log callback.
    server_.reset();
    SyncTest::TearDown();
  }

  // The result is empty when no reply arrived, so callers check it before they read the status or
  // body.
  httplib::Result Post(const std::string& path, const httplib::Params& form) {
    httplib::Client client("127.0.0.1", server_->port());
    return client.Post(path.c_str(), form);
  }
  httplib::Result Get(const std::string& path, bool region = false) {
    httplib::Client client("127.0.0.1", region ? server_->regionPort() : server_->port());
    client.set_url_encode(false);  // the paths go out exactly as written
    return client.Get(path.c_str());
  }
  // Returns a copy, so a caller can walk the lines without holding the lock while the server goes
  // on appending.
  std::vector<std::string> log() {
    std::lock_guard lock(logMutex_);
    return log_;
  }
  // The server writes its request line from its own thread, possibly after the reply has
  // reached the client: wait (at most 2 s of wall time) until it holds more than `count` lines.
  std::vector<std::string> logAfter(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    auto lines = log();
    // With 5 lines noted before a request, the wait ends at the sixth. On a timeout the lines so
    // far are returned, and the caller's expectation has to notice.
    while (lines.size() <= count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      lines = log();
    }
    return lines;
  }

  // Waits (at most 2 s) for a log line holding part; the line, or empty.
  std::string logLine(const std::string& part) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
      // The log is searched before the deadline is looked at, so a line that is already there is
      // returned at once. Each pass starts at the front, so the earliest match wins.
      for (const auto& l : log())
        if (l.find(part) != std::string::npos) return l;
      if (std::chrono::steady_clock::now() >= deadline) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::string catalog_ = kCatalog;
  bool eea_ = false;
  std::unique_ptr<studio::StudioServer> server_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

const httplib::Params kSyncForm = {
    {"ProjectId", "1042"}, {"Signature", kSignature}, {"Version", "0.1.0"}, {"Platform", "Google"}};

TEST_F(StudioServerTest, TheGameSyncsAgainstTheDemoCatalog) {
  TSYSettings& s = TSYSettings::Instance();
  s.ProjectID = 1042;
  s.UserSignature = kSignature;
  s.Platform = Platforms::Apple;
  // Both addresses are set before the components exist, so that the requests of the sync go to the
  // local server from the start.
  ASSERT_TRUE(Endpoints::SetStudioServer(server_->studioUrl()));
  ASSERT_TRUE(Endpoints::SetRegionServer(server_->regionUrl()));
  engine::SceneObject::Create("Pallora")->AddComponent<Pallora>();
  engine::Ref<TSY_Initializer> sync = engine::SceneObject::Create("StartupSync")->AddComponent<TSY_Initializer>();
  // The sync is over when its component is gone, which shows as the Ref turning empty.
  ASSERT_TRUE(StepUntil([&] { return !sync; }));

  EXPECT_TRUE(s.EnableAdvertisements);
  EXPECT_TRUE(s.EnableCrossPromo);
  ASSERT_EQ(s.AdPlacement.size(), 7u);
  // The Apple channel has its own table in the catalog.
  EXPECT_EQ(s.AdPlacement[0], (VelmarInteractive::Tessary::AdPlacements{true, PlacementNames::MainMenu, PlacementTypes::Network}));
  EXPECT_EQ(PLSettings::Instance().MEDKEY_Apple, "local-demo-apple-mediation-key");
  // The server runs with eea_ false, so the region service answers false, and _Privacy is expected
  // to be true.
  EXPECT_TRUE(Pallora::Instance->_Privacy);
  for (const auto& line : log()) EXPECT_EQ(line.find(kSignature), std::string::npos) << line;
}

TEST_F(StudioServerTest, SyncRepliesAndTheirErrors) {
  struct Case {
    const char* name;
    const char* path;
    httplib::Params form;
    int status;
    std::function<void(const std::string&)> check;
  };
  // The form is taken by value, so kSyncForm itself stays whole. Params is a multimap: without the
  // erase, emplace would add a second value under the same key instead of replacing the first.
  auto with = [](httplib::Params form, const std::string& key, const std::string& value) {
    form.erase(key);
    form.emplace(key, value);
    return form;
  };
  // Refusals arrive with status 200, so the error has to be recognised from the body, by the same
  // check the shared utilities offer the game.
  auto errorWord = [](const std::string& body) {
    EXPECT_TRUE(VelmarInteractive::Shared::SharedUtils::HasError_TSY(body, true)) << body;
  };
  // Only a missing field changes the status, to 400. Platform names are matched by exact case, so
  // "google" is refused, and an id of "../1042" is refused although it ends in a known project
  // number.
  const std::vector<Case> cases = {
      {"project record", "/tsy/fetchproject.php", kSyncForm, 200,
       [](const std::string& body) {
         auto record = TSY_Initializer::TSYVariables::FromJson(body);
         ASSERT_TRUE(record) << body;
         EXPECT_TRUE(record->ShowCrossPromo);
       }},
      {"placements", "/tsy/fetchadplacements.php", kSyncForm, 200,
       [](const std::string& body) {
         auto rows = JsonHelper::FromJson<VelmarInteractive::Tessary::AdPlacementsServer>(body);
         ASSERT_TRUE(rows) << body;
         EXPECT_EQ(rows->size(), 7u);
       }},
      {"mediation keys", "/pl/fetchMediationData.php", kSyncForm, 200,
       [](const std::string& body) {
         auto keys = JsonHelper::FromJson<VelmarInteractive::Shared::MediationData>(body);
         ASSERT_TRUE(keys) << body;
         EXPECT_EQ(keys->size(), 3u);
       }},
      {"wrong signature", "/tsy/fetchproject.php", with(kSyncForm, "Signature", "guess"), 200, errorWord},
      {"unknown project", "/tsy/fetchadplacements.php", with(kSyncForm, "ProjectId", "999"), 200, errorWord},
      {"promoted-only project", "/tsy/fetchadplacements.php", with(kSyncForm, "ProjectId", "1043"), 200, errorWord},
      {"project id that is no number", "/pl/fetchMediationData.php", with(kSyncForm, "ProjectId", "../1042"), 200,
       errorWord},
      {"unknown platform", "/tsy/fetchproject.php", with(kSyncForm, "Platform", "google"), 200, errorWord},
      {"missing field", "/tsy/fetchproject.php", {{"ProjectId", "1042"}}, 400, [](const std::string&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = Post(c.path, c.form);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    // A fatal check inside the lambda leaves only the lambda, so the remaining cases still run.
    c.check(res->body);
  }
}

TEST_F(StudioServerTest, CrossPromotionRepliesAndCreatives) {
  auto projects = Post("/velmarads/scripts/fetchcpproject.php", {{"ProjectId", "1042"},
                                                                  {"Signature", kSignature},
                                                                  {"Platform", "Google"},
                                                                  {"Brand", "Vorlane"},
                                                                  {"Category", "Sports"}});
  ASSERT_TRUE(projects);
  const std::string body = projects->body;
  // The reply is two JSON documents with a line break between them: the ids before it, the texts
  // after it. Each half is parsed on its own.
  const auto split = body.find('\n');
  ASSERT_NE(split, std::string::npos) << body;
  const json ids = json::parse(body.substr(0, split));
  const json texts = json::parse(body.substr(split + 1));
  EXPECT_EQ(ids, json::parse(R"({"Data":[{"Id":1043},{"Id":1044},{"Id":1045}]})"));
  ASSERT_TRUE(texts["Data"].is_array());
  EXPECT_EQ(texts["Data"][0]["Project"], 1043);

  // The wanted projects are sent as ProjectId1, ProjectId2 and so on, and Count says how many
  // there are.
  auto creatives = Post("/velmarads/scripts/fetchcpadurl.php", {{"ProjectId1", "1043"},
                                                                 {"ProjectId2", "1045"},
                                                                 {"Signature", kSignature},
                                                                 {"Platform", "Apple"},
                                                                 {"Count", "2"}});
  ASSERT_TRUE(creatives);
  const json list = json::parse(creatives->body)["Data"];
  ASSERT_EQ(list.size(), 6u);  // icon, interstitial and video of each
  EXPECT_EQ(list[0]["Name"], "Keeper Hero");
  EXPECT_EQ(list[0]["Project"], 1043);
  EXPECT_EQ(list[0]["AdType"], 1);
  // With three creatives for each project, indices 0 to 2 belong to 1043 and index 3 is the first
  // of 1045.
  EXPECT_EQ(list[3]["Project"], 1045);
  EXPECT_EQ(list[0]["DownloadLink"], "https://apps.apple.com/us/app/id1600000043");

  for (const auto& c : list) {
    // FileLink is relative to the ads folder. Fetching every listed file checks that the list and
    // the files on disk agree.
    auto file = Get("/velmarads/ads/" + c["FileLink"].get<std::string>());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200) << c["FileLink"];
    // An MP4 file starts with a four-byte box size followed by the box type, so "ftyp" sits at
    // offset 4. A PNG starts with one non-text byte and then the letters PNG.
    if (c["AdType"] == 4)
      EXPECT_EQ(file->body.substr(4, 4), "ftyp");  // an MP4 file
    else
      EXPECT_EQ(file->body.substr(1, 3), "PNG");
  }
}

TEST_F(StudioServerTest, ServesNoFileOutsideTheCatalog) {
  // A scratch catalog with a link that leads out of it.
  ScratchDir dir("studio-catalog");
  ScratchDir outside("studio-outside");
  std::filesystem::create_directories(dir.path() + "/projects");
  std::filesystem::create_directories(dir.path() + "/ads/7");
  std::ofstream(dir.path() + "/ads/7/icon.png") << "icon";
  // A real project file stands next to the ads folder, so a path that climbs out of ads would have
  // something to find.
  std::ofstream(dir.path() + "/projects/7.json") << R"({"Signature":"s"})";
  std::ofstream(outside.path() + "/secret.txt") << "secret";
  // The link has an ordinary picture name inside the catalog; only its target lies outside.
  std::filesystem::create_symlink(outside.path() + "/secret.txt", dir.path() + "/ads/7/link.png");
  server_.reset();
  catalog_ = dir.path();
  SetUp();

  // The plain file must be served first, or the 404 replies below could come from a catalog that
  // does not work at all.
  EXPECT_EQ(Get("/velmarads/ads/7/icon.png")->body, "icon");
  // The paths climb with plain and encoded dots, start again at the root with a doubled or encoded
  // slash, follow the link, name a folder, name a missing file and use backslashes. Get sends them
  // without re-encoding, so the server sees these exact forms.
  for (const char* path : {"/velmarads/ads/../projects/7.json", "/velmarads/ads/%2e%2e/projects/7.json",
                           "/velmarads/ads/7/%2e%2e/%2e%2e/projects/7.json", "/velmarads/ads//etc/passwd",
                           "/velmarads/ads/%2Fetc%2Fpasswd", "/velmarads/ads/7/link.png", "/velmarads/ads/7",
                           "/velmarads/ads/7/missing.png", "/velmarads/ads/7\\..\\..\\projects\\7.json"}) {
    auto res = Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body.find("secret"), std::string::npos) << path;
    EXPECT_EQ(res->body.find("Signature"), std::string::npos) << path;
  }
}

TEST_F(StudioServerTest, RegionServiceAnswersAsConfiguredAndLogsNoFormValues) {
  auto region = Get("/getconfig/pubvendors", true);
  ASSERT_TRUE(region);
  EXPECT_EQ(json::parse(region->body), json::parse(R"({"is_request_in_eea_or_unknown":false})"));
  // The region port answers only for its own service, so a game endpoint is unknown there.
  EXPECT_EQ(Get("/tsy/fetchproject.php", true)->status, 404);

  server_.reset();
  eea_ = true;
  SetUp();
  EXPECT_EQ(json::parse(Get("/getconfig/pubvendors", true)->body)["is_request_in_eea_or_unknown"], true);

  Post("/tsy/fetchproject.php", kSyncForm);
  // Waiting for this line also makes sure that the log copied next already holds the request whose
  // form carried the signature.
  EXPECT_NE(logLine("POST /tsy/fetchproject.php -> 200"), "");
  auto lines = log();
  for (const auto& line : lines) EXPECT_EQ(line.find(kSignature), std::string::npos) << line;
  // A path cannot forge a second log line.
  const size_t beforeForged = lines.size();
  // %0A decodes to a line break, which would start a new log line if it were written out as it is.
  Get("/velmarads/ads/x%0Astudio-server: forged");
  lines = logAfter(beforeForged);
  EXPECT_EQ(lines.back().find('\n'), std::string::npos) << lines.back();
}

TEST_F(StudioServerTest, AProjectFileThatLinksOutOfTheCatalogIsNotThere) {
  ScratchDir dir("studio-catalog");
  ScratchDir outside("studio-outside");
  std::filesystem::create_directories(dir.path() + "/projects");
  // The outside file is a complete project with a matching signature, so a refusal can only come
  // from where the link leads.
  std::ofstream(outside.path() + "/7.json")
      << R"({"Signature": "outside-signature", "Platforms": ["Google"], "Project": {"ProjectName": "Stolen"}})";
  std::filesystem::create_symlink(outside.path() + "/7.json", dir.path() + "/projects/7.json");
  server_.reset();
  catalog_ = dir.path();
  SetUp();

  auto project = Post("/tsy/fetchproject.php", {{"ProjectId", "7"}, {"Signature", "outside-signature"},
                                                {"Version", "1"}, {"Platform", "Google"}});
  ASSERT_TRUE(project);
  EXPECT_EQ(project->body, "Sorry, project 7 is not on this server");
  // No project id is sent, so the signature is compared with those the catalog holds, and the
  // linked file's must not count among them.
  auto creatives = Post("/velmarads/scripts/fetchcpadurl.php",
                        {{"Signature", "outside-signature"}, {"Platform", "Google"}, {"Count", "0"}});
  ASSERT_TRUE(creatives);
  EXPECT_EQ(creatives->body, "Signature mismatch") << "a linked file's signature is not the catalog's";
}

TEST_F(StudioServerTest, AFormOverTheLimitIsRefusedSayingWhy) {
  httplib::Params form = kSyncForm;
  // The padding alone is as long as the limit, so together with the other fields the body is
  // certain to exceed it.
  form.emplace("Padding", std::string(studio::kMaxFormBytes, 'x'));
  auto res = Post("/tsy/fetchproject.php", form);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(res->body, "Form too large: the studio server takes forms of at most 8192 bytes");
  EXPECT_EQ(Get("/nowhere")->body, "No such endpoint on the studio server");
}

namespace {

// A raw loopback connection to port, or -1.
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On success the descriptor passes to the caller, who has to close it; on failure it is closed
  // here, if it was opened at all.
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// Opens count connections that each send the start of a request and no more, as a slow client
// does; stops at the first connection refused. The sockets are the caller's to close.
std::vector<int> StartSlowRequests(int port, int count) {
  std::vector<int> slow;
  for (int i = 0; i < count; ++i) {
    const int fd = Connect(port);
    if (fd < 0) break;
    const std::string start = "POST /tsy/fetchproject.php HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  return slow;
}

}  // namespace

TEST_F(StudioServerTest, TheRequestMethodIsLoggedPrintable) {
  const int fd = Connect(server_->port());
  ASSERT_GE(fd, 0);
  // The method contains an escape byte and a carriage return, so the request is written to a raw
  // socket byte for byte.
  const std::string request = "GE\x1b[2J\rT /tsy/fetchproject.php HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  char reply[512];
  const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
  ::close(fd);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(reply, size_t(n)).rfind("HTTP/1.1 400", 0), 0u);
  const std::string line = logLine("-> 400");
  ASSERT_NE(line, "");
  // The cast matters where char is signed: a byte above 0x7F would otherwise be negative and fail
  // the comparison.
  for (char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
}

// Clients that open connections and trickle their request a byte at a time (never finishing
// it) may hold a worker only until the request deadline: everyone else is still served.
TEST_F(StudioServerTest, SlowClientsCannotLockTheOthersOut) {
  server_.reset();
  studio::StudioServerDesc desc;
  desc.catalogDir = catalog_;
  desc.log = [this](const std::string& l) {
    std::lock_guard lock(logMutex_);
    log_.push_back(l);
  };
  desc.workers = 16;
  desc.requestSeconds = 1;
  server_ = std::make_unique<studio::StudioServer>(desc);
  std::string error;
  ASSERT_TRUE(server_->Start(0, 0, &error)) << error;

  constexpr int kSlow = 48;  // a few dozen: more than the workers
  const std::vector<int> slow = StartSlowRequests(server_->port(), kSlow);
  ASSERT_EQ(slow.size(), size_t(kSlow));
  std::atomic<bool> stop{false};
  std::atomic<int> closedByServer{0};
  std::thread trickle([&] {
    std::vector<bool> open(slow.size(), true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    while (!stop && std::chrono::steady_clock::now() < until) {
      for (size_t i = 0; i < slow.size(); ++i) {
        if (!open[i]) continue;
        char peek;
        const ssize_t got = ::recv(slow[i], &peek, 1, MSG_DONTWAIT);
        if (got == 0 || ::send(slow[i], "a", 1, MSG_NOSIGNAL) < 0) {
          open[i] = false;
          ++closedByServer;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  httplib::Client client("127.0.0.1", server_->port());
  client.set_connection_timeout(10);
  client.set_read_timeout(10);
  auto res = client.Post("/tsy/fetchproject.php", kSyncForm);
  const bool served = res && res->status == 200;
  for (int i = 0; i < 60 && closedByServer < kSlow; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stop = true;
  trickle.join();
  for (int fd : slow) ::close(fd);
  EXPECT_TRUE(served) << "an ordinary request got through";
  EXPECT_EQ(closedByServer, kSlow) << "every slow connection was closed by its deadline";
  EXPECT_NE(logLine("closed: a request or reply took longer than 1 s"), "");
}

// A creative whose name is swapped between a file inside the catalog and a link out of it, as
// fast as the server reads it: what is served is what was checked, never the outside file.
TEST_F(StudioServerTest, ALinkSwappedInWhileAFileIsServedIsNotFollowed) {
  ScratchDir dir("studio-catalog");
  ScratchDir outside("studio-outside");
  std::filesystem::create_directories(dir.path() + "/projects");
  std::filesystem::create_directories(dir.path() + "/ads/7");
  std::ofstream(outside.path() + "/secret.txt") << "secret";
  const std::string shot = dir.path() + "/ads/7/shot.png", spare = dir.path() + "/ads/7/spare";
  std::ofstream(shot) << "good";
  std::filesystem::create_symlink(outside.path() + "/secret.txt", spare);
  server_.reset();
  catalog_ = dir.path();
  SetUp();

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // Where the file system cannot exchange two names, a link and a file take turns at the name.
    const std::string next = dir.path() + "/ads/7/next";
    for (bool link = true; !stop; link = !link) {
      if (::renameat2(AT_FDCWD, shot.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE) == 0) continue;
      std::error_code ec;
      std::filesystem::remove(next, ec);
      if (link) std::filesystem::create_symlink(outside.path() + "/secret.txt", next, ec);
      else std::ofstream(next) << "good";
      std::filesystem::rename(next, shot, ec);
    }
  });
  httplib::Client client("127.0.0.1", server_->port());
  client.set_keep_alive(true);
  int good = 0, leaked = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (int i = 0; i < 5000 && std::chrono::steady_clock::now() < until; ++i) {
    auto res = client.Get("/velmarads/ads/7/shot.png");
    if (!res) continue;
    if (res->body == "good") ++good;
    if (res->body.find("secret") != std::string::npos) ++leaked;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(leaked, 0) << "requests answered with the file outside the catalog (" << good << " good)";
  EXPECT_GT(good, 0);
}

// A project file nested far deeper than any catalog needs is refused saying so; the server
// stays up for the next request.
TEST_F(StudioServerTest, ADeeplyNestedCatalogFileIsRefusedNotFollowedDown) {
  ScratchDir dir("studio-catalog");
  std::filesystem::create_directories(dir.path() + "/projects");
  constexpr size_t kDepth = 300000;
  std::ofstream(dir.path() + "/projects/7.json")
      << R"({"Signature": "s", "Platforms": ["Google"], "Project": {"ProjectName": "Deep", "Nested": )"
      << std::string(kDepth, '[') << std::string(kDepth, ']') << "}}";
  std::ofstream(dir.path() + "/projects/8.json")
      << R"({"Signature": "t", "Platforms": ["Google"], "Project": {"ProjectName": "Fine"}})";
  server_.reset();
  catalog_ = dir.path();
  SetUp();

  const httplib::Params form = {{"ProjectId", "7"}, {"Signature", "s"}, {"Version", "1"}, {"Platform", "Google"}};
  auto deep = Post("/tsy/fetchproject.php", form);
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->status, 500);
  EXPECT_EQ(deep->body, "Catalog file projects/7.json nests deeper than 64 levels");
  // The signature search passes over it too.
  auto creatives = Post("/velmarads/scripts/fetchcpadurl.php", {{"Signature", "s"}, {"Platform", "Google"}, {"Count", "0"}});
  ASSERT_TRUE(creatives);
  EXPECT_EQ(creatives->body, "Signature mismatch");
  auto fine = Post("/tsy/fetchproject.php", {{"ProjectId", "8"}, {"Signature", "t"}, {"Version", "1"}, {"Platform", "Google"}});
  ASSERT_TRUE(fine);
  EXPECT_EQ(json::parse(fine->body)["ProjectName"], "Fine");
}

namespace {

// Sends raw bytes on a fresh connection and reads until the server closes it (at most 3 s).
std::string RawExchange(int port, const std::string& request) {
  const int fd = Connect(port);
  if (fd < 0) return "no connection";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  timeval tv{3, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string reply;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, size_t(n));
  ::close(fd);
  return reply;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

// A request says where its body ends in one way only; any other is refused as a bad request and
// the connection closed, so bytes after it are never read as a request of their own.
TEST_F(StudioServerTest, ARequestWithAnUnclearLengthIsRefused) {
  const std::string form = "ProjectId=1042&Signature=" + std::string(kSignature) + "&Version=1&Platform=Google";
  const std::string head = "POST /tsy/fetchproject.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n";
  const std::string smuggled = "GET /velmarads/ads/1043/icon.png HTTP/1.1\r\nHost: x\r\n\r\n";
  struct Case {
    const char* name;
    std::string headers;
    const char* why;
  };
  const std::string n = std::to_string(form.size());
  const std::vector<Case> cases = {
      {"two lengths that differ", "Content-Length: " + n + "\r\nContent-Length: 5\r\n", "more than one Content-Length"},
      {"the same length twice", "Content-Length: " + n + "\r\ncontent-length: " + n + "\r\n", "more than one Content-Length"},
      {"chunked and a length", "Transfer-Encoding: chunked\r\nContent-Length: " + n + "\r\n",
       "both Transfer-Encoding and Content-Length"},
      {"a negative length", "Content-Length: -1\r\n", "Content-Length is not a length"},
      {"a signed length", "Content-Length: +" + n + "\r\n", "Content-Length is not a length"},
      {"a list of lengths", "Content-Length: " + n + ", " + n + "\r\n", "Content-Length is not a length"},
      {"an encoding other than chunked", "Transfer-Encoding: gzip, chunked\r\n", "Transfer-Encoding other than chunked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reply = RawExchange(server_->port(), head + c.headers + "\r\n" + form + smuggled);
    EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << reply;
    EXPECT_NE(reply.find(std::string("Bad request: the studio server cannot read it (") + c.why + ")"), std::string::npos)
        << reply;
    EXPECT_EQ(Count(reply, "HTTP/1.1 "), 1u) << "one reply, then the connection closes: " << reply;
  }

  // A chunked form alone is read, and requests sent one after the other on a connection are
  // answered in turn.
  const std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n" + [&] {
    char size[16];
    std::snprintf(size, sizeof size, "%zx", form.size() - 10);
    return std::string(size) + "\r\n" + form.substr(0, form.size() - 10) + "\r\na\r\n" + form.substr(form.size() - 10) +
           "\r\n0\r\n\r\n";
  }();
  server_.reset();
  studio::StudioServerDesc desc;
  desc.catalogDir = catalog_;
  desc.log = [](const std::string&) {};
  server_ = std::make_unique<studio::StudioServer>(desc);  // keeps connections open
  ASSERT_TRUE(server_->Start(0, 0));
  const std::string reply = RawExchange(server_->port(), chunked + smuggled + head + "Content-Length: " + n + "\r\n\r\n" + form);
  EXPECT_EQ(Count(reply, "HTTP/1.1 200"), 3u) << reply;
  EXPECT_EQ(Count(reply, "\"ShowCrossPromo\""), 2u) << reply;
  EXPECT_EQ(Count(reply, "Content-Type: image/png"), 1u) << reply;
}

// A client that sends its request slowly holds no worker while it does: with every worker's
// worth of slow clients (and more) connected, a whole request is answered while they all wait.
TEST_F(StudioServerTest, ARequestIsAnsweredWhileSlowClientsAreStillSending) {
  server_.reset();
  studio::StudioServerDesc desc;
  desc.catalogDir = catalog_;
  desc.log = [](const std::string&) {};
  desc.workers = 8;
  desc.requestSeconds = 30;  // the slow clients are not closed during the test
  server_ = std::make_unique<studio::StudioServer>(desc);
  ASSERT_TRUE(server_->Start(0, 0));

  constexpr int kSlow = 64;
  const std::vector<int> slow = StartSlowRequests(server_->port(), kSlow);
  ASSERT_EQ(slow.size(), size_t(kSlow));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // every slow client is accepted
  httplib::Client client("127.0.0.1", server_->port());
  client.set_read_timeout(20);
  auto res = client.Post("/tsy/fetchproject.php", kSyncForm);
  int stillOpen = 0;
  for (int fd : slow) {
    char peek;
    if (::recv(fd, &peek, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN) ++stillOpen;
    ::close(fd);
  }
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(stillOpen, kSlow) << "the slow clients were still connected when the request was answered";
}

TEST(StudioServerStartTest, RefusesAMissingCatalogAndABusyPort) {
  std::string error;
  studio::StudioServer none({"/nonexistent/catalog", false, [](const std::string&) {}});
  EXPECT_FALSE(none.Start(0, 0, &error));
  EXPECT_NE(error.find("/nonexistent/catalog"), std::string::npos);

  // The first server stays alive to the end of the test, so its port is still taken when the
  // second one asks for it.
  studio::StudioServer first({kCatalog, false, [](const std::string&) {}});
  ASSERT_TRUE(first.Start(0, 0, &error)) << error;
  studio::StudioServer second({kCatalog, false, [](const std::string&) {}});
  EXPECT_FALSE(second.Start(first.port(), 0, &error));
  EXPECT_NE(error.find(std::to_string(first.port())), std::string::npos) << error;
}

}  // namespace
