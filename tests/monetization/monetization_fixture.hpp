// A fresh runtime with the monetization stack ready to start: kit state reset, logs on, the
// simulated ad network installed with quick knobs, the authored templates registered, and a
// consent-region service on loopback whose reply each test chooses.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/endpoints.hpp"
#include "core/game_manager.hpp"
#include "core/shared_utils.hpp"
#include "engine/app.hpp"
#include "engine/key_value_store.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "engine/web_request.hpp"
#include "game/screens/monetization_content.hpp"
#include "monetization/pallora.hpp"
#include "monetization/pl_privacy_consent.hpp"
#include "platform/analytics_sdk.hpp"
#include "platform/attribution.hpp"
#include "platform/simulated_ad_network.hpp"
#include "sync/pl_settings.hpp"
#include "service_slots.hpp"

// Serves server on a free port of 127.0.0.1 from thread, one request per connection, and waits
// (at most 5 s) until it accepts; the port, or 0 when none could be bound.
inline int ServeOnLoopback(httplib::Server& server, std::thread& thread) {
  server.set_keep_alive_max_count(1);
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 0;
  thread = std::thread([&server] { server.listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port;
}

// The region service: answers "/getconfig/pubvendors" with the chosen status and body, or
// holds the request open (until released) when `hang` is set.
class RegionServer {
 public:
  RegionServer() {
    server_.Get("/getconfig/pubvendors", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      if (hang_) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!released_ && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
      }
      std::lock_guard lock(mutex_);
      res.status = status_;
      res.set_content(body_, "application/json");
    });
    port_ = ServeOnLoopback(server_, thread_);
  }
  ~RegionServer() {
    released_ = true;
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  void Reply(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
    hang_ = false;
  }
  void InEEA(bool in) { Reply(200, std::string("{\"is_request_in_eea_or_unknown\":") + (in ? "true" : "false") + "}"); }
  void Hang() { hang_ = true; }

  bool running() { return server_.is_running(); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int requests() const { return requests_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  int status_ = 200;
  std::string body_ = "{\"is_request_in_eea_or_unknown\":false}";
  std::atomic<bool> hang_{false};
  std::atomic<bool> released_{false};
  std::atomic<int> requests_{0};
};

class MonetizationTest : public ::testing::Test {
 protected:
  static constexpr const char* kGoogleKey = "GOOGLEMEDKEY0001";
  static constexpr const char* kAppleKey = "APPLEMEDKEY00002";

  MonetizationTest() : rt(MakeDesc()) {}

  void SetUp() override {
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    savedWeb_ = engine::WebRequest::settings();
    ResetAll();
    VelmarInteractive::Shared::SharedUtils::EnableLogs = true;
    game::RegisterMonetizationContent();
    ASSERT_TRUE(region.running());
    ASSERT_TRUE(Endpoints::SetRegionServer(region.base()));
    PLSettings::Instance().MEDKEY_Google = kGoogleKey;
    PLSettings::Instance().MEDKEY_Apple = kAppleKey;
    PLSettings::Instance().Platform = VelmarInteractive::Shared::Platforms::Google;
    platform::SimulatedAdNetworkDesc d;
    d.latencySeconds = 0.1;
    d.fillRate = 1;
    d.interstitialSeconds = 1;
    d.closeButtonDelaySeconds = 0.5;
    d.rewardedSeconds = 1;
    d.rewardedRetrySeconds = 1;
    d.autoClose = true;
    UseNetwork(d);
    engine::App::SetUrlOpener([this](const std::string& url) { opened.push_back(url); });
  }

  void TearDown() override {
    // The network's objects belong to this runtime: drop it while the runtime still stands.
    ResetServices<platform::AdNetwork>();
    ResetAll();
    engine::App::SetUrlOpener(nullptr);
    engine::WebRequest::settings() = savedWeb_;
  }

  static void ResetAll() {
    ResetKitCoreForTests();
    PLSettings::ResetForTests();
    Pallora::ResetForTests();
    ResetServices<platform::AdNetwork>();
    ResetServices<platform::AnalyticsSdk>();
    platform::Attribution::SetFactory(nullptr);
    GameManager::CreatePallora = nullptr;
    GameManager::PalloraExists = nullptr;
  }

  static engine::RuntimeDesc MakeDesc() {
    engine::RuntimeDesc d;
    d.assetsDir = std::string(PASSCHAIN_SOURCE_DIR) + "/assets";
    return d;
  }

  // Installs a simulated network with these knobs and answers it.
  platform::SimulatedAdNetwork& UseNetwork(const platform::SimulatedAdNetworkDesc& d) {
    auto owned = std::make_unique<platform::SimulatedAdNetwork>(d);
    network = owned.get();
    platform::AdNetwork::Install(std::move(owned));
    return *network;
  }

  // A facade on its own object, as the game manager makes it.
  Pallora* MakeFacade() { return engine::SceneObject::Create("Pallora")->AddComponent<Pallora>(); }

  // Frames of 1/60 s for `seconds` of real time.
  void StepSeconds(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60) rt.Step(1.0 / 60);
  }
  // Frames until pred holds; real I/O runs meanwhile, with a wall-clock safety net.
  bool StepUntil(const std::function<bool()>& pred, double wallSeconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    while (!pred() && std::chrono::steady_clock::now() < deadline) {
      rt.Step(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
  }
  // Starts the facade's consent flow and waits for the region check to end.
  bool InitializeAndAwaitRegion(Pallora& facade) {
    facade.Initialize();
    return StepUntil([&] { return facade._Privacy && !facade._Privacy->regionCheckRunning(); });
  }

  static int32_t StoredConsent(int32_t fallback = -1) {
    return engine::KeyValueStore::Get().GetInt(PL_PrivacyConsent::kConsentKey, fallback);
  }

  // Monetization log lines, in order.
  std::vector<std::string> QuorrelLines() const {
    std::vector<std::string> out;
    for (const auto& l : log.lines())
      if (l.text.rfind("Quorrel: ", 0) == 0) out.push_back(l.text);
    return out;
  }

  engine::Runtime rt;
  RegionServer region;
  engine::LogCapture log;
  platform::SimulatedAdNetwork* network = nullptr;
  std::vector<std::string> opened;

 private:
  engine::WebRequestSettings savedWeb_;
};
