// A local stand-in of the studio server and of the consent-region service, for development, the
// demo and integration tests. Both listen on 127.0.0.1 only and answer from a catalog folder,
// read on every request so that edits show up at once:
//
//   projects/<id>.json   one studio project (see below)
//   ads/<FileLink>       creative files served under /velmarads/ads/
//
// A project file: {"Name": text, "Signature": text, "Platforms": [names it is published on],
//   "Project": {project record}, "Placements": [placement rows], "MediationKeys": [key rows],
//   "PlatformOverrides": {"<platform>": {any of Project, Placements, MediationKeys}},
//   "CrossPromo": {"Promotes": [project ids], "PromoTexts": [{"Project", "PromoMessage"}]},
//   "Creatives": [{"AdType", "FileLink", "DownloadLink": text or {"<platform>": text}}]}
// A project without a Signature is only promoted (its creatives are served), never synced.
// Error replies carry the words the game's clients look for ("Sorry", "Invalid", "mismatch").
// Form values (signatures above all) are never logged, and nothing a client sent reaches a
// log line raw. Files are served only from inside the catalog (links that lead out are not
// followed, and what is served is what was checked). A connection gets `requestSeconds` to
// deliver each request and `idleSeconds` between requests. A request is given to one of the
// `workers` only once it has arrived whole, so slow clients hold no worker while they send and
// cannot lock the others out. A request must say where its body ends in one way only (one
// Content-Length of digits, or chunked without a length); any other is refused with 400.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace studio {

struct StudioServerDesc {
  std::string catalogDir;  // the catalog folder
  bool eea = false;        // what the region service answers for is_request_in_eea_or_unknown
  // One line per request; default: stderr.
  std::function<void(const std::string&)> log;
  // Keep connections open between requests. Off, every connection closes after one request,
  // so that stopping never waits for a client's idle connection to time out.
  bool keepAlive = true;
  int workers = 64;             // whole requests served at the same time, per service
  double requestSeconds = 5;    // to send one whole request (line, headers and form)
  double idleSeconds = 2;       // an open connection may wait this long for its next request
};

// The largest form the studio service reads (application/x-www-form-urlencoded); a larger one
// is refused with 413 and a text that says so.
inline constexpr size_t kMaxFormBytes = 8192;

class StudioServer {
 public:
  explicit StudioServer(StudioServerDesc desc);
  ~StudioServer();  // stops both services
  StudioServer(const StudioServer&) = delete;
  StudioServer& operator=(const StudioServer&) = delete;

  // Binds both services to 127.0.0.1 (port 0: any free port) and starts serving on background
  // threads. False, with *error set, when the catalog is missing or a port cannot be bound.
  bool Start(int port, int regionPort, std::string* error = nullptr);
  void Stop();

  int port() const { return port_; }              // the studio service's bound port
  int regionPort() const { return regionPort_; }  // the region service's bound port
  std::string studioUrl() const;                  // "http://127.0.0.1:<port>"
  std::string regionUrl() const;                  // "http://127.0.0.1:<regionPort>"

 private:
  void Route();
  void Log(const std::string& line) const;

  StudioServerDesc desc_;
  std::unique_ptr<httplib::Server> studio_;  // GuardedServer, see studio_server.cpp
  std::unique_ptr<httplib::Server> region_;
  int port_ = 0;
  int regionPort_ = 0;
};

// An open, read-only descriptor (the caller closes it) of the regular file under root that
// fileLink names, or -1 when the link is empty, absolute, holds a ".." or "." segment, a
// backslash or a NUL, or leads (through links) to something outside root or that is not a
// regular file. What is checked is what was opened: a link swapped in meanwhile is not served.
int OpenCatalogFile(const std::string& root, const std::string& fileLink);

}  // namespace studio
