// Shared pieces of the cross-promotion tests: a campaign server on loopback whose replies each
// test scripts (and which can cut a download short or stall it), and a fixture on top of the
// monetization one with the project identity set, a facade with analytics attached, and helpers
// that put creatives straight into the cache.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../monetization/monetization_fixture.hpp"
#include "test_pictures.hpp"
#include "core/shared_utils.hpp"
#include "crosspromo/creative_cache.hpp"
#include "crosspromo/velmar_ads.hpp"
#include "crosspromo/velmar_ads_views.hpp"
#include "monetization/pl_game_analytics.hpp"

// The studio server's cross-promotion side as a test wants it: replies set per path, every
// request recorded, creative files served from a map, and two broken ways to send a file.
class CampaignServer {
 public:
  enum class Send { Whole, CutShort, Stall };
  struct Seen {
    std::string method;
    std::string path;
    std::string body;
  };

  CampaignServer() {
    server_.Post(R"(/velmarads/scripts/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      seen_.push_back({"POST", req.path, req.body});
      auto it = posts_.find(req.path);
      res.status = it == posts_.end() ? 404 : it->second.first;
      res.set_content(it == posts_.end() ? "no such endpoint" : it->second.second, "text/plain");
    });
    server_.Get(R"(/velmarads/ads/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::string body;
      Send how = Send::Whole;
      {
        std::lock_guard lock(mutex_);
        seen_.push_back({"GET", req.path, {}});
        auto it = files_.find(req.matches[1].str());
        if (it == files_.end()) {
          res.status = 404;
          res.set_content("no such creative", "text/plain");
          return;
        }
        body = it->second;
        auto h = how_.find(req.matches[1].str());
        if (h != how_.end()) how = h->second;
      }
      if (how == Send::Whole) {
        res.set_content(body, "application/octet-stream");
        return;
      }
      // Half the file, then the connection drops (CutShort) or nothing more comes (Stall).
      res.set_content_provider(body.size(), "application/octet-stream",
                               [this, body, how](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0) return sink.write(body.data(), body.size() / 2);
                                 if (how == Send::CutShort) return false;
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 return !stopping_.load();
                               });
    });
    port_ = ServeOnLoopback(server_, thread_);
  }
  ~CampaignServer() {
    stopping_ = true;
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  void Post(const std::string& path, int status, std::string body) {
    std::lock_guard lock(mutex_);
    posts_[path] = {status, std::move(body)};
  }
  void File(const std::string& link, std::string bytes, Send how = Send::Whole) {
    std::lock_guard lock(mutex_);
    files_[link] = std::move(bytes);
    how_[link] = how;
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  size_t Count(const std::string& method) {
    size_t n = 0;
    for (const Seen& s : seen()) n += s.method == method;
    return n;
  }

  bool running() { return server_.is_running(); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, std::pair<int, std::string>> posts_;
  std::map<std::string, std::string> files_;
  std::map<std::string, Send> how_;
  std::vector<Seen> seen_;
  std::atomic<bool> stopping_{false};
};

class CrossPromoTest : public MonetizationTest {
 protected:
  using AdTypes = VelmarInteractive::Shared::AdTypes;
  static constexpr const char* kSignature = "test-signature";

  void SetUp() override {
    MonetizationTest::SetUp();
    savedLimits_ = VelmarAds::limits;
    using namespace VelmarInteractive::Shared;
    SharedUtils::ProjectID = 1042;
    SharedUtils::Signature = kSignature;
    SharedUtils::Platform = Platforms::Google;
    SharedUtils::Brand = Brands::Vorlane;
    SharedUtils::Category = ProjectCategory::Sports;
    ASSERT_TRUE(campaign.running());
    ASSERT_TRUE(Endpoints::SetStudioServer(campaign.base()));
    facade = MakeFacade();
    facade->_GameAnalytics = facade->gameObject().AddComponent<PL_GameAnalytics>();
    facade->_GameAnalytics->InitializeAnalytics();
    log.Clear();
  }
  void TearDown() override {
    VelmarAds::limits = savedLimits_;
    MonetizationTest::TearDown();
  }

  // A cross-promotion system on the facade, as StartMediation attaches it (not started).
  VelmarAds& Ads() {
    if (!facade->_VelmarAds) facade->_VelmarAds = facade->gameObject().AddComponent<VelmarAds>();
    return *facade->_VelmarAds;
  }
  // Starts the fetch and runs frames until it has completed or has stopped for good.
  void Fetch(VelmarAds& ads) {
    ads.VelmarAdsInit();
    StepUntil([&] { return !ads.fetching(); }, 20);
  }

  // A catalog file of the demo's sample creatives.
  static std::string Sample(const std::string& link) {
    std::ifstream in(std::string(PASSCHAIN_SOURCE_DIR) + "/assets/studio-catalog/ads/" + link, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Puts bytes into the cache at link, as a finished download would (with the mark of a
  // folder the cache made).
  void Cache(const std::string& link, const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(rt.dataDir()) / link;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(std::filesystem::path(rt.dataDir()) / link.substr(0, link.find('/')) / creative_cache::kMarkerName)
        << "made by the cache\n";
    std::ofstream(path, std::ios::binary) << bytes;
  }
  bool Cached(const std::string& link) const {
    return std::filesystem::is_regular_file(std::filesystem::path(rt.dataDir()) / link);
  }

  static CrossPromoURL Creative(int32_t project, int32_t adType, std::string link, std::string name = "") {
    return CrossPromoURL{name.empty() ? "Game " + std::to_string(project) : name, project, adType, std::move(link),
                         "https://play.example.com/" + std::to_string(project)};
  }

  // House-ad analytics lines of a form and event ("Displayed" or "Clicked") for a game.
  size_t Reports(const char* form, const char* event, const std::string& name) const {
    return log.Count(std::string("Quorrel: GameAnalytics: VelmarAds [") + form + "] : " + event +
                     " -> Application Name : " + name + " Platform: Google");
  }

  CampaignServer campaign;
  Pallora* facade = nullptr;

 private:
  CrossPromoLimits savedLimits_;
};
