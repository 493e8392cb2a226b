// Opening web addresses in the desktop's browser: only http and https addresses, handed as a
// single argument to the system's opener (xdg-open) through posix_spawnp, never through a shell.
// The game's start-up installs it as engine::App's URL opener.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The system's opener program, and the title of the alert that tells the player it is missing.
inline constexpr const char* kOpener = "xdg-open";
inline constexpr const char* kNoBrowserTitle = "Cannot Open the Link";

// True for an http:// or https:// address (scheme in any case) with a host and no spaces or
// control characters.
bool IsWebAddress(std::string_view url);

// Starts `program` (looked up on PATH) with url as its only argument and stdin from /dev/null.
// Returns the child's id, or nothing when url is not a web address or the start failed (logged).
// Children are reaped by later starts of helpers; a caller may also wait for the returned id itself.
std::optional<pid_t> SpawnUrlOpener(const std::string& url, const std::string& program = kOpener);

// Whether this process may start a browser: a display is there (an SDL video driver other than
// offscreen or dummy, or DISPLAY / WAYLAND_DISPLAY) and PASSCHAIN_NO_BROWSER is not set.
bool BrowserAllowed();

// Installs the URL opener of engine::App. With a display and outside tests it starts the system
// opener for web addresses, checking again at each call that the running frame loop draws to a
// window; where the opener is missing or cannot start, an alert tells the player. Otherwise, and
// for anything that is not a web address, it only logs the address (without query or
// credentials).
void InstallDesktopUrlOpener();

}  // namespace platform
