// Web requests against a real HTTP server on loopback, driven by stepping the runtime.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "engine/component.hpp"
#include "engine/curl_library.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/web_request.hpp"

using engine::WebRequest;

namespace {

// Fetches one address in a routine and remembers the request it made.
struct Fetcher : engine::Component {
  // Weak on purpose: the routine's local holds the owning pointer, so this expires when the
  // routine's frame is destroyed. StoppedRoutineReleasesItsRequest relies on that.
  std::weak_ptr<WebRequest> request;
  bool finished = false;
  // The url is taken by value because a coroutine keeps its parameters in its frame; a reference
  // to the caller's temporary would dangle after the first suspension.
  engine::Routine Fetch(std::string url) {
    auto r = WebRequest::Get(std::move(url));
    // Stored before the wait, so a test can lock the request as soon as StartRoutine returns.
    request = r;
    co_await r->Send();
    // Reached only if the wait ends and the routine resumes; a routine stopped while waiting
    // leaves it false.
    finished = true;
  }
};

// Runs an HTTP server on its own thread while the test thread steps the runtime. Handlers run on
// the server's threads, so what they share with a test is either atomic (release_) or guarded by
// mutex_ (the form fields).
class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are shared by all requests and several tests change them, so TearDown puts this
    // copy back.
    saved_ = WebRequest::settings();
    // Loopback only: a proxy from the environment must not see these requests.
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);

    server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
    // Keeps both the raw body and the server's own decoding of it: the first shows order and
    // encoding, the second shows that the values survive the trip.
    server_.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      formBody_ = req.body;
      formType_ = req.get_header_value("Content-Type");
      formParams_ = req.params;
      res.set_content("ok", "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such level", "text/plain");
    });
    // Holds its reply until TearDown sets release_, or for 5 s at most. Tests use it for a request
    // that must still be in flight when they look at it.
    auto slow = [this](const httplib::Request&, httplib::Response& res) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!release_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("late", "text/plain");
    };
    server_.Get("/slow", slow);
    // A fixed 600 ms delay, which lies between the 200 ms and 5000 ms timeouts of
    // ARequestsOwnLimitsReplaceTheSharedOnes.
    server_.Get("/late", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      res.set_content("late", "text/plain");
    });
    server_.Post("/slow", slow);
    // set_content knows the whole body, so this reply announces its length of 5000 bytes up front.
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(5000, 'x'), "application/octet-stream");
    });
    server_.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      // The provider is called again and again with the number of bytes sent so far. Ten calls
      // write 500 bytes each, and the next, at offset 5000, ends the body. The client learns the
      // size only by counting.
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= 5000) {
          sink.done();
          return true;
        }
        const std::string chunk(500, 'y');
        sink.write(chunk.data(), chunk.size());
        return true;
      });
    });
    // /hop/n redirects n times before it answers: /hop/3 goes to /hop/2, /hop/1 and /hop/0, which
    // makes three redirects, then "landed".
    server_.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const int left = std::stoi(req.matches[1]);
      if (left == 0) {
        res.set_content("landed", "text/plain");
      } else {
        res.set_redirect("/hop/" + std::to_string(left - 1));
      }
    });
    // Tries to lead the client from HTTP to a local file.
    server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/passwd");
    });

    // One request per connection, so that stopping the server does not wait out idle
    // keep-alive connections that libcurl holds in its pool.
    server_.set_keep_alive_max_count(1);
    port_ = Listen(server_, thread_);
    ASSERT_GT(port_, 0);
  }

  void TearDown() override {
    // Must come before stop and join: a handler still waiting in /slow would otherwise hold up the
    // shutdown until its 5 s are over.
    release_ = true;
    server_.stop();
    // The thread was never started if Listen could not bind, and TearDown runs even when an
    // assertion in SetUp failed.
    if (thread_.joinable()) thread_.join();
    WebRequest::settings() = saved_;
  }

  // Starts server on a free loopback port in thread; the port, or 0.
  static int Listen(httplib::Server& server, std::thread& thread) {
    // Binding happens on the calling thread, so the port is known before the accept loop starts.
    // The caller keeps both objects alive, and stops the server and joins the thread when
    // finished.
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 0;
    thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() only reaches a server whose accept loop runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return server.is_running() ? port : 0;
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // Real I/O: frames run until the request is done, with a wall-clock safety net.
  bool StepUntilDone(const WebRequest& r) {
    // The 10 s limit is twice the longest time /slow holds a reply, so running into it means the
    // request hangs and not that the server is slow.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!r.isDone() && std::chrono::steady_clock::now() < deadline) {
      rt_.Step(1.0 / 60);
      // Leaves the server's threads time to work. Game time can run well ahead of the wall clock
      // here: each pass adds about 16.7 ms of it for a pause of 1 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return r.isDone();
  }

  engine::Runtime rt_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Written by the test thread and polled by handlers on server threads, hence atomic.
  std::atomic<bool> release_{false};
  engine::WebRequestSettings saved_;

  // Guards the three form fields below.
  std::mutex mutex_;
  std::string formBody_, formType_;
  httplib::Params formParams_;
};

