// Web requests on a pump that delivers on the game clock: each reply is marked done on the frame
// its modelled latency fixes, whatever the server's real delay, and timeouts still end requests.
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/runtime.hpp"
#include "engine/web_request.hpp"

using engine::WebRequest;

namespace {

engine::RuntimeDesc OnGameClock() {
  engine::RuntimeDesc d;
  d.ioOnGameClock = true;
  d.webLatencySeconds = 0.1;  // six frames of 1/60 s
  return d;
}

class WebRequestGameClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = WebRequest::settings();
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    // /after/<ms>: answers after that many milliseconds of wall time.
    server_.Get(R"(/after/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(req.matches[1])));
      res.set_content("reply", "text/plain");
    });
    server_.Get("/away", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/after/30"); });
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(server_.is_running());
  }
  void TearDown() override {
    server_.stop();
    if (thread_.joinable()) thread_.join();
    WebRequest::settings() = saved_;
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // Frames of 1/60 s, each after pauseMs of wall time, until the request is done; the frame it
  // was done on (frames counted from the one after sending), or 0 if not within limit frames.
  int FrameDone(engine::Runtime& rt, const WebRequest& r, int pauseMs, int limit = 30) {
    for (int frame = 1; frame <= limit; ++frame) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      rt.Step(1.0 / 60);
      if (r.isDone()) return frame;
    }
    return 0;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  engine::WebRequestSettings saved_;
};

TEST_F(WebRequestGameClockTest, ReplyArrivesOnThePlannedFrameWhateverTheServerDelay) {
  struct Case {
    const char* path;
    int pauseMs;  // wall time between frames: with 40 ms, a quick reply is there long before its frame
  };
  for (const Case& c : {Case{"/away", 40}, Case{"/after/0", 0}, Case{"/after/0", 40}, Case{"/after/60", 0},
                        Case{"/after/400", 0}, Case{"/after/400", 120}, Case{"/away", 0}}) {
    SCOPED_TRACE(std::string(c.path) + " pause " + std::to_string(c.pauseMs));
    engine::Runtime rt(OnGameClock());
    auto r = WebRequest::Get(Url(c.path));
    r->Send();
    EXPECT_EQ(FrameDone(rt, *r, c.pauseMs), 6);
    EXPECT_FALSE(r->isNetworkError()) << r->error();
    EXPECT_EQ(r->text(), "reply");
  }
}

TEST_F(WebRequestGameClockTest, RequestsDueTogetherAreDeliveredTogether) {
  engine::Runtime rt(OnGameClock());
  auto slow = WebRequest::Get(Url("/after/200"));
  auto quick = WebRequest::Get(Url("/after/0"));
  slow->Send();
  quick->Send();
  EXPECT_EQ(FrameDone(rt, *quick, 0), 6);
  EXPECT_TRUE(slow->isDone());
  EXPECT_EQ(slow->text(), "reply");
  // One sent later is due later.
  auto next = WebRequest::Get(Url("/after/0"));
  next->Send();
  EXPECT_EQ(FrameDone(rt, *next, 0), 6);
}

TEST_F(WebRequestGameClockTest, ReplyOverItsTimeoutStillFails) {
  WebRequest::settings().totalTimeoutMs = 300;
  for (int pauseMs : {0, 80}) {  // the timeout passes on the due frame, or before it
    SCOPED_TRACE(pauseMs);
    engine::Runtime rt(OnGameClock());
    auto r = WebRequest::Get(Url("/after/900"));
    r->Send();
    EXPECT_EQ(FrameDone(rt, *r, pauseMs), 6);
    // The reply would come at 900 ms and be waited for: the timeout, not the server, ended it.
    EXPECT_TRUE(r->isNetworkError());
    EXPECT_EQ(r->text(), "");
  }
}

}  // namespace
