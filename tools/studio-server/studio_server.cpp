// The studio server stand-in: request handlers over the catalog folder.
#include "studio-server/studio_server.hpp"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string_view>
#include <thread>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <climits>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace studio {
namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr int kMaxPromoted = 1000;  // upper bound of "Count" in a creative request

// A reply that is not a catalog answer: status and body.
struct Failure {
  int status;
  std::string body;
};

bool ConstantTimeEquals(const std::string& a, const std::string& b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// A decimal 32-bit integer with nothing around it.
std::optional<int32_t> ParseId(const std::string& text) {
  if (text.empty() || text.size() > 11) return std::nullopt;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  const long long v = std::stoll(text);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(v);
}

bool IsPlatformName(const std::string& p) { return p == "Google" || p == "Apple" || p == "Amazon" || p == "UDP"; }

constexpr size_t kMaxProjectBytes = size_t(1) << 20;    // a project file is a few kilobytes
constexpr size_t kMaxCreativeBytes = size_t(64) << 20;  // videos are the largest creatives

// A regular file's bytes from an open descriptor, up to `cap`; nothing for anything else. The
// descriptor is closed.
std::optional<std::string> ReadWholeFile(int fd, size_t cap) {
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= cap) {
    out.emplace();
    char buf[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || out->size() + size_t(n) > cap) {
        out.reset();
        break;
      }
      if (n == 0) break;
      out->append(buf, size_t(n));
    }
  }
  ::close(fd);
  return out;
}

// Deeper than a catalog file ever nests (a project file has four or five levels); a file past it
// is refused before it is parsed, as writing such a value back out recurses once per level.
constexpr int kMaxJsonDepth = 64;

// Whether JSON text nests arrays and objects deeper than `max` (strings are skipped).
bool NestedDeeperThan(const std::string& text, int max) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// ---- connections ----
//
// Connections are not given to a worker while their request is still arriving: one thread per
// service (the gatherer) polls every open connection and buffers its bytes until the request
// (line, headers and body) is whole, then a worker serves it from that buffer and the connection
// goes back to the gatherer for the next one. A slow client therefore holds a buffer, never a
// worker, and is closed when its request deadline passes.

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxHeadBytes = 16 * 1024;      // request line and headers
constexpr size_t kMaxBodyBytes = 64 * 1024;      // the services' payload limit
constexpr size_t kMaxConnections = 4096;         // open connections per service
constexpr int kBacklog = 4096;                   // connections waiting to be accepted
constexpr int kAcceptThreads = 4;                // the studio service's; the region service has one
constexpr size_t kWriteBufferBytes = 64 * 1024;  // a reply leaves in pieces of this size

Clock::duration Seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What is wrong with how a request says where its body ends, or empty when nothing is: one
// Content-Length of digits only, or one Transfer-Encoding "chunked" without a length. Anything
// else could be read two ways (by us and by a proxy in front of us), so it is refused.
std::string FramingFault(size_t lengths, std::string_view length, size_t encodings, std::string_view encoding) {
  if (lengths > 1) return "more than one Content-Length";
  if (lengths == 1 && !AllDigits(length)) return "Content-Length is not a length";
  if (encodings > 0 && lengths > 0) return "both Transfer-Encoding and Content-Length";
  if (encodings > 1 || (encodings == 1 && !EqualsNoCase(encoding, "chunked")))
    return "Transfer-Encoding other than chunked";
  return {};
}

std::string FramingFault(const httplib::Request& req) {
  const size_t lengths = req.get_header_value_count("Content-Length");
  const size_t encodings = req.get_header_value_count("Transfer-Encoding");
  return FramingFault(lengths, Trimmed(req.get_header_value("Content-Length")), encodings,
                      Trimmed(req.get_header_value("Transfer-Encoding")));
}

// How far a request in a connection's buffer has arrived.
struct Arrival {
  enum State { Partial, Whole, Unreadable } state = Partial;  // Unreadable: served as it is
  bool expectsContinue = false;  // the head is in and the client waits for "100 Continue"
};

