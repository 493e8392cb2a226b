// The campaign fetch: the two requests and their fields, the ways a reply stops the fetch, the
// eligibility of projects, file links from the server, the clean-up of stale project folders,
// and downloads that fail, break off, stall or are too large. The last test runs the real
// studio server with the demo catalog over two starts.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "crosspromo_fixture.hpp"
#include "studio-server/studio_server.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using VelmarInteractive::Shared::SharedUtils;

// The same constants key the scripted replies and are compared with recorded request paths; the
// test server looks replies up by exact path and answers 404 where none was set.
constexpr const char* kProjectPath = "/velmarads/scripts/fetchcpproject.php";
constexpr const char* kCreativesPath = "/velmarads/scripts/fetchcpadurl.php";

// dump() without an indent yields a single line, which matters because the project reply is split
// by lines.
std::string Wrapped(const json& list) { return json{{"Data", list}}.dump(); }

// In these tests AdType 1 is an icon, 2 an interstitial and 4 a video. FileLink is relative to the
// cache folder and to the server's /velmarads/ads/ path alike.
json Item(int32_t project, int32_t adType, const std::string& link) {
  return {{"Name", "Game " + std::to_string(project)},
          {"Project", project},
          {"AdType", adType},
          {"FileLink", link},
          {"DownloadLink", "https://play.example.com/" + std::to_string(project)}};
}

