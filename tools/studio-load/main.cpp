// studio-load: a load probe for the local studio server, on loopback only.
//
//   studio-load --port N [--slow N] [--concurrent N] [--rate R] [--requests N] [--max-seconds S]
//
// Keeps `--concurrent` ordinary requests in flight (the start-up sync's project request of the
// demo catalog, one per connection) until `--requests` have been answered; with `--rate` they
// start at that many a second instead (at most `--concurrent` in flight), whether or not the
// earlier ones have been answered, as independent clients would. Meanwhile `--slow`
// clients hold connections open by sending a request's header one byte every 100 ms (a client
// the server closes is replaced). Prints the latency of the ordinary requests (from connecting
// to the last byte of the reply): median, 90th and 99th percentile and the slowest, and how many
// failed. Every request goes to 127.0.0.1; the run stops after --max-seconds whatever happens.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSignature = "passchain-local-dev-signature-0000000000";
constexpr double kRequestTimeout = 10;  // an ordinary request that takes longer counts as failed

int Usage(const char* why) {
  std::fprintf(stderr,
               "studio-load: %s\nusage: studio-load --port N [--slow N] [--concurrent N] [--requests N] "
               "[--rate R] [--max-seconds S]\n",
               why);
  return 2;
}

std::string SyncRequest() {
  const std::string form = std::string("ProjectId=1042&Signature=") + kSignature + "&Version=0.1.0&Platform=Google";
  return "POST /tsy/fetchproject.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(form.size()) + "\r\n\r\n" + form;
}

struct Conn {
  bool slow = false;
  Clock::time_point start;
  size_t sent = 0;
  std::string reply;
};