// Where the chunked body starting at `at` ends: Whole, Partial, or Unreadable.
Arrival::State ChunkedBodyEnd(std::string_view in, size_t at) {
  size_t total = 0;
  for (;;) {
    const size_t nl = in.find('\n', at);
    if (nl == std::string_view::npos) return in.size() - at > 1024 ? Arrival::Unreadable : Arrival::Partial;
    std::string_view line = Trimmed(in.substr(at, nl - at));
    line = line.substr(0, line.find(';'));
    if (line.empty() || line.size() > 8 || line.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
      return Arrival::Unreadable;
    const size_t size = std::stoul(std::string(line), nullptr, 16);
    at = nl + 1;
    if (size == 0) {  // trailers, up to an empty line
      for (;;) {
        const size_t end = in.find('\n', at);
        if (end == std::string_view::npos) return in.size() - at > kMaxHeadBytes ? Arrival::Unreadable : Arrival::Partial;
        if (Trimmed(in.substr(at, end - at)).empty()) return Arrival::Whole;
        at = end + 1;
      }
    }
    total += size;
    if (total > kMaxBodyBytes) return Arrival::Unreadable;  // the library refuses it (413)
    if (in.size() < at + size) return Arrival::Partial;
    at += size;
    const size_t end = in.find('\n', at);
    if (end == std::string_view::npos) return in.size() - at > 2 ? Arrival::Unreadable : Arrival::Partial;
    at = end + 1;
  }
}

Arrival RequestArrival(std::string_view in) {
  size_t at = in.find('\n');
  if (at == std::string_view::npos) return {in.size() > kMaxHeadBytes ? Arrival::Unreadable : Arrival::Partial};
  if (Trimmed(in.substr(0, at)).empty()) return {Arrival::Unreadable};  // no request line
  ++at;
  size_t lengths = 0, encodings = 0;
  std::string_view length, encoding;
  bool expect = false;
  for (;;) {
    const size_t nl = in.find('\n', at);
    if (nl == std::string_view::npos) return {in.size() > kMaxHeadBytes ? Arrival::Unreadable : Arrival::Partial};
    const std::string_view line = in.substr(at, nl - at);
    at = nl + 1;
    if (Trimmed(line).empty()) break;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon), value = Trimmed(line.substr(colon + 1));
    if (EqualsNoCase(name, "Content-Length")) ++lengths, length = value;
    else if (EqualsNoCase(name, "Transfer-Encoding")) ++encodings, encoding = value;
    else if (EqualsNoCase(name, "Expect")) expect = EqualsNoCase(value, "100-continue");
  }
  if (at > kMaxHeadBytes || !FramingFault(lengths, length, encodings, encoding).empty()) return {Arrival::Unreadable};
  if (encodings == 1) {
    const Arrival::State state = ChunkedBodyEnd(in, at);
    return {state, state == Arrival::Partial && expect && in.size() == at};
  }
  if (lengths == 0) return {Arrival::Whole};
  if (length.size() > 18) return {Arrival::Unreadable};
  const size_t body = std::stoull(std::string(length));
  if (body > kMaxBodyBytes) return {Arrival::Unreadable};  // the library refuses it (413)
  if (in.size() - at < body) return {Arrival::Partial, expect && in.size() == at};
  return {Arrival::Whole};
}

// A connection between its requests.
struct Connection {
  socket_t sock = INVALID_SOCKET;
  std::string in;                  // bytes received and not yet served
  Clock::time_point requestEnd{};  // the deadline of the request in `in`
  Clock::time_point idleEnd{};     // the deadline for the next request to start
  int served = 0;                  // requests served on it
  bool continued = false;          // "100 Continue" sent for the request in `in`
  bool ended = false;              // the client has sent all it will (it may still read)
};

