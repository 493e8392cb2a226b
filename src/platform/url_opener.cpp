#include "platform/url_opener.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/app.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/web_request.hpp"

extern char** environ;

namespace platform {
namespace {

// Openers started earlier and not yet reaped.
std::vector<pid_t>& Children() {
  static std::vector<pid_t> children;
  return children;
}

void ReapFinished() {
  auto& kids = Children();
  std::erase_if(kids, [](pid_t pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Whether the running frame loop draws to a window (headless runs and tests do not).
bool DrawingToWindow() {
  return engine::Runtime::HasCurrent() && !engine::Runtime::Current().backend().headless();
}

void LogOnly(const std::string& url) { engine::Log::Info("Open URL: " + engine::WebAddressForLog(url)); }

}  // namespace

bool IsWebAddress(std::string_view url) {
  size_t rest = 0;
  if (StartsWithNoCase(url, "https://"))
    rest = 8;
  else if (StartsWithNoCase(url, "http://"))
    rest = 7;
  else
    return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  // A host: something before the path, query or fragment, and not only credentials or a port.
  const std::string_view after = url.substr(rest);
  std::string_view authority = after.substr(0, after.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  return !authority.empty() && authority.front() != ':';
}

std::optional<pid_t> SpawnUrlOpener(const std::string& url, const std::string& program) {
  ReapFinished();
  if (!IsWebAddress(url)) {
    engine::Log::Warning("Open URL: refused, not an http or https address: " + engine::WebAddressForLog(url));
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    engine::Log::Warning("Open URL: could not start " + program + " for " + engine::WebAddressForLog(url) + ": " +
                         std::strerror(rc));
    return std::nullopt;
  }
  Children().push_back(pid);
  return pid;
}

bool BrowserAllowed() {
  if (EnvSet("PASSCHAIN_NO_BROWSER")) return false;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
  }
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

void InstallDesktopUrlOpener() {
  if (!BrowserAllowed()) {
    engine::App::SetUrlOpener(LogOnly);
    return;
  }
  engine::App::SetUrlOpener([](const std::string& url) {
    if (!DrawingToWindow() || !IsWebAddress(url)) {
      LogOnly(url);
      return;
    }
    engine::Log::Info("Opening in the browser: " + engine::WebAddressForLog(url));
    SpawnUrlOpener(url);
  });
}

}  // namespace platform