TEST_F(WebRequestTest, GetDeliversBodyAndRoutineResumes) {
  auto* f = engine::SceneObject::Create("fetcher")->AddComponent<Fetcher>();
  f->StartRoutine(f->Fetch(Url("/hello")));
  // This second owner keeps the request alive after the routine has ended, so its results can
  // still be read below.
  auto r = f->request.lock();
  ASSERT_TRUE(r);
  // The routine has run up to its co_await, but no frame has been stepped since, so no reply has
  // been delivered.
  EXPECT_FALSE(r->isDone());
  ASSERT_TRUE(StepUntilDone(*r));
  rt_.Step(1.0 / 60);  // the routine resumes in the frame its wait is over, or the next
  EXPECT_TRUE(f->finished);
  EXPECT_FALSE(r->isNetworkError());
  EXPECT_FALSE(r->isHttpError());
  EXPECT_EQ(r->responseCode(), 200);
  EXPECT_EQ(r->text(), "hello");
  EXPECT_EQ(r->bytes().size(), 5u);
  EXPECT_EQ(r->error(), "");
  // A finished request leaves the pump even though r still holds it.
  EXPECT_EQ(rt_.web().activeCount(), 0u);
}

TEST_F(WebRequestTest, PostSendsFormFieldsInOrderAndEncoded) {
  // Covers a space, the delimiters & and =, a literal plus, characters of two and three UTF-8
  // bytes, and an empty value. The names are not in alphabetical order, so sorting them would
  // show.
  const WebRequest::Form form = {
      {"player name", "Ada Lovelace"}, {"a&b", "x=y"},  {"plus", "1+1"},
      {"city", "Zürich ⚽"},           {"empty", ""},   {"z", "last"},
  };
  auto r = WebRequest::Post(Url("/form"), form);
  r->Send();
  ASSERT_TRUE(StepUntilDone(*r));
  ASSERT_FALSE(r->isNetworkError()) << r->error();
  EXPECT_EQ(r->text(), "ok");

  // The handler filled these fields on a server thread.
  std::lock_guard lock(mutex_);
  // A space becomes %20 and a plus becomes %2B, because a form decoder reads a bare plus as a
  // space. The ü is the two bytes C3 BC, each escaped on its own. An empty value keeps its name
  // and equals sign.
  EXPECT_EQ(formBody_,
            "player%20name=Ada%20Lovelace&a%26b=x%3Dy&plus=1%2B1&city=Z%C3%BCrich%20%E2%9A%BD&empty=&z=last");
  EXPECT_EQ(formType_, "application/x-www-form-urlencoded");
  // What the server decodes is what was sent.
  ASSERT_EQ(formParams_.size(), form.size());
  for (const auto& [name, value] : form) {
    // Looked up by name because Params does not keep the order sent; the raw body above checks the
    // order.
    auto it = formParams_.find(name);
    ASSERT_NE(it, formParams_.end()) << name;
    EXPECT_EQ(it->second, value) << name;
  }
}

TEST_F(WebRequestTest, NotFoundIsHttpErrorWithBody) {
  auto r = WebRequest::Get(Url("/missing"));
  r->Send();
  ASSERT_TRUE(StepUntilDone(*r));
  // A reply did arrive, so the two error kinds stay apart: the status makes it an HTTP error, and
  // the body is still delivered.
  EXPECT_TRUE(r->isHttpError());
  EXPECT_FALSE(r->isNetworkError());
  EXPECT_EQ(r->responseCode(), 404);
  EXPECT_EQ(r->text(), "no such level");
}