void CloseSocket(socket_t sock) {
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

// One request served from a connection's buffer: reading never waits for the client (the
// buffer ends where the request does), and the reply leaves under a deadline.
class BufferedStream final : public httplib::Stream {
 public:
  BufferedStream(Connection& c, double replySeconds) : c_(c), budget_(Seconds(replySeconds)) {}

  bool timedOut() const { return timedOut_; }
  bool ranOut() const { return ranOut_; }  // the request asked for more than had arrived
  // The bytes of the request that were read go; a pipelined next request stays.
  void Consume() { c_.in.erase(0, at_); }

  bool is_readable() const override { return at_ < c_.in.size(); }
  bool is_writable() const override { return !timedOut_; }

  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, c_.in.size() - at_);
    if (n == 0) ranOut_ = true;
    std::memcpy(ptr, c_.in.data() + at_, n);
    at_ += n;
    return ssize_t(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!started_) {
      started_ = true;
      deadline_ = Clock::now() + budget_;
      // The gatherer answered the client's "Expect: 100-continue" already.
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      if (c_.continued && std::string_view(ptr, size) == kContinue) {
        started_ = false;
        return ssize_t(size);
      }
    }
    out_.append(ptr, size);
    if (out_.size() >= kWriteBufferBytes && !Flush()) return -1;
    return ssize_t(size);
  }

  // Sends what is buffered; false when the peer is gone or the deadline passed.
  bool Flush() {
    size_t sent = 0;
    while (sent < out_.size()) {
      const ssize_t n = ::send(c_.sock, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += size_t(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left <= 0) {
        timedOut_ = true;
        return false;
      }
      pollfd p{c_.sock, POLLOUT, 0};
      if (::poll(&p, 1, int(std::min<long long>(left, 1000))) < 0 && errno != EINTR) return false;
    }
    out_.clear();
    return true;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(c_.sock, false, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Address(c_.sock, true, ip, port); }
  socket_t socket() const override { return c_.sock; }

  static void Address(socket_t sock, bool local, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    auto* a = reinterpret_cast<sockaddr*>(&addr);
    if ((local ? ::getsockname(sock, a, &len) : ::getpeername(sock, a, &len)) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
      ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      port = ntohs(v4->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
      ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
      port = ntohs(v6->sin6_port);
    }
    ip = text;
  }

 private:
  Connection& c_;
  Clock::duration budget_;
  Clock::time_point deadline_{};
  bool started_ = false, timedOut_ = false, ranOut_ = false;
  size_t at_ = 0;
  std::string out_;
};

// Set while a worker serves a request that must be the connection's last (its framing was
// refused, so where the next request would start is unknown).
thread_local bool tCloseAfterReply = false;

// The library's server (its routing and request parsing) with our own connection handling (see
// above): acceptor threads take connections, the gatherer waits for whole requests, `workers`
// threads serve them.
class GuardedServer final : public httplib::Server {
 public:
  GuardedServer(const StudioServerDesc& desc, std::function<void(const std::string&)> log, std::string service)
      : requestSeconds_(desc.requestSeconds), idleSeconds_(desc.idleSeconds), keepAlive_(desc.keepAlive),
        log_(std::move(log)), service_(std::move(service)),
        pool_(size_t(std::max(1, desc.workers))) {
    const std::string name = service_ == "studio" ? "studio server" : "region service";
    set_pre_routing_handler([name](const httplib::Request& req, httplib::Response& res) {
      const std::string fault = FramingFault(req);
      if (fault.empty()) return HandlerResponse::Unhandled;
      tCloseAfterReply = true;
      res.status = 400;
      res.set_header("Connection", "close");
      res.set_content("Bad request: the " + name + " cannot read it (" + fault + ")", "text/plain");
      return HandlerResponse::Handled;
    });
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    gatherer_ = std::thread([this] { Gather(); });
  }

  ~GuardedServer() override {
    StopAccepting();
    stopping_ = true;
    Wake();
    gatherer_.join();  // closes the connections between requests
    pool_.shutdown();  // requests being served finish (their replies are under a deadline)
    for (auto& c : incoming_) CloseSocket(c.sock);
    if (wake_ >= 0) ::close(wake_);
  }

  // Accepts connections on the bound socket with `threads` threads of its own (the library's
  // accept loop takes one connection at a time, a burst of them queues behind it). The library
  // listens with a backlog of five; bursts of connections need far more.
  void StartAccepting(int threads) {
    ::listen(svr_sock_, kBacklog);
    for (int i = 0; i < threads; ++i) acceptors_.emplace_back([this] { Accept(); });
  }

  void StopAccepting() {
    accepting_ = false;
    const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock == INVALID_SOCKET) return;
    ::shutdown(sock, SHUT_RDWR);  // wakes the threads waiting in accept
    for (auto& t : acceptors_) t.join();
    acceptors_.clear();
    ::close(sock);
  }

 private:
  void Accept() {
    const socket_t listening = svr_sock_;
    while (accepting_) {
      const socket_t sock = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (sock >= 0) {
        Take(sock);
        continue;
      }
      if (!accepting_) break;
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EPROTO) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // out of descriptors for now
        continue;
      }
      log_("studio-server: " + service_ + " stopped accepting connections: " + std::strerror(errno));
      break;
    }
  }

  // A new connection (non-blocking already).
  bool Take(socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    Connection c;
    c.sock = sock;
    const auto now = Clock::now();
    c.idleEnd = now + Seconds(idleSeconds_);
    // Most clients send their request at once: it goes straight to a worker.
    if (Receive(c, now) && (c.in.empty() || !Check(c, now))) Return(std::move(c));
    return true;
  }

  // Reads what has arrived on c; false when c is closed (the peer failed, or ended without a
  // request to answer).
  bool Receive(Connection& c, Clock::time_point now) {
    char buf[16 * 1024];
    for (;;) {
      const ssize_t n = ::recv(c.sock, buf, sizeof buf, 0);
      if (n > 0) {
        if (c.in.empty()) c.requestEnd = now + Seconds(requestSeconds_);
        c.in.append(buf, size_t(n));
        if (c.in.size() > kMaxHeadBytes + kMaxBodyBytes) return true;  // served as it is
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n == 0 && !c.in.empty()) {  // what it sent is still answered
        c.ended = true;
        return true;
      }
      CloseSocket(c.sock);
      return false;
    }
  }

  // Gives a connection (new, or after a reply) to the gatherer.
  void Return(Connection c) {
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back(std::move(c));
    }
    Wake();
  }

  void Wake() {
    const uint64_t one = 1;
    if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0) {
      // Already signalled (the counter is full): the gatherer wakes anyway.
    }
  }

  void LogTimeout(socket_t sock) {
    std::string ip;
    int port = 0;
    BufferedStream::Address(sock, false, ip, port);
    log_("studio-server: " + service_ + " connection from " + ip + ":" + std::to_string(port) +
         " closed: a request or reply took longer than " + std::to_string(int(requestSeconds_)) + " s");
  }

  // Serves one whole request of c on a worker, then returns c to the gatherer or closes it.
  void Serve(Connection c) {
    BufferedStream stream(c, requestSeconds_);
    const bool last = !keepAlive_ || c.served + 1 >= int(CPPHTTPLIB_KEEPALIVE_MAX_COUNT) || stopping_;
    bool closed = false;
    tCloseAfterReply = false;
    const bool ok = process_request(stream, last, closed, nullptr) && stream.Flush();
    if (stream.timedOut()) LogTimeout(c.sock);
    stream.Consume();
    if (!ok || closed || last || tCloseAfterReply || stream.ranOut() || stopping_ || (c.ended && c.in.empty())) {
      CloseSocket(c.sock);
      return;
    }
    ++c.served;
    c.continued = false;
    c.requestEnd = {};
    c.idleEnd = Clock::now() + Seconds(idleSeconds_);
    Return(std::move(c));
  }

  void Gather() {
    std::unordered_map<socket_t, Connection> open;  // waiting for (the rest of) a request
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    auto watch = [ep](socket_t sock) {
      epoll_event ev{};
      ev.events = EPOLLIN | EPOLLRDHUP;
      ev.data.fd = sock;
      return ::epoll_ctl(ep, EPOLL_CTL_ADD, sock, &ev) == 0;
    };
    auto forget = [ep](socket_t sock) { ::epoll_ctl(ep, EPOLL_CTL_DEL, sock, nullptr); };
    watch(wake_);
    auto lastRefusalLog = Clock::time_point{};
    auto nextSweep = Clock::now();
    std::vector<epoll_event> events(1024);
    while (!stopping_ && ep >= 0) {
      std::vector<Connection> arrived;
      {
        std::lock_guard lock(mutex_);
        arrived.swap(incoming_);
      }
      auto now = Clock::now();
      for (auto& c : arrived) {
        // A pipelined request may be whole already.
        if (!c.in.empty() && Check(c, now)) continue;
        if (c.ended || open.size() >= kMaxConnections || !watch(c.sock)) {
          if (!c.ended && now - lastRefusalLog > std::chrono::seconds(1)) {
            lastRefusalLog = now;
            log_("studio-server: " + service_ + " connection closed: " + std::to_string(kMaxConnections) +
                 " connections are open already");
          }
          CloseSocket(c.sock);
          continue;
        }
        const socket_t sock = c.sock;
        open.emplace(sock, std::move(c));
      }

      const int n = ::epoll_wait(ep, events.data(), int(events.size()), 50);
      now = Clock::now();
      for (int i = 0; i < n; ++i) {
        const socket_t sock = events[size_t(i)].data.fd;
        if (sock == wake_) {
          uint64_t count;
          if (::read(wake_, &count, sizeof count) < 0) count = 0;
          continue;
        }
        auto it = open.find(sock);
        if (it == open.end()) continue;
        Connection& c = it->second;
        if (!Receive(c, now)) {  // closed (which also ends its watch)
          open.erase(it);
          continue;
        }
        if (c.in.empty()) continue;
        if (Check(c, now)) {  // handed to a worker (which has the socket now)
          forget(sock);
          open.erase(it);
        } else if (c.ended) {  // a request that will never be whole
          CloseSocket(sock);
          open.erase(it);
        }
      }

      // Deadlines are looked at a few times a second.
      if (now < nextSweep) continue;
      nextSweep = now + std::chrono::milliseconds(50);
      for (auto it = open.begin(); it != open.end();) {
        Connection& c = it->second;
        const bool idle = c.in.empty() && now >= c.idleEnd;
        const bool late = !c.in.empty() && now >= c.requestEnd;
        if (!idle && !late) {
          ++it;
          continue;
        }
        if (late) LogTimeout(c.sock);
        forget(c.sock);
        CloseSocket(c.sock);
        it = open.erase(it);
      }
    }
    for (auto& [sock, c] : open) CloseSocket(sock);
    if (ep >= 0) ::close(ep);
  }

  // Hands c to a worker once its request is whole (true); answers "Expect: 100-continue".
  bool Check(Connection& c, Clock::time_point now) {
    if (c.requestEnd == Clock::time_point{}) c.requestEnd = now + Seconds(requestSeconds_);
    const Arrival arrival = RequestArrival(c.in);
    if (arrival.state == Arrival::Partial && !c.ended) {
      if (arrival.expectsContinue && !c.continued) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        c.continued = ::send(c.sock, kContinue.data(), kContinue.size(), MSG_NOSIGNAL) == ssize_t(kContinue.size());
      }
      return false;
    }
    pool_.enqueue([this, conn = std::make_shared<Connection>(std::move(c))]() mutable { Serve(std::move(*conn)); });
    return true;
  }

  double requestSeconds_;
  double idleSeconds_;
  bool keepAlive_;
  std::function<void(const std::string&)> log_;
  std::string service_;
  httplib::ThreadPool pool_;
  std::vector<std::thread> acceptors_;
  std::atomic<bool> accepting_{true};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<Connection> incoming_;  // new connections and those between requests
  int wake_ = -1;                     // wakes the gatherer when incoming_ grows
  std::thread gatherer_;
};