int Open(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

// One client thread's share of the run.
struct Share {
  int port = 0, slow = 0, concurrent = 0, requests = 0;
  double rate = 0;
  Clock::time_point stopAt;
  // Results.
  std::vector<double> latencies;
  int started = 0, failed = 0, slowReplaced = 0;
  double seconds = 0;
};

void Run(Share& share) {
  const int port = share.port, slow = share.slow, concurrent = share.concurrent, requests = share.requests;
  const double rate = share.rate;
  const auto stopAt = share.stopAt;
  std::vector<double>& latencies = share.latencies;
  int& started = share.started;
  int& failed = share.failed;
  int& slowReplaced = share.slowReplaced;
  const std::string request = SyncRequest();
  const std::string slowHead = "POST /tsy/fetchproject.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  const int ep = ::epoll_create1(EPOLL_CLOEXEC);
  std::unordered_map<int, Conn> conns;
  auto add = [&](bool isSlow) {
    const int fd = Open(port);
    if (fd < 0) return false;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
    ev.data.fd = fd;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    conns[fd] = Conn{isSlow, Clock::now(), 0, {}};
    return true;
  };
  auto drop = [&](int fd) {
    ::epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    conns.erase(fd);
  };

  for (int i = 0; i < slow; ++i) add(true);
  // The slow clients take their places before the ordinary traffic starts.
  auto nextTrickle = Clock::now();
  int inFlight = 0;
  std::vector<epoll_event> events(4096);
  const auto trafficStart = Clock::now() + std::chrono::milliseconds(slow > 0 ? 500 : 0);
  while (int(latencies.size()) + failed < requests && Clock::now() < stopAt) {
    const auto now = Clock::now();
    if (now >= trafficStart)
      while (inFlight < concurrent && started < requests &&
             (rate <= 0 || now >= trafficStart + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(started / rate)))) {
        if (!add(false)) {
          ++failed;
          ++started;
          continue;
        }
        ++started;
        ++inFlight;
      }
    if (now >= nextTrickle) {  // one more header byte from every slow client
      std::vector<int> closed;
      for (auto& [fd, c] : conns) {
        if (!c.slow) continue;
        const char byte = c.sent < slowHead.size() ? slowHead[c.sent] : 'a';
        if (::send(fd, &byte, 1, MSG_NOSIGNAL) == 1) ++c.sent;
        else if (errno != EAGAIN && errno != EINPROGRESS && errno != ENOTCONN) closed.push_back(fd);
      }
      for (int fd : closed) {
        drop(fd);
        ++slowReplaced;
        add(true);
      }
      nextTrickle = now + std::chrono::milliseconds(100);
    }
    const int n = ::epoll_wait(ep, events.data(), int(events.size()), rate > 0 ? 1 : 10);
    for (int i = 0; i < n; ++i) {
      const int fd = events[size_t(i)].data.fd;
      auto it = conns.find(fd);
      if (it == conns.end()) continue;
      Conn& c = it->second;
      if (c.slow) {
        char buf[4096];
        const ssize_t got = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN)) {  // closed by the server: replaced
          drop(fd);
          ++slowReplaced;
          add(true);
        } else if (events[size_t(i)].events & EPOLLOUT) {
          epoll_event ev{};
          ev.events = EPOLLIN | EPOLLRDHUP;
          ev.data.fd = fd;
          ::epoll_ctl(ep, EPOLL_CTL_MOD, fd, &ev);
        }
        continue;
      }
      bool done = false, bad = false;
      if ((events[size_t(i)].events & EPOLLOUT) && c.sent < request.size()) {
        const ssize_t w = ::send(fd, request.data() + c.sent, request.size() - c.sent, MSG_NOSIGNAL);
        if (w > 0) c.sent += size_t(w);
        else if (errno != EAGAIN) bad = true;
        if (c.sent == request.size()) {
          epoll_event ev{};
          ev.events = EPOLLIN | EPOLLRDHUP;
          ev.data.fd = fd;
          ::epoll_ctl(ep, EPOLL_CTL_MOD, fd, &ev);
        }
      }
      if (!bad && (events[size_t(i)].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) {
        char buf[16384];
        for (;;) {
          const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
          if (got > 0) {
            c.reply.append(buf, size_t(got));
            continue;
          }
          if (got == 0) done = true;
          else if (errno != EAGAIN) bad = true;
          break;
        }
      }
      if (done) {
        if (c.reply.rfind("HTTP/1.1 200", 0) == 0)
          latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - c.start).count());
        else
          ++failed;
      } else if (bad) {
        ++failed;
      }
      if (done || bad) {
        drop(fd);
        --inFlight;
      }
    }
    // Ordinary requests past their time count as failed.
    const auto late = Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kRequestTimeout));
    std::vector<int> expired;
    for (auto& [fd, c] : conns)
      if (!c.slow && c.start < late) expired.push_back(fd);
    for (int fd : expired) {
      drop(fd);
      --inFlight;
      ++failed;
    }
  }
  share.seconds = std::chrono::duration<double>(Clock::now() - trafficStart).count();
  for (auto it = conns.begin(); it != conns.end();) {
    ::close(it->first);
    it = conns.erase(it);
  }
  ::close(ep);
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0, slow = 0, concurrent = 16, requests = 2000;
  double maxSeconds = 60, rate = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
    const char* value = argv[++i];
    char* end = nullptr;
    const double v = std::strtod(value, &end);
    if (!end || *end || v < 0) return Usage(("bad value for " + arg).c_str());
    if (arg == "--port") port = int(v);
    else if (arg == "--slow") slow = int(v);
    else if (arg == "--concurrent") concurrent = int(v);
    else if (arg == "--requests") requests = int(v);
    else if (arg == "--max-seconds") maxSeconds = v;
    else if (arg == "--rate") rate = v;
    else return Usage(("unknown option " + arg).c_str());
  }
  if (port <= 0 || port > 65535) return Usage("--port is required");
  if (rate > 100000 || concurrent < 1 || concurrent > 10000 || requests < 1 || requests > 200000 || slow > 10000 || maxSeconds > 600)
    return Usage("the figures are out of bounds (concurrent 1..10000, requests 1..200000, slow 0..10000, max-seconds 600)");
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < rlim_t(concurrent + slow + 64)) {
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, rlim_t(concurrent + slow + 64));
    ::setrlimit(RLIMIT_NOFILE, &lim);
  }
  constexpr int kThreads = 4;  // client threads, each with its share of the connections
  const auto stopAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(maxSeconds));
  std::vector<Share> shares(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    auto part = [&](int total) { return total / kThreads + (t < total % kThreads ? 1 : 0); };
    shares[size_t(t)] = Share{port, part(slow), std::max(1, part(concurrent)), part(requests), rate / kThreads, stopAt, {}, 0, 0, 0, 0};
  }
  std::vector<std::thread> threads;
  for (auto& share : shares)
    if (share.requests > 0) threads.emplace_back([&share] { Run(share); });
  for (auto& t : threads) t.join();
  std::vector<double> latencies;
  int failed = 0, started = 0, slowReplaced = 0;
  double seconds = 0;
  for (const auto& share : shares) {
    latencies.insert(latencies.end(), share.latencies.begin(), share.latencies.end());
    failed += share.failed;
    started += share.started;
    slowReplaced += share.slowReplaced;
    seconds = std::max(seconds, share.seconds);
  }
  const size_t answered = latencies.size();
  const double p50 = Percentile(latencies, 0.50), p90 = Percentile(latencies, 0.90),
               p99 = Percentile(latencies, 0.99), worst = latencies.empty() ? 0 : latencies.back();
  std::printf("studio-load: %zu answered, %d failed, %d not sent, in %.2f s with %d in flight at most (%.0f a second) "
              "and %d slow clients (%d replaced)\n",
              answered, failed, requests - started, seconds, concurrent, rate, slow, slowReplaced);
  std::printf("studio-load: latency p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, max %.2f ms\n", p50, p90, p99, worst);
  return failed == 0 && started == requests ? 0 : 1;
}
