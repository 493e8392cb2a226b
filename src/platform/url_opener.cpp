/*
 * Decides whether a link may leave the game and hands it to the system's opener program.
 * InstallDesktopUrlOpener looks at the display once and gives engine::App either a function that
 * only logs or one that tries to open the link. The second tests the window, the address and the
 * PATH at each call, then goes through SpawnUrlOpener to SpawnProgram. If the opener is missing or
 * does not start, the player gets an alert. Addresses are passed through WebAddressForLog before
 * they are logged or shown.
 */
#include "platform/url_opener.hpp"

#include <SDL.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "engine/app.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/web_request.hpp"
#include "platform/native_services.hpp"
#include "platform/spawn.hpp"

namespace platform {
namespace {

// Only `text` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// A variable that is set but empty counts as not set.
bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Whether the running frame loop draws to a window (headless runs and tests do not).
bool DrawingToWindow() {
  return engine::Runtime::HasCurrent() && !engine::Runtime::Current().backend().headless();
}

void LogOnly(const std::string& url) { engine::Log::Info("Open URL: " + engine::WebAddressForLog(url)); }

// A link the player tapped that no program can open: the player is told, with the address (as
// the log has it, without query or credentials) to type into a browser.
void TellNoBrowser(const std::string& url) {
  engine::Log::Warning("Open URL: there is no browser opener (xdg-open) for " + engine::WebAddressForLog(url));
  NativeAlerts::Get().ShowAlert(kNoBrowserTitle,
                                "This computer has no program to open web links, so the link could not be opened."
                                " You can type it into a browser: " +
                                    engine::WebAddressForLog(url),
                                "OK", nullptr);
}

}  // namespace

bool IsWebAddress(std::string_view url) {
  size_t rest = 0;
  if (StartsWithNoCase(url, "https://"))
    rest = 8;
  else if (StartsWithNoCase(url, "http://"))
    rest = 7;
  else
    return false;
  // Bytes above 0x7F pass, so an address with UTF-8 text in it is accepted.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  // A host: something before the path, query or fragment, and not only credentials or a port.
  const std::string_view after = url.substr(rest);
  std::string_view authority = after.substr(0, after.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  return !authority.empty() && authority.front() != ':';
}

std::optional<pid_t> SpawnUrlOpener(const std::string& url, const std::string& program) {
  // Tested here too because this function can be called directly. An accepted address starts with
  // "http", so the program cannot take it for an option.
  if (!IsWebAddress(url)) {
    engine::Log::Warning("Open URL: refused, not an http or https address: " + engine::WebAddressForLog(url));
    return std::nullopt;
  }
  std::string error;
  const auto pid = SpawnProgram({program, url}, &error);
  if (!pid)
    engine::Log::Warning("Open URL: could not start " + program + " for " + engine::WebAddressForLog(url) + ": " + error);
  return pid;
}

bool BrowserAllowed() {
  if (EnvSet("PASSCHAIN_NO_BROWSER")) return false;
  // Once SDL video runs, its driver decides; a missing driver name means no. Before that, only the
  // environment can tell.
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
    if (!ProgramOnPath(kOpener)) {
      TellNoBrowser(url);
      return;
    }
    engine::Log::Info("Opening in the browser: " + engine::WebAddressForLog(url));
    // SpawnUrlOpener has already logged the reason for a failed start; the alert is for the
    // player.
    if (!SpawnUrlOpener(url, kOpener)) TellNoBrowser(url);
  });
}

}  // namespace platform