class CampaignFetchTest : public CrossPromoTest {
 protected:
  // Projects 12 and 15 promoted, with their sentences out of order on line 2.
  void PromoteTwelveAndFifteen() {
    campaign.Post(kProjectPath, 200,
                  R"({"Data":[{"Id":12},{"Id":15}]})"
                  "\n"
                  R"({"Data":[{"Project":15,"PromoMessage":"B one"},{"Project":12,"PromoMessage":"A one"},)"
                  R"({"Project":15,"PromoMessage":"B two"}]})");
  }
  // Serves creatives: the list in the reply and a small file for each link (a picture of its
  // own shade, or the start of an MP4 file).
  void Creatives(const json& list) {
    campaign.Post(kCreativesPath, 200, Wrapped(list));
    for (const auto& c : list) {
      const std::string link = c["FileLink"].get<std::string>();
      campaign.File(link, Body(link, c["AdType"].get<int32_t>()));
    }
  }
  static std::string Body(const std::string& link, int32_t adType) {
    if (adType == 4) return Mp4Start("bytes of " + link);
    return Png(2, 2, uint8_t(std::hash<std::string>{}(link)));
  }
  std::vector<std::string> Gets() {
    std::vector<std::string> out;
    for (const auto& s : campaign.seen())
      if (s.method == "GET") out.push_back(s.path);
    return out;
  }
  std::string Read(const std::string& link) const {
    std::ifstream in(fs::path(rt.dataDir()) / link, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const json kTwoProjects = json::array({Item(12, 1, "12/icon.png"), Item(12, 2, "12/inter.png"),
                                         Item(15, 2, "15/inter.png"), Item(15, 1, "15/icon.png")});
};

TEST_F(CampaignFetchTest, RequestsCarryTheirFieldsInOrderAndTheCampaignIsDownloaded) {
  PromoteTwelveAndFifteen();
  Creatives(kTwoProjects);
  VelmarAds& ads = Ads();
  Fetch(ads);

  const auto seen = campaign.seen();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, kProjectPath);
  EXPECT_EQ(seen[0].body, "ProjectId=1042&Signature=test-signature&Platform=Google&Brand=Vorlane&Category=Sports");
  EXPECT_EQ(seen[1].path, kCreativesPath);
  EXPECT_EQ(seen[1].body, "ProjectId1=12&ProjectId2=15&Signature=test-signature&Platform=Google&Count=2");

  ASSERT_EQ(ads.crossPromoData.size(), 2u);
  EXPECT_EQ(ads.crossPromoData[0].Project, 12);
  EXPECT_EQ(ads.crossPromoData[0].PromoMessage, std::vector<std::string>{"A one"});
  EXPECT_EQ(ads.crossPromoData[1].Project, 15);
  EXPECT_EQ(ads.crossPromoData[1].PromoMessage, (std::vector<std::string>{"B one", "B two"}));

  // Every creative in list order, each stored unchanged under its link.
  EXPECT_TRUE(ads.FetchCompleted);
  EXPECT_EQ(ads.crossPromoURLs.size(), 4u);
  EXPECT_EQ(Gets(), (std::vector<std::string>{"/velmarads/ads/12/icon.png", "/velmarads/ads/12/inter.png",
                                              "/velmarads/ads/15/inter.png", "/velmarads/ads/15/icon.png"}));
  EXPECT_EQ(Read("15/icon.png"), Body("15/icon.png", 1));
  EXPECT_TRUE(facade->IsCrossPromoInitialized());
}

TEST_F(CampaignFetchTest, RepliesThatStopTheFetch) {
  // Cases stopped by the first reply expect one POST, those stopped by the second expect two. The
  // id 4294967296 is 2^32, which would wrap to 0 in 32 bits, so it must be refused rather than
  // narrowed. The creative with Name 1 is valid JSON of the wrong type and must be reported like a
  // malformed list.
  const struct {
    const char* name;
    int projectStatus;
    std::string projectReply;
    std::string creativesReply;
    size_t posts;          // requests sent before the stop
    const char* logLine;   // the one monetization line written, or nullptr for none
  } cases[] = {
      {"server error word", 200, "Sorry, project 1042 is not on this server", "", 1, nullptr},
      {"HTTP error", 500, "boom", "", 1, "Quorrel: HTTP error 500"},
      {"nothing promoted", 200, "No Promo Message Synced", "", 1, nullptr},
      {"one line", 200, R"({"Data":[{"Id":12}]})", "", 1,
       "Quorrel: Crosspromo: the project reply has one line; it needs the promoted projects and their promotional "
       "texts on two lines"},
      {"line 1 not JSON", 200, "{\"Data\":[{\"Id\":12}\n{\"Data\":[]}", "", 1,
       "Quorrel: Crosspromo: line 1 of the project reply is not a Data list of promoted projects"},
      {"line 2 not JSON", 200, "{\"Data\":[{\"Id\":12}]}\n<html>", "", 1,
       "Quorrel: Crosspromo: line 2 of the project reply is not a Data list of promotional texts"},
      {"id out of range", 200, "{\"Data\":[{\"Id\":4294967296}]}\n{\"Data\":[]}", "", 1,
       "Quorrel: Crosspromo: line 1 of the project reply is not a Data list of promoted projects"},
      {"creatives: error word", 200, "{\"Data\":[{\"Id\":12}]}\n{\"Data\":[]}", "Signature mismatch", 2, nullptr},
      {"creatives not JSON", 200, "{\"Data\":[{\"Id\":12}]}\n{\"Data\":[]}", "{\"Data\":[{\"Name\":1}]}", 2,
       "Quorrel: Crosspromo: the creative reply is not a Data list of creatives"},
      {"no creative accepted", 200, "{\"Data\":[{\"Id\":12}]}\n{\"Data\":[]}", "{\"Data\":[]}", 2,
       "Quorrel: No Id Fetch. Check the server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case starts its request counts at zero. It has to become the studio
    // server before the component begins to fetch.
    CampaignServer server;
    ASSERT_TRUE(Endpoints::SetStudioServer(server.base()));
    server.Post(kProjectPath, c.projectStatus, c.projectReply);
    server.Post(kCreativesPath, 200, c.creativesReply);
    // Clearing here leaves only this case's lines for the exact comparison below.
    log.Clear();
    auto* ads = engine::SceneObject::Create("CrossPromo")->AddComponent<VelmarAds>();
    Fetch(*ads);
    EXPECT_FALSE(ads->FetchCompleted);
    EXPECT_EQ(server.Count("POST"), c.posts);
    EXPECT_EQ(server.Count("GET"), 0u);
    const auto lines = QuorrelLines();
    // The streamed lines.front() is evaluated only when the check fails, which means lines is not
    // empty, so the call is valid.
    if (c.logLine)
      EXPECT_EQ(lines, std::vector<std::string>{c.logLine});
    else
      EXPECT_TRUE(lines.empty()) << lines.front();
    // Removes the component while this case's server still exists, and before the next case
    // creates its own.
    engine::DestroyImmediate(&ads->gameObject());
  }
}

TEST_F(CampaignFetchTest, WithoutAProjectIdNothingIsAsked) {
  // Overrides the 1042 set by the fixture, and must happen before the fetch reads it.
  SharedUtils::ProjectID = -1;
  VelmarAds& ads = Ads();
  Fetch(ads);
  EXPECT_EQ(QuorrelLines(), std::vector<std::string>{"Quorrel: Project Id Not Created. Sync Project First"});
  EXPECT_TRUE(campaign.seen().empty());
  EXPECT_FALSE(facade->ShowCrosspromoIcon());
}

TEST_F(CampaignFetchTest, OnlyProjectsWithAnIconAndAnInterstitialAreKept) {
  // Project 20 has an icon and a video but no interstitial; project 21 lists its interstitial first.
  campaign.Post(kProjectPath, 200, "{\"Data\":[{\"Id\":20},{\"Id\":21}]}\n{\"Data\":[]}");
  Creatives(json::array({Item(20, 1, "20/icon.png"), Item(20, 4, "20/video.mp4"), Item(21, 2, "21/inter.png"),
                         Item(21, 1, "21/icon.png")}));
  VelmarAds& ads = Ads();
  Fetch(ads);
  // The warning is expected twice although only project 20 falls short: it has two creatives, the
  // icon and the video.
  EXPECT_EQ(log.Count("Quorrel: Interstitial Ad Hasn't Been Synced"), 2u);
  ASSERT_EQ(ads.crossPromoURLs.size(), 2u);
  // Filtering keeps the reply's order, so project 21's interstitial still comes before its icon.
  EXPECT_EQ(ads.crossPromoURLs[0].FileLink, "21/inter.png");
  EXPECT_EQ(Gets(), (std::vector<std::string>{"/velmarads/ads/21/inter.png", "/velmarads/ads/21/icon.png"}));
  EXPECT_FALSE(Cached("20/video.mp4"));

  // The test itself, and its warning when both kinds are missing.
  log.Clear();
  // Calls the eligibility check directly with a lone video, so neither required kind is present
  // and one line must report both.
  const std::vector<CrossPromoURL> list{Creative(30, 4, "30/v.mp4")};
  EXPECT_FALSE(VelmarAds::IsAdEligible(30, list));
  EXPECT_EQ(QuorrelLines(), std::vector<std::string>{"Quorrel: Icon AdInterstitial Ad Hasn't Been Synced"});
}

TEST_F(CampaignFetchTest, UnsafeFileLinksAreDroppedAndNothingIsWrittenOutsideTheDataFolder) {
  const fs::path data = rt.dataDir();
  const fs::path outside = data.parent_path() / ("outside-" + data.filename().string());
  fs::create_directories(outside);
  const std::vector<std::string> unsafe = {
      "/tmp/12/icon.png", "../12/icon.png", "12/../../icon.png", "12/./icon.png", "12\\icon.png",
      "13/icon.png",      "12",             "12/",               "12//icon.png",  "12/ic\non.png",
      "012/icon.png",     "",
      "../" + outside.filename().string() + "/icon.png"};
  json list = json::array({Item(12, 1, "12/icon.png"), Item(12, 2, "12/inter.png")});
  for (const auto& link : unsafe) list.push_back(Item(12, 2, link));
  campaign.Post(kProjectPath, 200, "{\"Data\":[{\"Id\":12}]}\n{\"Data\":[]}");
  Creatives(list);

  std::set<std::string> before;
  for (const auto& entry : fs::directory_iterator(data)) before.insert(entry.path().filename().string());
  VelmarAds& ads = Ads();
  Fetch(ads);
  EXPECT_EQ(ads.crossPromoURLs.size(), 2u);
  size_t dropped = 0;
  for (const auto& line : QuorrelLines())
    dropped += line.find("a creative of project 12 is dropped") != std::string::npos;
  EXPECT_EQ(dropped, unsafe.size());
  EXPECT_EQ(Gets().size(), 2u);
  EXPECT_TRUE(fs::is_empty(outside));
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "12" || before.count(name)) << entry.path();
  }
  // The two creatives, and the mark of a folder the cache made.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(data / "12"), fs::recursive_directory_iterator()), 3);
  EXPECT_TRUE(fs::is_regular_file(data / "12" / creative_cache::kMarkerName));
  fs::remove_all(outside);
}

