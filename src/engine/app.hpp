// What the game knows about itself and its screen: names, version, folders, opening links,
// quitting, and the screen's size and orientation.
#pragma once

#include <functional>
#include <string>

namespace engine {

class App {
 public:
  static std::string productName();        // "Pass Chain"
  static std::string version();            // the build's version, "major.minor.patch"
  static std::string bundleIdentifier();   // "com.velmarinteractive.passchain"
  static std::string persistentDataPath();  // the current runtime's data folder
  static std::string dataPath();           // the current runtime's assets folder
  // Hands url to the URL opener (the platform layer installs the real one).
  static void OpenURL(const std::string& url);
  // Replaces the URL opener; an empty function restores the default, which only logs.
  static void SetUrlOpener(std::function<void(const std::string&)> opener);
  static void Quit();  // asks the current runtime to stop after this frame
};

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation, Unknown };

// Text of an orientation, as its enumerator is spelled ("LandscapeLeft").
const char* NameOf(ScreenOrientation orientation);

class Screen {
 public:
  // The orientation last set; before any is set, portrait or landscape left from the screen's shape.
  static ScreenOrientation orientation();
  static void SetOrientation(ScreenOrientation orientation);
  static void FollowScreenShape();  // forgets the orientation set: it comes from the screen's shape again
  static int width();   // pixels, from the backend
  static int height();  // pixels, from the backend
};

}  // namespace engine