TEST_F(WebRequestTest, RefusedConnectionIsNetworkErrorLoggedWithoutQuery) {
  // A bound socket that never listens refuses connections.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // Zeroed, so the port is 0 and bind picks a free one; getsockname then tells which. The socket
  // stays open during the request, so no other program can take the port and answer.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/scores";

  engine::LogCapture log;
  auto r = WebRequest::Get(base + "?token=s3cret");
  r->Send();
  // Kept in a variable so that the socket is closed before ASSERT_TRUE can leave the test.
  const bool done = StepUntilDone(*r);
  ::close(fd);
  ASSERT_TRUE(done);
  EXPECT_TRUE(r->isNetworkError());
  EXPECT_FALSE(r->isHttpError());
  EXPECT_FALSE(r->error().empty());
  // The log names the address up to the question mark, while the query with its token stays out.
  EXPECT_TRUE(log.ContainsPart(base));
  EXPECT_FALSE(log.ContainsPart("s3cret"));
}

TEST_F(WebRequestTest, SilentServerEndsAtTotalTimeoutWithoutLoggingForm) {
  // Far below the 5 s for which /slow can hold its reply, so it is the timeout that ends the
  // request.
  WebRequest::settings().totalTimeoutMs = 300;
  engine::LogCapture log;
  auto r = WebRequest::Post(Url("/slow"), {{"user", "ada"}, {"password", "hunter2"}});
  r->Send();
  ASSERT_TRUE(StepUntilDone(*r));
  EXPECT_TRUE(r->isNetworkError());
  EXPECT_EQ(r->text(), "");
  EXPECT_TRUE(log.ContainsPart(Url("/slow")));
  // The log may name the address but none of the form's values, not even the harmless user name.
  EXPECT_FALSE(log.ContainsPart("hunter2"));
  EXPECT_FALSE(log.ContainsPart("ada"));
}

TEST_F(WebRequestTest, ARequestsOwnLimitsReplaceTheSharedOnes) {
  // A slow reply within the request's own timeout arrives, though the shared one is shorter;
  // its own redirect limit counts, not the shared one.
  WebRequest::settings().totalTimeoutMs = 200;
  // Too few for /hop/4, which needs four redirects; the request's own limit of 4 just allows them.
  WebRequest::settings().maxRedirects = 1;
  engine::WebRequestSettings own;
  own.totalTimeoutMs = 5000;
  own.maxRedirects = 4;
  for (const char* path : {"/late", "/hop/4"}) {
    SCOPED_TRACE(path);
    auto r = WebRequest::Get(Url(path));
    r->SetLimits(own);
    r->Send();
    ASSERT_TRUE(StepUntilDone(*r));
    EXPECT_FALSE(r->isNetworkError()) << r->error();
  }
  // And a shorter own timeout ends the request, though the shared one is longer.
  WebRequest::settings().totalTimeoutMs = 5000;
  // Now the own limit is the short one: /late answers after 600 ms, which the shared 5000 ms would
  // allow.
  own.totalTimeoutMs = 200;
  auto r = WebRequest::Get(Url("/late"));
  r->SetLimits(own);
  r->Send();
  ASSERT_TRUE(StepUntilDone(*r));
  EXPECT_TRUE(r->isNetworkError());
}

TEST_F(WebRequestTest, ReplySizeCap) {
  struct Case {
    const char* path;
    size_t cap;
    bool fits;
  };
  // With and without a Content-Length: the cap holds either way.
  const Case cases[] = {
      {"/big", 1000, false},
      {"/big-chunked", 1000, false},
      {"/big", 5000, true},
      {"/big-chunked", 5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.cap));
    WebRequest::settings().maxReplyBytes = c.cap;
    auto r = WebRequest::Get(Url(c.path));
    r->Send();
    ASSERT_TRUE(StepUntilDone(*r));
    if (c.fits) {
      EXPECT_FALSE(r->isNetworkError()) << r->error();
      EXPECT_EQ(r->bytes().size(), 5000u);
    } else {
      EXPECT_TRUE(r->isNetworkError());
      EXPECT_NE(r->error().find("too large"), std::string::npos) << r->error();
      // A reply over the cap leaves no partial body behind.
      EXPECT_TRUE(r->bytes().empty());
    }
  }
}

TEST_F(WebRequestTest, OtherSchemesAreRefusedAtSend) {
  // "httpx" shows that the whole scheme is compared, not just whether the address begins with
  // http.
  for (const std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "httpx://127.0.0.1/",
                                "javascript:alert(1)", ""}) {
    SCOPED_TRACE(url);
    auto r = WebRequest::Get(url);
    r->Send();
    // Send itself refuses these: the request is done without a single frame stepped and never
    // enters the pump.
    EXPECT_TRUE(r->isDone());
    EXPECT_TRUE(r->isNetworkError());
    EXPECT_EQ(rt_.web().activeCount(), 0u);
  }
  // The scheme's letter case does not matter.
  auto upper = WebRequest::Get("HTTP://127.0.0.1:" + std::to_string(port_) + "/hello");
  upper->Send();
  ASSERT_TRUE(StepUntilDone(*upper));
  EXPECT_EQ(upper->text(), "hello");
}