const char* ContentTypeOf(const fs::path& path) {
  const std::string ext = path.extension().string();
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".mp4") return "video/mp4";
  if (ext == ".webm") return "video/webm";
  if (ext == ".json") return "application/json";
  if (ext == ".txt") return "text/plain";
  return "application/octet-stream";
}

// Reads the catalog for one request.
class Catalog {
 public:
  explicit Catalog(std::string dir) : dir_(std::move(dir)) {}

  // The project file of id; nullopt when the catalog has none; a Failure when it is broken.
  std::optional<json> Project(int32_t id, Failure& failure) const {
    // Inside the catalog only: a project file that links out of it is not there.
    const std::string name = std::to_string(id) + ".json";
    const int fd = OpenCatalogFile((fs::path(dir_) / "projects").string(), name);
    if (fd < 0) return std::nullopt;
    const std::string file = "projects/" + name;
    auto text = ReadWholeFile(fd, kMaxProjectBytes);
    if (!text) {
      failure = {500, "Catalog file " + file + " cannot be read"};
      return std::nullopt;
    }
    if (NestedDeeperThan(*text, kMaxJsonDepth)) {
      failure = {500, "Catalog file " + file + " nests deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
      return std::nullopt;
    }
    json data = json::parse(*text, nullptr, false);
    if (data.is_discarded() || !data.is_object()) {
      failure = {500, "Catalog file " + file + " is not a JSON object"};
      return std::nullopt;
    }
    return data;
  }

  // Whether any synced project of the catalog has this signature.
  bool KnowsSignature(const std::string& signature) const {
    std::error_code ec;
    const std::string projects = (fs::path(dir_) / "projects").string();
    for (const auto& entry : fs::directory_iterator(projects, ec)) {
      if (entry.path().extension() != ".json") continue;
      auto text = ReadWholeFile(OpenCatalogFile(projects, entry.path().filename().string()), kMaxProjectBytes);
      if (!text || NestedDeeperThan(*text, kMaxJsonDepth)) continue;
      json data = json::parse(*text, nullptr, false);
      if (!data.is_object()) continue;
      auto sig = data.find("Signature");
      if (sig != data.end() && sig->is_string() && ConstantTimeEquals(sig->get<std::string>(), signature))
        return true;
    }
    return false;
  }

 private:
  std::string dir_;
};

// A form field, or a 400 naming the missing one.
std::optional<std::string> Field(const httplib::Request& req, const std::string& name, Failure& failure) {
  if (!req.has_param(name.c_str())) {
    failure = {400, "Invalid request: missing field " + name};
    return std::nullopt;
  }
  return req.get_param_value(name.c_str());
}

// The project of a sync request after the id, signature and platform checks.
struct SyncedProject {
  json data;
  std::string platform;

