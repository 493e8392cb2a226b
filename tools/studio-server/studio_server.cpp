// The studio server stand-in: request handlers over the catalog folder.
#include "studio-server/studio_server.hpp"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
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

// A regular file's bytes, up to `cap`; nothing for anything else (a pipe is not waited on).
std::optional<std::string> ReadWholeFile(const fs::path& path, size_t cap) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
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

// ---- connections ----

// One connection's socket with deadlines: a request (its line, headers and form) must arrive
// within `request` seconds of its first byte, and a reply must leave within the same time once
// it starts, however slowly the peer trickles its bytes. Reads are buffered, as the request
// reader asks for one byte at a time.
class DeadlineStream final : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;
  DeadlineStream(socket_t sock, double requestSeconds)
      : sock_(sock), budget_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(requestSeconds))) {}

  void BeginRequest() {
    deadline_ = Clock::now() + budget_;
    writing_ = false;
  }
  bool timedOut() const { return timedOut_; }

  bool is_readable() const override { return buffered() > 0 || Wait(POLLIN); }
  bool is_writable() const override { return Wait(POLLOUT); }

  ssize_t read(char* ptr, size_t size) override {
    if (buffered() == 0) {
      if (!Wait(POLLIN)) return -1;
      ssize_t n;
      do n = ::recv(sock_, buf_, sizeof buf_, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      begin_ = 0;
      end_ = size_t(n);
    }
    const size_t n = std::min(size, buffered());
    std::memcpy(ptr, buf_ + begin_, n);
    begin_ += n;
    return ssize_t(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!writing_) {  // the request has been read: the reply gets a fresh budget
      writing_ = true;
      deadline_ = Clock::now() + budget_;
    }
    if (!Wait(POLLOUT)) return -1;
    ssize_t n;
    do n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(false, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Address(true, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  size_t buffered() const { return end_ - begin_; }

  // Waits for the socket until the deadline; false (and timed out) once it has passed.
  bool Wait(short events) const {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left <= 0) {
        timedOut_ = true;
        return false;
      }
      pollfd p{sock_, events, 0};
      const int r = ::poll(&p, 1, int(std::min<long long>(left, 1000)));
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
    }
  }

  void Address(bool local, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    auto* a = reinterpret_cast<sockaddr*>(&addr);
    if ((local ? ::getsockname(sock_, a, &len) : ::getpeername(sock_, a, &len)) != 0) return;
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

  socket_t sock_;
  Clock::duration budget_;
  mutable Clock::time_point deadline_{};
  mutable bool timedOut_ = false;
  bool writing_ = false;
  char buf_[4096];
  size_t begin_ = 0, end_ = 0;
};

// The library's server with our own connection loop: the same keep-alive rules, but every
// request and reply under a deadline (DeadlineStream), and a connection that idles past
// `idleSeconds` closed. The library calls process_and_close_socket for each accepted connection
// on one of its workers.
class GuardedServer final : public httplib::Server {
 public:
  GuardedServer(const StudioServerDesc& desc, std::function<void(const std::string&)> log, std::string service)
      : requestSeconds_(desc.requestSeconds), idleSeconds_(desc.idleSeconds), keepAlive_(desc.keepAlive),
        log_(std::move(log)), service_(std::move(service)) {
    const size_t workers = size_t(std::max(1, desc.workers));
    new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    DeadlineStream stream(sock, requestSeconds_);
    const int requests = keepAlive_ ? int(CPPHTTPLIB_KEEPALIVE_MAX_COUNT) : 1;
    bool ok = false;
    for (int n = 0; n < requests && svr_sock_ != INVALID_SOCKET && WaitForRequest(sock); ++n) {
      stream.BeginRequest();
      bool closed = false;
      ok = process_request(stream, n + 1 == requests, closed, nullptr);
      if (stream.timedOut()) {
        std::string ip;
        int port = 0;
        stream.get_remote_ip_and_port(ip, port);
        log_("studio-server: " + service_ + " connection from " + ip + ":" + std::to_string(port) +
             " closed: a request or reply took longer than " + std::to_string(int(requestSeconds_)) + " s");
        break;
      }
      if (!ok || closed) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

  // Waits for the first byte of the next request; false when the connection idles too long,
  // closes, or the server stops.
  bool WaitForRequest(socket_t sock) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(idleSeconds_);
    while (svr_sock_ != INVALID_SOCKET) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{sock, POLLIN, 0};
      const int r = ::poll(&p, 1, int(std::min<long long>(left, 100)));
      if (r > 0) return (p.revents & POLLIN) != 0;
      if (r < 0 && errno != EINTR) return false;
    }
    return false;
  }

  double requestSeconds_;
  double idleSeconds_;
  bool keepAlive_;
  std::function<void(const std::string&)> log_;
  std::string service_;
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
    const std::string file = ResolveCatalogFile((fs::path(dir_) / "projects").string(), std::to_string(id) + ".json");
    if (file.empty()) return std::nullopt;
    auto text = ReadWholeFile(file, kMaxProjectBytes);
    if (!text) {
      failure = {500, "Catalog file " + file + " cannot be read"};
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
      const std::string file = ResolveCatalogFile(projects, entry.path().filename().string());
      if (file.empty()) continue;
      auto text = ReadWholeFile(file, kMaxProjectBytes);
      if (!text) continue;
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

std::string ResolveCatalogFile(const std::string& root, const std::string& fileLink) {
  if (fileLink.empty() || fileLink.front() == '/' || fileLink.find('\\') != std::string::npos ||
      fileLink.find('\0') != std::string::npos)
    return {};
  for (const auto& part : fs::path(fileLink))
    if (part == ".." || part == ".") return {};
  std::error_code ec;
  const fs::path base = fs::canonical(root, ec);
  if (ec) return {};
  const fs::path real = fs::canonical(base / fileLink, ec);
  if (ec || !fs::is_regular_file(real, ec)) return {};
  // Links inside the folder may not lead out of it.
  const fs::path rel = real.lexically_relative(base);
  if (rel.empty() || *rel.begin() == "..") return {};
  return real.string();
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
  // Bound already: connections wait in the backlog until the accept loops run.
  auto ended = std::make_shared<std::atomic<int>>(0);
  studioThread_ = std::thread([this, ended] {
    studio_->listen_after_bind();
    ++*ended;
  });
  regionThread_ = std::thread([this, ended] {
    region_->listen_after_bind();
    ++*ended;
  });
  // A stop before the accept loops run would be missed and leave them running; Start returns
  // only once both are up (or one has given up).
  while ((!studio_->is_running() || !region_->is_running()) && *ended == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (*ended != 0) return fail("a service stopped while starting");
  return true;
}

void StudioServer::Stop() {
  if (studio_) studio_->stop();
  if (region_) region_->stop();
  if (studioThread_.joinable()) studioThread_.join();
  if (regionThread_.joinable()) regionThread_.join();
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
    const std::string file = ResolveCatalogFile(adsRoot, req.matches[1].str());
    if (file.empty()) return Reply(res, 404, "No such creative in the catalog");
    auto bytes = ReadWholeFile(file, kMaxCreativeBytes);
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