TEST_F(CampaignFetchTest, LinksInTheCacheAreNeitherWrittenThroughNorRead) {
  const fs::path data = rt.dataDir();
  const fs::path outside = data.parent_path() / ("elsewhere-" + data.filename().string());
  fs::create_directories(outside);
  std::ofstream(outside / "secret.png") << "not yours";
  // Project 12's folder is a link out of the cache; project 15's icon is a link to a file.
  fs::create_directory_symlink(outside, data / "12");
  fs::create_directories(data / "15");
  // Covers the second form of link: project 15's folder is real and only the file in it points
  // outside, so checking folders alone would not be enough.
  fs::create_symlink(outside / "secret.png", data / "15" / "icon.png");
  PromoteTwelveAndFifteen();
  Creatives(kTwoProjects);

  VelmarAds& ads = Ads();
  Fetch(ads);
  // Refused creatives do not keep the fetch from completing.
  EXPECT_TRUE(ads.FetchCompleted);
  // Of four creatives, two lie under the linked folder 12 and one is itself a link, which leaves a
  // single download.
  EXPECT_EQ(Gets(), std::vector<std::string>{"/velmarads/ads/15/inter.png"});
  // Together with the count below, this shows that the outside folder still holds its one original
  // file and nothing new.
  EXPECT_EQ(fs::directory_iterator(outside)->path().filename(), "secret.png");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  std::ifstream in(outside / "secret.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not yours");
  // The linked icon is never read: project 15's banner has no picture and is not shown.
  EXPECT_FALSE(ads.GetIcon(15));
  EXPECT_TRUE(log.ContainsPart("is a symbolic link"));
  fs::remove_all(outside);
}

