// The fader: a full-screen black overlay on top of every canvas. "FadeOut" covers the screen and
// reports "OnFadeCompleted" when it is fully covered; "FadeIn" uncovers it. Both run on real
// time so a fade finishes even while the game is paused.
#include "core/enums.hpp"
#include "engine/animation_controller.hpp"
#include "engine/resources.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "game/scenes/startup_content.hpp"
#include "screens/fade_system.hpp"

namespace game {
namespace {

constexpr const char* kFadeOutClip = "Fader/FadeOut";
constexpr const char* kFadeInClip = "Fader/FadeIn";
constexpr int kFaderSortOrder = 1000;  // above every screen and dialog

// Overlay opacity 0..1; an uncovered fader lets the pointer through.
void SetCover(engine::SceneObject& root, float alpha) {
  if (auto* group = root.GetComponent<engine::CanvasGroup>()) {
    group->alpha = alpha;
    group->blocksRaycasts = alpha > 0.0f;
  }
}

engine::AnimationClip FadeClip(bool covering) {
  engine::AnimationClip clip;
  clip.duration = kFaderSeconds;
  clip.apply = [covering](engine::SceneObject& root, float t, float) {
    // Smoothstep: eases in and out, reaches exactly 0 and 1 at the ends.
    const float eased = t * t * (3.0f - 2.0f * t);
    SetCover(root, covering ? eased : 1.0f - eased);
  };
  if (covering) clip.events.emplace_back(kFaderSeconds, FadeEvents::kFadeCompletedEvent);
  return clip;
}

engine::SceneObject* BuildFader(engine::SceneObject* parent, const char* name, engine::Vec2 reference) {
  engine::Canvas* canvas = engine::ui::MakeCanvas(name, reference, kFaderSortOrder, parent);
  engine::SceneObject* root = &canvas->gameObject();
  auto* group = root->AddComponent<engine::CanvasGroup>();
  group->alpha = 0.0f;
  group->blocksRaycasts = false;
  engine::ui::MakeImage(root, "Overlay", engine::ui::Place::Fill(), engine::Color{0, 0, 0, 1});
  auto* anim = root->AddComponent<engine::AnimationController>();
  anim->useUnscaledTime = true;
  anim->MapTrigger("FadeOut", kFadeOutClip);
  anim->MapTrigger("FadeIn", kFadeInClip);
  root->AddComponent<FadeEvents>();  // after the controller: it listens to it
  return root;
}

}  // namespace

void RegisterFaderTemplates() {
  engine::AnimationController::RegisterClip(kFadeOutClip, FadeClip(true));
  engine::AnimationController::RegisterClip(kFadeInClip, FadeClip(false));
  engine::Resources::RegisterTemplate<FadeEvents>(FadeSystem::kLandscapeFaderPath, [](engine::SceneObject* parent) {
    return BuildFader(parent, "Fader (Landscape)", engine::Canvas::kLandscapeReference);
  });
  engine::Resources::RegisterTemplate<FadeEvents>(FadeSystem::kPortraitFaderPath, [](engine::SceneObject* parent) {
    return BuildFader(parent, "Fader (Portrait)", engine::Canvas::kPortraitReference);
  });
}

}  // namespace game