  // The section for the platform: its override when there is one, else the default.
  const json* Section(const char* name) const {
    if (auto ov = data.find("PlatformOverrides"); ov != data.end() && ov->is_object()) {
      if (auto p = ov->find(platform); p != ov->end() && p->is_object()) {
        if (auto s = p->find(name); s != p->end()) return &*s;
      }
    }
    auto s = data.find(name);
    return s == data.end() ? nullptr : &*s;
  }
};

std::optional<SyncedProject> CheckProject(const Catalog& catalog, const httplib::Request& req, Failure& failure) {
  auto idText = Field(req, "ProjectId", failure);
  if (!idText) return std::nullopt;
  auto signature = Field(req, "Signature", failure);
  if (!signature) return std::nullopt;
  auto platform = Field(req, "Platform", failure);
  if (!platform) return std::nullopt;
  const auto id = ParseId(*idText);
  if (!id) {
    failure = {200, "Invalid project id"};
    return std::nullopt;
  }
  if (!IsPlatformName(*platform)) {
    failure = {200, "Invalid platform"};
    return std::nullopt;
  }
  failure = {0, {}};
  auto data = catalog.Project(*id, failure);
  if (!data) {
    if (failure.status == 0) failure = {200, "Sorry, project " + std::to_string(*id) + " is not on this server"};
    return std::nullopt;
  }
  auto sig = data->find("Signature");
  if (sig == data->end() || !sig->is_string()) {
    failure = {200, "Sorry, project " + std::to_string(*id) + " is not set up for syncing"};
    return std::nullopt;
  }
  if (!ConstantTimeEquals(sig->get<std::string>(), *signature)) {
    failure = {200, "Signature mismatch"};
    return std::nullopt;
  }
  bool published = false;
  if (auto list = data->find("Platforms"); list != data->end() && list->is_array())
    for (const auto& p : *list)
      if (p.is_string() && p.get<std::string>() == *platform) published = true;
  if (!published) {
    failure = {200, "Sorry, project " + std::to_string(*id) + " is not published for " + *platform};
    return std::nullopt;
  }
  return SyncedProject{std::move(*data), *platform};
}

// Text a client sent, made safe for one log line: control characters become '?', and it is
// cut at `max` bytes.
std::string Printable(const std::string& text, size_t max) {
  std::string out = text.substr(0, max);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

// What a refusal the library made itself says: the reason, in words a developer can act on.
std::string RefusalText(const httplib::Request& req, int status, const char* service) {
  switch (status) {
    case 404: return std::string("No such endpoint on the ") + service;
    case 413:
      if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
        return "Form too large: the " + std::string(service) + " takes forms of at most " +
               std::to_string(kMaxFormBytes) + " bytes";
      return "Request too large for the " + std::string(service);
    case 414: return "Request address too long for the " + std::string(service);
    case 400: return "Bad request: the " + std::string(service) + " cannot read it";
    default: return "Request refused by the " + std::string(service) + " (HTTP " + std::to_string(status) + ")";
  }
}

json Wrapped(json array) { return json{{"Data", std::move(array)}}; }

void Reply(httplib::Response& res, int status, const std::string& body, const char* type = "text/plain") {
  res.status = status;
  res.set_content(body, type);
}

}  // namespace

int OpenCatalogFile(const std::string& root, const std::string& fileLink) {
  if (fileLink.empty() || fileLink.front() == '/' || fileLink.find('\\') != std::string::npos ||
      fileLink.find('\0') != std::string::npos)
    return -1;
  for (const auto& part : fs::path(fileLink))
    if (part == ".." || part == ".") return -1;
  std::error_code ec;
  const fs::path base = fs::canonical(root, ec);
  if (ec) return -1;
  // A handle on whatever the name leads to now (following links), which opens nothing yet; the
  // checks below are made on that handle, so a link swapped in after them changes nothing.
  const int where = ::open((base / fileLink).c_str(), O_PATH | O_CLOEXEC);
  if (where < 0) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(where);
  int fd = -1;
  struct stat found {}, opened {};
  char real[PATH_MAX + 1];
  const ssize_t len = ::readlink(self.c_str(), real, PATH_MAX);
  if (len > 0 && ::fstat(where, &found) == 0 && S_ISREG(found.st_mode)) {
    // Links inside the folder may not lead out of it.
    const fs::path rel = fs::path(std::string(real, size_t(len))).lexically_relative(base);
    if (!rel.empty() && *rel.begin() != "..") {
      fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (fd >= 0 && (::fstat(fd, &opened) != 0 || opened.st_dev != found.st_dev || opened.st_ino != found.st_ino)) {
        ::close(fd);
        fd = -1;
      }
    }
  }
  ::close(where);
  return fd;
}

StudioServer::StudioServer(StudioServerDesc desc) : desc_(std::move(desc)) {}

StudioServer::~StudioServer() { Stop(); }

void StudioServer::Log(const std::string& line) const {
  if (desc_.log) {
    desc_.log(line);
  } else {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cerr << line << std::endl;
  }
}

bool StudioServer::Start(int port, int regionPort, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    Stop();
    return false;
  };
  std::error_code ec;
  if (!fs::is_directory(fs::path(desc_.catalogDir) / "projects", ec))
    return fail("catalog folder " + desc_.catalogDir + " has no projects/ folder");

