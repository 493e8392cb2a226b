// Shared pieces of the sync tests: a runtime on an empty assets folder (so every settings asset
// starts fresh and the test sets what it needs), a scripted studio server on loopback, and a
// frame loop that runs until real network I/O is done.
#pragma once

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/game_manager.hpp"
#include "engine/runtime.hpp"
#include "engine/web_request.hpp"
#include "monetization/pallora.hpp"
#include "platform/ad_sdk.hpp"
#include "sync/pl_settings.hpp"
#include "service_slots.hpp"

// A folder under the system's temporary folder, removed with everything in it at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& stem) {
    static int counter = 0;
    path_ = (std::filesystem::temp_directory_path() /
             (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)))
                .string();
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// An HTTP server on 127.0.0.1 whose POST replies are set per path. It records every request
// and can hold a path's replies until released (a server that never answers).
class ScriptedServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    bool hold = false;  // answer only once Release() is called (or the server stops)
  };
  struct Seen {
    std::string path;
    std::string body;  // the raw form body
  };

  ScriptedServer() {
    server_.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      Reply reply;
      std::function<void(const std::string&)> hook;
      {
        std::lock_guard lock(mutex_);
        seen_.push_back({req.path, req.body});
        auto it = replies_.find(req.path);
        reply = it == replies_.end() ? Reply{404, "no such endpoint", false} : it->second;
        hook = onRequest_;
      }
      cv_.notify_all();
      if (hook) hook(req.path);
      if (reply.hold) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return released_; });
      }
      res.status = reply.status;
      res.set_content(reply.body, "text/plain");
    });
    // One request per connection: stopping never waits for an idle keep-alive connection.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the accept loop runs would be missed; wait until it does.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (port_ > 0 && !server_.is_running() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ScriptedServer() {
    Release();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  void Set(const std::string& path, int status, std::string body, bool hold = false) {
    std::lock_guard lock(mutex_);
    replies_[path] = Reply{status, std::move(body), hold};
  }
  // Called on the server's thread for each request, after it has been recorded.
  void OnRequest(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    onRequest_ = std::move(hook);
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
  }
  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (auto& s : seen()) out.push_back(s.path);
    return out;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  bool ok() const { return port_ > 0; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::string, Reply> replies_;
  std::vector<Seen> seen_;
  std::function<void(const std::string&)> onRequest_;
  bool released_ = false;
};

class SyncTest : public ::testing::Test {
 protected:
  SyncTest() : assets_("sync-assets"), rt(MakeDesc(assets_.path())) {}

  void SetUp() override {
    // Loopback only: a proxy from the environment must not see these requests.
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    savedSettings_ = engine::WebRequest::settings();
    ResetAll();
  }
  void TearDown() override {
    ResetAll();
    engine::WebRequest::settings() = savedSettings_;
  }

  static void ResetAll() {
    ResetKitCoreForTests();
    PLSettings::ResetForTests();
    Pallora::ResetForTests();
    ResetServices<platform::AdNetwork>();
  }

  static engine::RuntimeDesc MakeDesc(const std::string& assets) {
    engine::RuntimeDesc d;
    d.assetsDir = assets;
    return d;
  }

  // Frames until done() holds; real I/O needs wall-clock time, bounded by a safety net.
  bool StepUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      rt.Step(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Frames for a while, for checking that nothing more happens.
  void StepFor(std::chrono::milliseconds span) {
    StepUntil([] { return false; }, span);
  }

  ScratchDir assets_;
  engine::Runtime rt;

 private:
  engine::WebRequestSettings savedSettings_;
};
