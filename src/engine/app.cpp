// App information and the screen, read from the current runtime and its backend.
#include "engine/app.hpp"

#include <cmath>
#include <optional>

#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/web_request.hpp"

#ifndef PASSCHAIN_VERSION
#define PASSCHAIN_VERSION "0.0.0"
#endif

namespace engine {
namespace {

void LogOnlyOpener(const std::string& url) { Log::Info("Open URL: " + WebAddressForLog(url)); }

// The static is built on the first call and then shared by reference: SetUrlOpener replaces the
// function that OpenURL later copies and calls. No lock guards it.
std::function<void(const std::string&)>& UrlOpener() {
  static std::function<void(const std::string&)> opener = LogOnlyOpener;
  return opener;
}

// Empty means the orientation follows the screen's shape. That differs from a chosen Unknown,
// which orientation() returns as it is.
std::optional<ScreenOrientation>& ChosenOrientation() {
  static std::optional<ScreenOrientation> chosen;
  return chosen;
}

}  // namespace

std::string App::productName() { return "Pass Chain"; }
std::string App::version() { return PASSCHAIN_VERSION; }
std::string App::bundleIdentifier() { return "com.velmarinteractive.passchain"; }
std::string App::persistentDataPath() { return Runtime::Current().dataDir(); }
std::string App::dataPath() { return Runtime::Current().assetsDir(); }

void App::OpenURL(const std::string& url) {
  // Copy: the opener may replace itself.
  auto opener = UrlOpener();
  opener(url);
}

void App::SetUrlOpener(std::function<void(const std::string&)> opener) {
  // An empty std::function throws when called, so the default takes its place and OpenURL can call
  // the opener without a check.
  UrlOpener() = opener ? std::move(opener) : LogOnlyOpener;
}

void App::Quit() { Runtime::Current().RequestQuit(); }

const char* NameOf(ScreenOrientation orientation) {
  switch (orientation) {
    case ScreenOrientation::Portrait: return "Portrait";
    case ScreenOrientation::PortraitUpsideDown: return "PortraitUpsideDown";
    case ScreenOrientation::LandscapeLeft: return "LandscapeLeft";
    case ScreenOrientation::LandscapeRight: return "LandscapeRight";
    case ScreenOrientation::AutoRotation: return "AutoRotation";
    case ScreenOrientation::Unknown: return "Unknown";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "Unknown";
}

ScreenOrientation Screen::orientation() {
  // The chosen value is tested first, so it is returned even when no runtime is current.
  if (ChosenOrientation()) return *ChosenOrientation();
  if (!Runtime::HasCurrent()) return ScreenOrientation::Unknown;
  const Vec2 size = Runtime::Current().backend().screenSize();
  // A square screen counts as portrait: 1920×1080 gives LandscapeLeft, 1080×1080 gives Portrait.
  return size.x > size.y ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait;
}

void Screen::SetOrientation(ScreenOrientation orientation) { ChosenOrientation() = orientation; }
void Screen::FollowScreenShape() { ChosenOrientation().reset(); }

// Rounds to the nearest pixel where a plain cast would cut off: 1079.6 gives 1080.
int Screen::width() { return int(std::lround(Runtime::Current().backend().screenSize().x)); }
int Screen::height() { return int(std::lround(Runtime::Current().backend().screenSize().y)); }

}  // namespace engine