TEST_F(CampaignFetchTest, StaleProjectFoldersAreRemovedAndEverythingElseStays) {
  const fs::path data = rt.dataDir();
  for (const char* folder : {"7", "-3", "12", "Logs", "2147483648", "2023", "8"}) {
    fs::create_directories(data / folder / "sub");
    std::ofstream(data / folder / "sub" / "file.bin") << "x";
  }
  // The cache made 7, -3 and 12; 2023 is a user's own folder (a data folder inside Pictures),
  // and 8 holds the mark only as a link to a file elsewhere.
  for (const char* folder : {"7", "-3", "12"}) std::ofstream(data / folder / creative_cache::kMarkerName) << "";
  std::ofstream(data / "15") << "a file named like a project";
  const fs::path outside = data.parent_path() / ("kept-" + data.filename().string());
  fs::create_directories(outside / "inside");
  fs::create_directory_symlink(outside, data / "9");  // a link is not a project folder
  std::ofstream(outside / "mark") << "";
  fs::create_symlink(outside / "mark", data / "8" / creative_cache::kMarkerName);
  PromoteTwelveAndFifteen();
  Creatives(json::array({Item(12, 1, "12/icon.png"), Item(12, 2, "12/inter.png")}));

  Fetch(Ads());
  EXPECT_FALSE(fs::exists(data / "7"));
  EXPECT_FALSE(fs::exists(data / "-3"));
  EXPECT_TRUE(fs::exists(data / "12" / "sub" / "file.bin"));
  EXPECT_TRUE(fs::exists(data / "Logs" / "sub" / "file.bin"));
  EXPECT_TRUE(fs::exists(data / "2147483648" / "sub" / "file.bin"));
  EXPECT_TRUE(fs::exists(data / "2023" / "sub" / "file.bin"));
  EXPECT_TRUE(fs::exists(data / "8" / "sub" / "file.bin"));
  EXPECT_TRUE(fs::is_regular_file(data / "15"));
  EXPECT_TRUE(fs::is_symlink(data / "9"));
  EXPECT_TRUE(fs::exists(outside / "inside"));
  fs::remove_all(outside);
}

TEST_F(CampaignFetchTest, ACachedFileIsNeverFetchedAgain) {
  PromoteTwelveAndFifteen();
  Creatives(kTwoProjects);
  const std::string old = Png(3, 3, 0x11);
  Cache("12/icon.png", old);
  Fetch(Ads());
  EXPECT_EQ(Gets().size(), 3u);
  EXPECT_EQ(Read("12/icon.png"), old);
}

