// Scene fades: the persistent fade system darkens the screen, switches objects or replaces the
// scene while the screen is covered, and lightens it again. The fader overlay is a template per
// orientation; its fade-out animation reports the covered screen through FadeEvents.
//
// States: idle -> covering ("FadeOut" fired) -> covered (OnSceneLoaded raised: objects switched,
// scene load requested) -> uncovering ("FadeIn" fired) -> idle.
#pragma once

#include <optional>
#include <string>

#include "engine/animation_controller.hpp"
#include "engine/component.hpp"
#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/scene_object.hpp"

class FadeSystem : public engine::Component {
 public:
  // Template resource paths of the fader, one per screen orientation.
  static constexpr const char* kLandscapeFaderPath = "VelmarInteractive/FadeSystem/Fader (Landscape)";
  static constexpr const char* kPortraitFaderPath = "VelmarInteractive/FadeSystem/Fader (Portrait)";

  static inline engine::Ref<FadeSystem> Instance;  // the single fade system

  engine::Ref<engine::AnimationController> fadeAnim;  // the fader's controller: triggers "FadeOut", "FadeIn"
  std::optional<std::string> SceneName;              // scene to load when the fade-out ends; none: no load
  engine::Ref<engine::SceneObject> hideObj;           // deactivated when the fade-out ends
  engine::Ref<engine::SceneObject> showObj;           // activated when the fade-out ends
  engine::Event<> OnSceneLoaded;                      // raised when the fader's fade-out has finished

  // A later duplicate destroys its own object at once; the first registers, loads the fader
  // and keeps its object across scene changes.
  void Awake() override;
  // Creates the fader for the current orientation under this object and takes its controller.
  void InitializeFade();
  // Fades out, loads sceneName (none: no scene change) while covered, and fades in.
  void LoadScene(std::optional<std::string> sceneName = std::nullopt);
  // Fades out, deactivates ObjectToHide and activates ObjectToShow while covered, and fades in.
  void LoadScene(engine::SceneObject* ObjectToHide, engine::SceneObject* ObjectToShow);
  // Handler of OnSceneLoaded: switches the objects, loads the scene, then fires "FadeIn".
  void OnLoadSceneCompleted();

 private:
  void BeginFadeOut();
};

// On the fader's root: the fade-out animation calls OnFadeCompleted when the screen is covered.
class FadeEvents : public engine::Component {
 public:
  static constexpr const char* kFadeCompletedEvent = "OnFadeCompleted";  // clip event name

  // Raises FadeSystem::Instance->OnSceneLoaded if it has handlers.
  void OnFadeCompleted();
  // Listens to the controller on this object for the clip event.
  void Awake() override;
};
