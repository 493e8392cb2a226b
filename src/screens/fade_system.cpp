/*
 * Covers the screen, performs a pending switch and uncovers it again. Both LoadScene overloads
 * park their arguments in fields and go through BeginFadeOut, which arms OnLoadSceneCompleted on
 * OnSceneLoaded. FadeEvents raises that event when the fader's clip reports its end, and the
 * handler then consumes the fields, unsubscribes and fires "FadeIn". Without an animation
 * controller the same handler runs at once, so callers need no separate path.
 */
#include "screens/fade_system.hpp"

#include "core/enums.hpp"
#include "core/shared_utils.hpp"
#include "engine/log.hpp"
#include "engine/resources.hpp"
#include "engine/scene_loader.hpp"

using VelmarInteractive::Shared::Orientation;
using VelmarInteractive::Shared::SharedUtils;

void FadeSystem::Awake() {
  if (Instance && Instance.get() != this) {
    engine::DestroyImmediate(&gameObject());
    return;
  }
  Instance = this;
  InitializeFade();
  if (!gameObject().parent()) gameObject().KeepAcrossScenes();
}

void FadeSystem::InitializeFade() {
  const char* path =
      SharedUtils::GameOrientation() == Orientation::Portrait ? kPortraitFaderPath : kLandscapeFaderPath;
  if (const engine::Template* fader = engine::Resources::LoadTemplate(path)) {
    engine::Instantiate(*fader, &gameObject());
  } else {
    engine::Log::Warning(std::string("Fader template '") + path + "' is not registered; scene changes will cut");
  }
  fadeAnim = gameObject().GetComponentInChildren<engine::AnimationController>(true);
}

void FadeSystem::LoadScene(std::optional<std::string> sceneName) {
  // Only the scene name is replaced here. An object switch still waiting from an earlier request
  // stays in hideObj and showObj and is carried out under the same cover.
  SceneName = std::move(sceneName);
  BeginFadeOut();
}

void FadeSystem::LoadScene(engine::SceneObject* ObjectToHide, engine::SceneObject* ObjectToShow) {
  hideObj = ObjectToHide;
  showObj = ObjectToShow;
  BeginFadeOut();
}

void FadeSystem::BeginFadeOut() {
  // One subscription per fade, however often a fade is asked for before the screen is covered.
  OnSceneLoaded -= engine::Bind(this, &FadeSystem::OnLoadSceneCompleted);
  OnSceneLoaded += engine::Bind(this, &FadeSystem::OnLoadSceneCompleted);
  if (fadeAnim) {
    fadeAnim->SetTrigger("FadeOut");
  } else {
    // Without a fader there is nothing to wait for: the screen counts as covered now.
    OnSceneLoaded.Invoke();
  }
}

void FadeSystem::OnLoadSceneCompleted() {
  // Hiding comes before showing because both may be the same object: it is then switched off and
  // on again and ends up active.
  if (hideObj) hideObj->SetActive(false);
  if (showObj) showObj->SetActive(true);
  if (SceneName) engine::SceneLoader::Load(*SceneName);
  // The subscription lasts for one fade, and BeginFadeOut adds it again for the next.
  OnSceneLoaded -= engine::Bind(this, &FadeSystem::OnLoadSceneCompleted);
  SceneName.reset();
  // A later fade that only changes the scene must not switch these objects again.
  hideObj.Reset();
  showObj.Reset();
  if (fadeAnim) fadeAnim->SetTrigger("FadeIn");
}

void FadeEvents::Awake() {
  if (auto* anim = GetComponent<engine::AnimationController>()) {
    anim->onClipEvent += engine::Handler<const std::string&>{
        engine::HandlerKey{this, {}},
        [this](const std::string& name) {
          if (name == kFadeCompletedEvent) OnFadeCompleted();
        },
        token()};
  }
}

void FadeEvents::OnFadeCompleted() {
  if (FadeSystem::Instance && FadeSystem::Instance->OnSceneLoaded.HasHandlers())
    FadeSystem::Instance->OnSceneLoaded.Invoke();
}