  auto log = [this](const std::string& line) { Log(line); };
  studio_ = std::make_unique<GuardedServer>(desc_, log, "studio");
  region_ = std::make_unique<GuardedServer>(desc_, log, "region");
  for (httplib::Server* server : {studio_.get(), region_.get()}) {
    // Address reuse only: the library's default also shares the port with any other process
    // that asks, so a second server on a busy port would start and split the traffic.
    server->set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<void*>(&yes), sizeof(yes));
    });
  }
  Route();

  port_ = port == 0 ? studio_->bind_to_any_port(kHost) : (studio_->bind_to_port(kHost, port) ? port : -1);
  if (port_ <= 0) return fail("cannot listen on " + std::string(kHost) + ":" + std::to_string(port));
  regionPort_ = regionPort == 0 ? region_->bind_to_any_port(kHost)
                                : (region_->bind_to_port(kHost, regionPort) ? regionPort : -1);
  if (regionPort_ <= 0) return fail("cannot listen on " + std::string(kHost) + ":" + std::to_string(regionPort));
  // Bound already: connections wait in the backlog until they are accepted.
  static_cast<GuardedServer&>(*studio_).StartAccepting(kAcceptThreads);
  static_cast<GuardedServer&>(*region_).StartAccepting(1);
  return true;
}