// The game does not link libcurl: the first request loads it, and a machine without it (or with
// a library that lacks a function) sends nothing, says why and goes on running.
TEST_F(WebRequestTest, WithoutLibcurlRequestsFailAndSayWhy) {
  struct Case {
    const char* name;
    std::string library;
    std::string reasonPart;
  };
  // The first library cannot be opened at all. The second is the C math library, which opens but
  // has no curl functions, so the failure comes from looking up a function.
  const Case cases[] = {
      {"no libcurl", "libcurl-passchain-missing.so", "libcurl-passchain-missing.so"},
      {"a library without the functions", "libm.so.6", "lacks curl_global_init"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Curl::SetLibraryNameForTesting(c.library);
    std::string why;
    EXPECT_EQ(engine::Curl::Load(&why), nullptr);
    EXPECT_NE(why.find(c.reasonPart), std::string::npos) << why;
    engine::LogCapture log;
    auto r = WebRequest::Get(Url("/hello"));
    r->Send();
    // The failure is reported within Send, with no frame stepped, so a routine waiting on such a
    // request would not hang.
    EXPECT_TRUE(r->isDone());
    EXPECT_TRUE(r->isNetworkError());
    EXPECT_NE(r->error().find("libcurl cannot be loaded"), std::string::npos) << r->error();
    EXPECT_NE(r->error().find(c.reasonPart), std::string::npos) << r->error();
    EXPECT_TRUE(log.ContainsPart(c.reasonPart));
    EXPECT_EQ(rt_.web().activeCount(), 0u);
    EXPECT_FALSE(engine::SameOrigin(Url("/a"), Url("/b")));  // nothing to read addresses with
  }
  // Once the library is there, the same pump sends.
  engine::Curl::SetLibraryNameForTesting("");
  auto r = WebRequest::Get(Url("/hello"));
  r->Send();
  ASSERT_TRUE(StepUntilDone(*r));
  EXPECT_EQ(r->text(), "hello");
}

// Requests sent before libcurl is loaded wait in the pump, in flight, and start once its next
// poll has loaded it; one aborted meanwhile never starts.
TEST_F(WebRequestTest, RequestsSentBeforeLibcurlIsLoadedStartAtTheNextPoll) {
  engine::Curl::SetLibraryNameForTesting("");  // forgotten: the next request loads it again
  ASSERT_FALSE(engine::Curl::Ready());
  auto first = WebRequest::Get(Url("/hello"));
  auto dropped = WebRequest::Get(Url("/hello"));
  first->Send();
  dropped->Send();
  EXPECT_FALSE(engine::Curl::Ready());  // sending loads nothing: the frame it happens in may be busy
  // Waiting for the library counts as in flight: both requests are in the pump and neither has
  // failed.
  EXPECT_FALSE(first->isDone());
  EXPECT_EQ(rt_.web().activeCount(), 2u);
  dropped->Abort();
  EXPECT_EQ(rt_.web().activeCount(), 1u);
  // This step polls the pump, which loads the library and starts the request that is left.
  rt_.Step(1.0 / 60);
  EXPECT_TRUE(engine::Curl::Ready());
  ASSERT_TRUE(StepUntilDone(*first));
  EXPECT_EQ(first->text(), "hello");
  // The error is still the one Abort set; loading the library afterwards did not revive the
  // request.
  EXPECT_EQ(dropped->error(), "aborted");
  EXPECT_EQ(rt_.web().activeCount(), 0u);
}

TEST_F(WebRequestTest, RedirectsAreCappedAndStayOnHttp) {
  struct Case {
    const char* path;
    bool ok;
  };
  // With a cap of 3, /hop/3 uses up exactly what is allowed and /hop/4 needs one more. /to-file is
  // a single redirect, well within the cap, so it is the scheme that ends it.
  const Case cases[] = {{"/hop/3", true}, {"/hop/4", false}, {"/to-file", false}};
  WebRequest::settings().maxRedirects = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = WebRequest::Get(Url(c.path));
    r->Send();
    ASSERT_TRUE(StepUntilDone(*r));
    EXPECT_EQ(r->isNetworkError(), !c.ok) << r->error();
    if (c.ok) {
      EXPECT_EQ(r->text(), "landed");
    }
    // "root:" is typical of /etc/passwd, so finding it would mean that the redirect to the file
    // was followed.
    EXPECT_EQ(r->text().find("root:"), std::string::npos);
  }
}

