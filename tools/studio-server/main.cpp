// studio-server: the local studio server and consent-region service, on loopback only.
//
//   studio-server --port 8765 --region-port 8766 --catalog DIR [--eea yes|no]
//
// Serves until interrupted (Ctrl-C or SIGTERM). Bad arguments print a one-line error and the
// usage, exit status 2; a port that cannot be bound or a missing catalog exits with status 1.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <pthread.h>
#include <sys/resource.h>

#include "studio-server/studio_server.hpp"

namespace {

constexpr const char* kUsage =
    "usage: studio-server [--port N] [--region-port N] --catalog DIR [--eea yes|no]\n"
    "  --port N         studio service port on 127.0.0.1 (default 8765; 0 picks a free one)\n"
    "  --region-port N  consent-region service port on 127.0.0.1 (default 8766; 0 picks a free one)\n"
    "  --catalog DIR    catalog folder with projects/ and ads/\n"
    "  --eea yes|no     whether the region service reports the EEA (default no)\n";

int Usage(const std::string& error) {
  std::cerr << "studio-server: " << error << "\n" << kUsage;
  return 2;
}

std::optional<int> ParsePort(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int port = std::stoi(text);
  if (port > 65535) return std::nullopt;
  return port;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8765, regionPort = 8766;
  std::string catalog;
  bool eea = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (i + 1 >= argc) return Usage("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--port" || arg == "--region-port") {
      auto p = ParsePort(value);
      if (!p) return Usage("bad port '" + value + "' for " + arg);
      (arg == "--port" ? port : regionPort) = *p;
    } else if (arg == "--catalog") {
      catalog = value;
    } else if (arg == "--eea") {
      if (value != "yes" && value != "no") return Usage("--eea takes yes or no, not '" + value + "'");
      eea = value == "yes";
    } else {
      return Usage("unknown option " + arg);
    }
  }
  if (catalog.empty()) return Usage("--catalog is required");

  // Each open connection is a descriptor, and a burst of clients needs thousands of them.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
    setrlimit(RLIMIT_NOFILE, &files);
  }

  // The serving threads inherit a blocked SIGINT/SIGTERM; this thread waits for them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  studio::StudioServer server({catalog, eea, {}});
  std::string error;
  if (!server.Start(port, regionPort, &error)) {
    std::cerr << "studio-server: " << error << "\n";
    return 1;
  }
  std::cerr << "studio-server: studio service at " << server.studioUrl() << ", region service at "
            << server.regionUrl() << " (EEA: " << (eea ? "yes" : "no") << "), catalog " << catalog << std::endl;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  std::cerr << "studio-server: stopping" << std::endl;
  server.Stop();
  return 0;
}