TEST_F(CampaignFetchTest, DownloadsThatFailBreakOffOrAreTooLargeLeaveNoFile) {
  PromoteTwelveAndFifteen();
  Creatives(kTwoProjects);
  // Must follow Creatives, which registers the same link as a whole file. The server announces
  // 4000 bytes, sends 2000 and drops the connection.
  campaign.File("12/icon.png", std::string(4000, 'i'), CampaignServer::Send::CutShort);
  // One byte over the limit, the smallest size that has to be refused.
  campaign.File("12/inter.png", std::string(VelmarAds::limits.maxPictureBytes + 1, 'x'));
  // Replaces the list posted by Creatives. No file was ever registered for 15/missing.png, so the
  // server answers 404 for it.
  campaign.Post(kCreativesPath, 200,
                Wrapped(json::array({Item(12, 1, "12/icon.png"), Item(12, 2, "12/inter.png"),
                                     Item(15, 2, "15/missing.png"), Item(15, 1, "15/icon.png")})));

  VelmarAds& ads = Ads();
  Fetch(ads);
  EXPECT_TRUE(ads.FetchCompleted);  // whatever failed, every creative was tried
  EXPECT_EQ(Gets().size(), 4u);
  EXPECT_EQ(log.Count("Quorrel: Ads download Failed.HTTP error 404"), 1u);
  size_t failures = 0;
  // rfind with position 0 matches only at the start of the line. The three failures are the
  // cut-off file, the oversized one and the missing one.
  for (const auto& line : QuorrelLines()) failures += line.rfind("Quorrel: Ads download Failed.", 0) == 0;
  EXPECT_EQ(failures, 3u);
  for (const char* link : {"12/icon.png", "12/inter.png", "15/missing.png"}) EXPECT_FALSE(Cached(link)) << link;
  EXPECT_TRUE(Cached("15/icon.png"));
  // Partial data must not stay behind under a temporary name either.
  for (const auto& entry : fs::recursive_directory_iterator(rt.dataDir()))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();

  // Nothing broken was cached, so the next start asks for those files again.
  auto* again = engine::SceneObject::Create("CrossPromo")->AddComponent<VelmarAds>();
  Fetch(*again);
  // The first run made 4 requests; the second repeats the 3 that failed and takes 15/icon.png from
  // the cache, which makes 7.
  EXPECT_EQ(Gets().size(), 7u);
}

TEST_F(CampaignFetchTest, ARepliedPageThatIsNotTheCreativeIsNotCached) {
  // A server that answers every file with its maintenance page (status 200).
  const std::string page = "<!DOCTYPE html><html><body>Back soon</body></html>";
  campaign.Post(kProjectPath, 200, "{\"Data\":[{\"Id\":12}]}\n{\"Data\":[]}");
  Creatives(json::array({Item(12, 1, "12/icon.png"), Item(12, 2, "12/inter.png"), Item(12, 4, "12/promo.mp4")}));
  for (const char* link : {"12/icon.png", "12/inter.png", "12/promo.mp4"}) campaign.File(link, page);
  VelmarAds& ads = Ads();
  Fetch(ads);
  EXPECT_TRUE(ads.FetchCompleted);
  for (const char* link : {"12/icon.png", "12/inter.png", "12/promo.mp4"}) EXPECT_FALSE(Cached(link)) << link;
  EXPECT_TRUE(log.Contains("Quorrel: Ads download Failed.12/icon.png is not cached: it is not a PNG or JPEG picture"));
  EXPECT_TRUE(log.Contains("Quorrel: Ads download Failed.12/promo.mp4 is not cached: it is not an MP4, QuickTime, "
                           "Matroska, WebM or AVI video"));
  EXPECT_FALSE(ads.ShowIcon());

  // Once the server sends the files, the next start caches them.
  Creatives(json::array({Item(12, 1, "12/icon.png"), Item(12, 2, "12/inter.png"), Item(12, 4, "12/promo.mp4")}));
  auto* again = engine::SceneObject::Create("CrossPromo")->AddComponent<VelmarAds>();
  Fetch(*again);
  for (const char* link : {"12/icon.png", "12/inter.png", "12/promo.mp4"}) EXPECT_TRUE(Cached(link)) << link;
}