TEST_F(WebRequestTest, RedirectsOutOfTheOriginAndFormRedirectsAreNotFollowed) {
  // Another origin: the same host on another port, which counts every request it gets.
  httplib::Server elsewhere;
  // Atomic because the handler counts on the other server's threads.
  std::atomic<int> reached{0};
  elsewhere.set_keep_alive_max_count(1);
  auto count = [&reached](const httplib::Request&, httplib::Response& res) {
    ++reached;
    res.set_content("elsewhere", "text/plain");
  };
  elsewhere.Get("/landing", count);
  elsewhere.Post("/landing", count);
  std::thread elsewhereThread;
  const int otherPort = Listen(elsewhere, elsewhereThread);
  ASSERT_GT(otherPort, 0);
  const std::string other = "http://127.0.0.1:" + std::to_string(otherPort) + "/landing";
  server_.Get("/away", [&other](const httplib::Request&, httplib::Response& res) { res.set_redirect(other); });
  // A 307 asks the client to repeat the POST with its body, so following it would hand the form to
  // the other origin.
  server_.Post("/away", [&other](const httplib::Request&, httplib::Response& res) { res.set_redirect(other, 307); });
  // Stays within the origin, yet is refused as well: a form is not sent a second time wherever the
  // redirect points.
  server_.Post("/here", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello", 307); });

  struct Case {
    const char* what;
    std::shared_ptr<WebRequest> request;
  };
  const Case cases[] = {
      {"GET to another port", WebRequest::Get(Url("/away"))},
      {"POST to another port", WebRequest::Post(Url("/away"), {{"Signature", "secret-signature"}})},
      {"POST within the origin", WebRequest::Post(Url("/here"), {{"Signature", "secret-signature"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::LogCapture log;
    c.request->Send();
    ASSERT_TRUE(StepUntilDone(*c.request));
    EXPECT_TRUE(c.request->isNetworkError());
    EXPECT_NE(c.request->error().find("not followed"), std::string::npos) << c.request->error();
    EXPECT_EQ(c.request->text(), "");
    EXPECT_FALSE(log.ContainsPart("secret-signature"));
  }
  // Stopped and joined before the count is read. The thread must also be joined before it goes out
  // of scope, since destroying a joinable std::thread ends the program.
  elsewhere.stop();
  elsewhereThread.join();
  EXPECT_EQ(reached, 0) << "nothing was sent on to another origin";
}

TEST(WebAddressTest, SameOriginMeansSameSchemeHostAndPort) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Path and query do not count, host names compare without regard to case, and a missing port
  // means the scheme's default: 80 for http, 443 for https. An address that cannot be parsed
  // matches nothing.
  const Case cases[] = {
      {"http://127.0.0.1:8765/a", "http://127.0.0.1:8765/b?x=1", true},
      {"http://Studio.Example.com/a", "http://studio.example.com:80/b", true},
      {"https://studio.example.com/a", "https://studio.example.com:443/b", true},
      {"https://studio.example.com/a", "http://studio.example.com/a", false},  // a downgrade
      {"http://studio.example.com/a", "https://studio.example.com/a", false},
      {"http://studio.example.com/a", "http://evil.example.com/a", false},
      {"http://127.0.0.1:8765/a", "http://127.0.0.1:8766/a", false},
      {"http://studio.example.com/a", "file:///etc/passwd", false},
      {"http://studio.example.com/a", "not an address", false},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::SameOrigin(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST_F(WebRequestTest, StoppedRoutineReleasesItsRequest) {
  engine::SceneObject* obj = engine::SceneObject::Create("fetcher");
  auto* f = obj->AddComponent<Fetcher>();
  f->StartRoutine(f->Fetch(Url("/slow")));
  for (int i = 0; i < 5; ++i) rt_.Step(1.0 / 60);
  // Only the suspended routine owns the request at this point, as the test takes no lock on it.
  ASSERT_FALSE(f->request.expired());
  EXPECT_EQ(rt_.web().activeCount(), 1u);

  obj->SetActive(false);  // stops the routine; its frame and locals go with it
  EXPECT_TRUE(f->request.expired());
  EXPECT_EQ(rt_.web().activeCount(), 0u);
  // Further frames show that nothing tries to resume the destroyed routine.
  for (int i = 0; i < 5; ++i) rt_.Step(1.0 / 60);
  EXPECT_FALSE(f->finished);
}

TEST_F(WebRequestTest, DroppedOrAbortedRequestLeavesThePump) {
  auto dropped = WebRequest::Get(Url("/slow"));
  dropped->Send();
  auto aborted = WebRequest::Get(Url("/slow"));
  aborted->Send();
  rt_.Step(1.0 / 60);
  EXPECT_EQ(rt_.web().activeCount(), 2u);
  // This was the last owner: the pump does not keep a request alive, so letting go of it cancels
  // the transfer at once.
  dropped.reset();
  EXPECT_EQ(rt_.web().activeCount(), 1u);
  aborted->Abort();
  EXPECT_EQ(rt_.web().activeCount(), 0u);
  // Unlike the dropped one, an aborted request still exists and reports how it ended.
  EXPECT_TRUE(aborted->isDone());
  EXPECT_TRUE(aborted->isNetworkError());
  rt_.Step(1.0 / 60);
}

TEST_F(WebRequestTest, RequestOutlivingItsRuntimeEnds) {
  std::shared_ptr<WebRequest> r;
  {
    // A second runtime beside the fixture's; the count below shows that the request went to this
    // one's pump.
    engine::Runtime inner;
    r = WebRequest::Get(Url("/slow"));
    r->Send();
    inner.Step(1.0 / 60);
    EXPECT_EQ(inner.web().activeCount(), 1u);
  }
  // Destroying the runtime finished the request, so code that polls isDone does not wait forever.
  EXPECT_TRUE(r->isDone());
  EXPECT_TRUE(r->isNetworkError());
  // The request is destroyed after its pump, and so must not reach back into it.
  r.reset();
  rt_.Step(1.0 / 60);
}

// A self-signed certificate for 127.0.0.1 and its key, as PEM files.
bool WriteSelfSignedCertificate(const std::string& certPath, const std::string& keyPath) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool ok = key && cert;
  if (ok) {
    // The field counts from zero, so 2 means X.509 version 3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago to an hour ahead, so the dates are in order and cannot be the reason
    // for a refusal.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // Points into the certificate, which keeps ownership; the name is not freed separately.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    // Issuer and subject are the same name, and the key signs its own certificate: that makes it
    // self-signed.
    X509_set_issuer_name(cert, name);
    // Signing comes last because the signature covers all the fields set above. X509_sign returns
    // the signature's size, or 0 on failure.
    ok = X509_sign(cert, key, EVP_sha256()) > 0;
  }
  if (ok) {
    std::FILE* c = std::fopen(certPath.c_str(), "w");
    std::FILE* k = std::fopen(keyPath.c_str(), "w");
    // The null cipher and passphrase write the key unencrypted, so the server can load it without
    // asking.
    ok = c && k && PEM_write_X509(c, cert) == 1 && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (c) std::fclose(c);
    if (k) std::fclose(k);
  }
  // Both calls accept null, so this also cleans up when creating the key or the certificate
  // failed. The certificate holds its own reference to the key, so each is freed once.
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

TEST_F(WebRequestTest, UntrustedCertificateIsRefused) {
  // The process id keeps test programs that run at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("tls-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string certPath = (dir / "cert.pem").string(), keyPath = (dir / "key.pem").string();
  ASSERT_TRUE(WriteSelfSignedCertificate(certPath, keyPath));

  httplib::SSLServer tls(certPath.c_str(), keyPath.c_str());
  ASSERT_TRUE(tls.is_valid());
  tls.set_keep_alive_max_count(1);
  tls.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
  std::thread thread;
  const int port = Listen(tls, thread);
  ASSERT_GT(port, 0);

  auto r = WebRequest::Get("https://127.0.0.1:" + std::to_string(port) + "/hello");
  r->Send();
  // The result is checked only after the server is stopped, the thread joined and the files
  // removed, since a failing ASSERT leaves the test at once.
  const bool done = StepUntilDone(*r);
  tls.stop();
  thread.join();
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(done);
  // The server would answer "hello" to any client that accepts its certificate, so the error and
  // the empty text show that the connection was given up before a reply was read.
  EXPECT_TRUE(r->isNetworkError());
  EXPECT_EQ(r->text(), "");
}

}  // namespace
