// The screenshot key of a desktop game: F12 writes a PNG of the frame on screen into the user's
// pictures folder (the XDG pictures folder, in a "Pass Chain" folder of its own) and says where,
// in the log and in a short note at the bottom of the window.
#pragma once

#include <string>

#include "engine/component.hpp"
#include "engine/object.hpp"

namespace engine {
class SceneObject;
class Text;
}  // namespace engine

namespace game {

// Where a desktop user looks for pictures: $XDG_PICTURES_DIR, else the one named in
// user-dirs.dirs, else ~/Pictures; `fallback` when none of them is a folder.
std::string PicturesFolder(const std::string& fallback);

// The short note a desktop key shows at the bottom of the window, over every screen, for a few
// real seconds: a canvas named `name` under the owner, holding "Pill/Text". A note shown hides
// another key's note, which stands in the same place.
class KeyNote {
 public:
  void Show(engine::SceneObject& owner, const char* name, const std::string& text, float seconds);
  void Update();  // each frame: hides the note once its time is over
  engine::SceneObject* object() const { return note_.get(); }

 private:
  engine::Ref<engine::SceneObject> note_;
  engine::Ref<engine::Text> noteText_;
  double noteUntil_ = 0;
};

class ScreenshotKey final : public engine::Component {
 public:
  std::string fallbackFolder;  // the data folder, when the desktop has no pictures folder
  float noteSeconds = 4;       // real seconds the note stays

  // Writes the picture now; the path written, or empty when it failed.
  std::string TakeScreenshot();
  void Update() override;

 private:
  void ShowNote(const std::string& text);
  KeyNote note_;
};

// Makes the persistent object that carries the key (once per process).
ScreenshotKey* InstallScreenshotKey(const std::string& fallbackFolder);

}  // namespace game