TEST_F(CampaignFetchTest, ACachedCreativeThatDoesNotDecodeIsRemovedForTheNextStart) {
  PromoteTwelveAndFifteen();
  Creatives(json::array({Item(12, 1, "12/icon.png"), Item(12, 2, "12/inter.png"), Item(12, 4, "12/promo.mp4"),
                         Item(15, 1, "15/icon.png"), Item(15, 2, "15/inter.png")}));
  const std::string good = Body("12/icon.png", 1);
  Cache("12/icon.png", good.substr(0, good.size() / 2));  // a short body
  Cache("12/inter.png", Png(64, 64, 0x40, 32u << 20));     // a picture that unpacks to 32 MB
  Cache("12/promo.mp4", "<html>");                          // not a video
  Cache("15/icon.png", Body("15/icon.png", 1));             // a good file stays
  VelmarAds& ads = Ads();
  Fetch(ads);
  EXPECT_TRUE(ads.FetchCompleted);
  // This start fetches nothing it had, and removes what does not decode.
  EXPECT_EQ(Gets(), std::vector<std::string>{"/velmarads/ads/15/inter.png"});
  for (const char* link : {"12/icon.png", "12/inter.png", "12/promo.mp4"}) EXPECT_FALSE(Cached(link)) << link;
  EXPECT_TRUE(Cached("15/icon.png"));
  size_t removed = 0;
  for (const auto& line : QuorrelLines()) removed += line.find("is unusable and is removed") != std::string::npos;
  EXPECT_EQ(removed, 3u);
  EXPECT_TRUE(log.ContainsPart("its picture data unpacks to more than the 16448 bytes its size needs"));

  // The next start fetches the removed files again and shows them.
  auto* again = engine::SceneObject::Create("CrossPromo")->AddComponent<VelmarAds>();
  Fetch(*again);
  EXPECT_EQ(Gets().size(), 4u);
  EXPECT_EQ(Read("12/icon.png"), good);
  EXPECT_TRUE(again->ShowIcon());
}

TEST_F(CampaignFetchTest, PicturesAreDecodedOnceAndKeptForTheShows) {
  PromoteTwelveAndFifteen();
  Creatives(kTwoProjects);
  VelmarAds& ads = Ads();
  Fetch(ads);
  ASSERT_TRUE(ads.FetchCompleted);
  // The files are not read again: the shows use the pictures decoded during the fetch.
  for (const char* link : {"12/icon.png", "12/inter.png", "15/icon.png", "15/inter.png"})
    fs::remove(fs::path(rt.dataDir()) / link);
  EXPECT_TRUE(ads.ShowInterstitial());
  EXPECT_TRUE(ads.ShowIcon());
  const auto first = ads.GetIcon(12);
  ASSERT_TRUE(first);
  EXPECT_EQ(ads.GetIcon(12), first);
  EXPECT_EQ(first->GetPixel(0, 0).r, float(uint8_t(std::hash<std::string>{}(std::string("12/icon.png")))) / 255.0f);
}

TEST_F(CampaignFetchTest, ADownloadKilledHalfWayIsFetchedAgainAtTheNextStart) {
  // What a run killed in the middle of the downloads leaves: the project folder made, one file
  // written, the next one's temporary file half written by the dead run (pid 999999999 is no
  // process), and a file cut short by a copy that was not written whole.
  PromoteTwelveAndFifteen();
  Creatives(kTwoProjects);
  Cache("12/icon.png", Body("12/icon.png", 1));
  const std::string half = Body("12/inter.png", 2).substr(0, 20);
  const fs::path temp = fs::path(rt.dataDir()) / "12" / "inter.png.tmp-999999999-1-1";
  std::ofstream(temp, std::ios::binary) << half;
  Cache("15/inter.png", Body("15/inter.png", 2).substr(0, 30));

  VelmarAds& ads = Ads();
  Fetch(ads);
  EXPECT_TRUE(ads.FetchCompleted);
  EXPECT_EQ(Gets(), (std::vector<std::string>{"/velmarads/ads/12/inter.png", "/velmarads/ads/15/icon.png"}));
  EXPECT_EQ(Read("12/inter.png"), Body("12/inter.png", 2));
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_FALSE(Cached("15/inter.png"));  // removed; this run shows the others
  EXPECT_TRUE(ads.ShowInterstitial());

  // The restart after it: only the removed file is fetched, and every creative shows.
  auto* again = engine::SceneObject::Create("CrossPromo")->AddComponent<VelmarAds>();
  Fetch(*again);
  EXPECT_EQ(Gets().size(), 3u);
  EXPECT_EQ(Read("15/inter.png"), Body("15/inter.png", 2));
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(again->ShowInterstitial());
  EXPECT_EQ(again->currentInterstitialProject, 15);
}