void StudioServer::Stop() {
  studio_.reset();
  region_.reset();
}

std::string StudioServer::studioUrl() const { return std::string("http://") + kHost + ":" + std::to_string(port_); }
std::string StudioServer::regionUrl() const {
  return std::string("http://") + kHost + ":" + std::to_string(regionPort_);
}

void StudioServer::Route() {
  const Catalog catalog(desc_.catalogDir);
  // Method, path (no query, no form), status and size: nothing the client sent as a value, and
  // what it sent as method and path made printable (a bad request's method is whatever it sent).
  auto logger = [this](const char* service) {
    return [this, service](const httplib::Request& req, const httplib::Response& res) {
      Log(std::string("studio-server: ") + service + " " + Printable(req.method, 16) + " " +
          Printable(req.path, 300) + " -> " + std::to_string(res.status) + " (" + std::to_string(res.body.size()) +
          " bytes)");
    };
  };
  studio_->set_logger(logger("studio"));
  region_->set_logger(logger("region"));
  studio_->set_payload_max_length(64 * 1024);
  region_->set_payload_max_length(64 * 1024);

  // The start-up sync: project record, placement table, mediation keys.
  studio_->Post("/tsy/fetchproject.php", [catalog](const httplib::Request& req, httplib::Response& res) {
    Failure f{0, {}};
    if (!Field(req, "Version", f)) return Reply(res, f.status, f.body);
    auto project = CheckProject(catalog, req, f);
    if (!project) return Reply(res, f.status, f.body);
    const json* record = project->Section("Project");
    if (!record || !record->is_object()) return Reply(res, 200, "Sorry, project record not synced");
    Reply(res, 200, record->dump(), "application/json");
  });
  studio_->Post("/tsy/fetchadplacements.php", [catalog](const httplib::Request& req, httplib::Response& res) {
    Failure f{0, {}};
    auto project = CheckProject(catalog, req, f);
    if (!project) return Reply(res, f.status, f.body);
    const json* rows = project->Section("Placements");
    if (!rows || !rows->is_array()) return Reply(res, 200, "Sorry, no ad placements synced");
    Reply(res, 200, Wrapped(*rows).dump(), "application/json");
  });
  studio_->Post("/pl/fetchMediationData.php", [catalog](const httplib::Request& req, httplib::Response& res) {
    Failure f{0, {}};
    auto project = CheckProject(catalog, req, f);
    if (!project) return Reply(res, f.status, f.body);
    const json* keys = project->Section("MediationKeys");
    // No keys at all is answered with the empty text.
    if (!keys || !keys->is_array() || keys->empty()) return Reply(res, 200, "");
    Reply(res, 200, Wrapped(*keys).dump(), "application/json");
  });

  // Cross-promotion: promoted projects with their texts, then their creatives.
  studio_->Post("/velmarads/scripts/fetchcpproject.php", [catalog](const httplib::Request& req, httplib::Response& res) {
    Failure f{0, {}};
    if (!Field(req, "Brand", f) || !Field(req, "Category", f)) return Reply(res, f.status, f.body);
    auto project = CheckProject(catalog, req, f);
    if (!project) return Reply(res, f.status, f.body);
    json ids = json::array(), texts = json::array();
    if (auto cp = project->data.find("CrossPromo"); cp != project->data.end() && cp->is_object()) {
      std::vector<int32_t> promoted;
      if (auto list = cp->find("Promotes"); list != cp->end() && list->is_array())
        for (const auto& id : *list)
          if (id.is_number_integer()) {
            promoted.push_back(id.get<int32_t>());
            ids.push_back({{"Id", id.get<int32_t>()}});
          }
      if (auto list = cp->find("PromoTexts"); list != cp->end() && list->is_array())
        for (const auto& t : *list)
          if (t.is_object() && t.contains("Project") && t["Project"].is_number_integer() &&
              std::find(promoted.begin(), promoted.end(), t["Project"].get<int32_t>()) != promoted.end())
            texts.push_back(t);
    }
    if (ids.empty()) return Reply(res, 200, "No Promo Message Synced");
    Reply(res, 200, Wrapped(ids).dump() + "\n" + Wrapped(texts).dump());
  });
  studio_->Post("/velmarads/scripts/fetchcpadurl.php", [catalog](const httplib::Request& req, httplib::Response& res) {
    Failure f{0, {}};
    auto signature = Field(req, "Signature", f);
    auto platform = signature ? Field(req, "Platform", f) : std::nullopt;
    auto countText = platform ? Field(req, "Count", f) : std::nullopt;
    if (!countText) return Reply(res, f.status, f.body);
    const auto count = ParseId(*countText);
    if (!count || *count < 0 || *count > kMaxPromoted) return Reply(res, 200, "Invalid count");
    if (!IsPlatformName(*platform)) return Reply(res, 200, "Invalid platform");
    if (!catalog.KnowsSignature(*signature)) return Reply(res, 200, "Signature mismatch");
    json creatives = json::array();
    for (int32_t n = 1; n <= *count; ++n) {
      auto idText = Field(req, "ProjectId" + std::to_string(n), f);
      if (!idText) return Reply(res, f.status, f.body);
      const auto id = ParseId(*idText);
      if (!id) return Reply(res, 200, "Invalid project id");
      auto promoted = catalog.Project(*id, f);
      if (f.status != 0) return Reply(res, f.status, f.body);
      if (!promoted) continue;
      const std::string name = promoted->value("Name", std::string("Project ") + std::to_string(*id));
      auto list = promoted->find("Creatives");
      if (list == promoted->end() || !list->is_array()) continue;
      for (const auto& c : *list) {
        if (!c.is_object()) continue;
        std::string link;
        if (auto d = c.find("DownloadLink"); d != c.end()) {
          if (d->is_string()) link = d->get<std::string>();
          else if (d->is_object() && d->contains(*platform) && (*d)[*platform].is_string())
            link = (*d)[*platform].get<std::string>();
        }
        creatives.push_back({{"Name", name},
                             {"Project", *id},
                             {"AdType", c.value("AdType", 0)},
                             {"FileLink", c.value("FileLink", std::string())},
                             {"DownloadLink", link}});
      }
    }
    Reply(res, 200, Wrapped(creatives).dump(), "application/json");
  });
  const std::string adsRoot = (fs::path(desc_.catalogDir) / "ads").string();
  studio_->Get(R"(/velmarads/ads/(.+))", [adsRoot](const httplib::Request& req, httplib::Response& res) {
    const std::string file = req.matches[1].str();
    const int fd = OpenCatalogFile(adsRoot, file);
    if (fd < 0) return Reply(res, 404, "No such creative in the catalog");
    auto bytes = ReadWholeFile(fd, kMaxCreativeBytes);
    if (!bytes) return Reply(res, 500, "Creative cannot be read");
    res.status = 200;
    res.set_content(std::move(*bytes), ContentTypeOf(file));
  });
  studio_->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (res.body.empty()) res.set_content(RefusalText(req, res.status, "studio server"), "text/plain");
  });

  // The consent-region service.
  const bool eea = desc_.eea;
  region_->Get("/getconfig/pubvendors", [eea](const httplib::Request&, httplib::Response& res) {
    Reply(res, 200, json{{"is_request_in_eea_or_unknown", eea}}.dump(), "application/json");
  });
  region_->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (res.body.empty()) res.set_content(RefusalText(req, res.status, "region service"), "text/plain");
  });
}

}  // namespace studio