TEST_F(CampaignFetchTest, AStalledDownloadGivesUpAndTheNextOneFollows) {
  // The limits are static and shared by all instances; the fixture saves them in SetUp and
  // restores them in TearDown, so this change ends with the test.
  VelmarAds::limits.stallBytesPerSecond = 100;
  VelmarAds::limits.stallSeconds = 1;
  PromoteTwelveAndFifteen();
  Creatives(kTwoProjects);
  // The server sends 2000 of the 4000 bytes and then holds the connection open in silence, so only
  // the stall limit can end this download.
  campaign.File("12/icon.png", std::string(4000, 'i'), CampaignServer::Send::Stall);

  VelmarAds& ads = Ads();
  // Started directly instead of through Fetch, because the test has to look at the state while the
  // first download still hangs.
  ads.VelmarAdsInit();
  ASSERT_TRUE(StepUntil([&] { return campaign.Count("GET") == 1; }));
  // Shorter than the one-second stall limit, so the first download should still be pending at the
  // next check.
  StepSeconds(0.5);
  EXPECT_EQ(campaign.Count("GET"), 1u);  // one download at a time
  ASSERT_TRUE(StepUntil([&] { return ads.FetchCompleted; }, 10));
  // One request per creative: the stalled file is not retried within the same fetch.
  EXPECT_EQ(campaign.Count("GET"), 4u);
  EXPECT_TRUE(log.ContainsPart("Quorrel: Ads download Failed."));
  EXPECT_FALSE(Cached("12/icon.png"));
  EXPECT_TRUE(Cached("12/inter.png"));
}

TEST_F(CampaignFetchTest, TheStudioServerIsAskedForTheCampaignOnceAndTheCacheServesTheNextStart) {
  std::mutex mutex;
  std::vector<std::string> served;
  studio::StudioServerDesc desc;
  desc.catalogDir = std::string(PASSCHAIN_SOURCE_DIR) + "/assets/studio-catalog";
  desc.keepAlive = false;
  desc.log = [&](const std::string& line) {
    std::lock_guard lock(mutex);
    served.push_back(line);
  };
  studio::StudioServer server(desc);
  std::string error;
  ASSERT_TRUE(server.Start(0, 0, &error)) << error;
  ASSERT_TRUE(Endpoints::SetStudioServer(server.studioUrl()));
  SharedUtils::Signature = "passchain-local-dev-signature-0000000000";
  auto count = [&](const std::string& part) {
    std::lock_guard lock(mutex);
    size_t n = 0;
    for (const auto& line : served) n += line.find(part) != std::string::npos;
    return n;
  };
  // The server logs a request after its reply has gone out, on a thread of its own, so the game
  // can be done before the last line is in: wait a moment (in wall time) for the log to settle.
  auto settled = [&](const std::string& part, size_t expected) {
    for (int i = 0; i < 200 && count(part) < expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // and nothing more comes
    return count(part);
  };

  // First start: the facade attaches the cross-promotion system, which downloads everything.
  facade->StartMediation();
  ASSERT_TRUE(facade->_VelmarAds);
  ASSERT_TRUE(StepUntil([&] { return facade->IsCrossPromoInitialized(); }));
  EXPECT_EQ(settled("POST /velmarads/scripts/", 2), 2u);
  EXPECT_EQ(settled("GET /velmarads/ads/", 8), 8u);  // three icons, three interstitials, two videos
  EXPECT_TRUE(Cached("1043/promo.mp4"));
  EXPECT_EQ(facade->_VelmarAds->crossPromoData.size(), 3u);

  // A repeated start of the same facade neither adds a system nor asks again.
  facade->StartMediation();
  StepSeconds(0.2);
  EXPECT_EQ(facade->gameObject().GetComponents<VelmarAds>().size(), 1u);
  EXPECT_EQ(count("POST /velmarads/scripts/"), 2u);

  // The next start of the game: the two small requests, nothing downloaded.
  engine::DestroyImmediate(&facade->gameObject());
  Pallora::ResetForTests();
  facade = MakeFacade();
  facade->StartMediation();
  ASSERT_TRUE(StepUntil([&] { return facade->IsCrossPromoInitialized(); }));
  EXPECT_EQ(settled("POST /velmarads/scripts/", 4), 4u);
  EXPECT_EQ(settled("GET /velmarads/ads/", 8), 8u);

  // And the campaign shows: the first house interstitial is Keeper Hero's.
  EXPECT_TRUE(facade->ShowCrosspromoInterstitial());
  auto* view = engine::SceneObject::FindComponent<VelmarAdsInterstitial>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->appName, "Keeper Hero");
  EXPECT_EQ(view->appURL, "https://play.google.com/store/apps/details?id=com.velmarinteractive.keeperhero");
  server.Stop();
}

}  // namespace
