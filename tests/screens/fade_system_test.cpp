// The persistent fade system: one completion per fade-out, objects switched only when the
// screen is covered, one instance per process, and the fader matching the screen orientation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app.hpp"
#include "engine/scene_loader.hpp"
#include "engine/ui.hpp"
#include "screens/fade_system.hpp"
#include "screens_fixture.hpp"

namespace {

// Runs fades on the one FadeSystem that GameManager creates, using two plain objects to watch the
// switch. LoadScene(hide, show) starts a fade-out; on completion the objects swap under a fully
// covered screen, then the fade-in follows. The tests step frames and read the fader's alpha and
// its fired triggers to check that order, and also cover a plain fade, a duplicate system and the
// choice of fader.
class FadeSystemTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    GameManager::Instance();  // makes the "FadeSystem" object
    ASSERT_TRUE(FadeSystem::Instance);
    fade = FadeSystem::Instance.get();
    hide = engine::SceneObject::Create("Hide");
    show = engine::SceneObject::Create("Show");
    show->SetActive(false);
  }
  float Cover() const { return fade->fadeAnim->GetComponent<engine::CanvasGroup>()->alpha; }

  FadeSystem* fade = nullptr;
  engine::SceneObject* hide = nullptr;
  engine::SceneObject* show = nullptr;
};

TEST_F(FadeSystemTest, ObjectsSwitchOnceWhenTheFadeOutHasCoveredTheScreen) {
  std::vector<std::string> seen;
  fade->LoadScene(hide, show);
  // Added after LoadScene, so by the time it runs the objects have been switched; it records their
  // state together with the cover at that moment.
  fade->OnSceneLoaded.Add([&] {
    seen.push_back(std::string(hide->activeSelf() ? "hide on" : "hide off") + (show->activeSelf() ? ", show on" : ", show off") +
                   ", cover " + std::to_string(Cover()));
  });

  rt.Step(kFrame);
  EXPECT_TRUE(hide->activeSelf()) << "nothing changes while the screen is being covered";
  EXPECT_FALSE(show->activeSelf());
  EXPECT_GT(Cover(), 0.0f);

  StepFor(2.0);
  // A single entry proves a single completion, and the cover text is how std::to_string writes an
  // alpha of 1.
  EXPECT_EQ(seen, (std::vector<std::string>{"hide off, show on, cover 1.000000"}));
  EXPECT_EQ(fade->fadeAnim->firedTriggers(), (std::vector<std::string>{"FadeOut", "FadeIn"}));
  EXPECT_EQ(Cover(), 0.0f);
  // The system's own handler must be gone after the fade, or the next completion would switch the
  // same objects again.
  EXPECT_FALSE(fade->OnSceneLoaded.Contains(engine::Bind(fade, &FadeSystem::OnLoadSceneCompleted).key));
}

TEST_F(FadeSystemTest, NamelessFadeChangesNeitherSceneNorTheLastSwitchedObjects) {
  fade->LoadScene(hide, show);
  StepFor(1.0);
  // The player went back without a fade; a later plain fade must not undo that.
  hide->SetActive(true);
  show->SetActive(false);
  const std::string scene = engine::SceneLoader::ActiveSceneName();

  // No objects and no scene name are given, so only the cover should move.
  fade->LoadScene();
  StepFor(1.0);
  EXPECT_TRUE(hide->activeSelf());
  EXPECT_FALSE(show->activeSelf());
  EXPECT_EQ(engine::SceneLoader::ActiveSceneName(), scene);
  // Each fade fires FadeOut and FadeIn, so two fades make 2 x 2 = 4.
  EXPECT_EQ(fade->fadeAnim->firedTriggers().size(), 4u);
}

TEST_F(FadeSystemTest, ASecondFadeSystemDestroysItsOwnObjectAtOnce) {
  engine::Ref<engine::SceneObject> second(engine::SceneObject::Create("FadeSystem"));
  second->AddComponent<FadeSystem>();
  // The Ref turns false once its object is destroyed; no frame is stepped in between, so the
  // destruction must happen inside AddComponent.
  EXPECT_FALSE(second);
  EXPECT_EQ(FadeSystem::Instance.get(), fade);
}

TEST_F(FadeSystemTest, TheFaderFollowsTheScreenOrientation) {
  using engine::ScreenOrientation;
  const ScreenOrientation before = engine::Screen::orientation();
  const struct {
    ScreenOrientation screen;
    const char* fader;
  } cases[] = {{ScreenOrientation::Portrait, "Fader (Portrait)"},
               {ScreenOrientation::PortraitUpsideDown, "Fader (Portrait)"},
               {ScreenOrientation::LandscapeLeft, "Fader (Landscape)"},
               {ScreenOrientation::AutoRotation, "Fader (Landscape)"}};
  for (const auto& c : cases) {
    // The registered system has to go first, or the new one would count as a second and destroy
    // itself. This also ends the fixture's fade pointer, so the loop goes through Instance.
    engine::DestroyImmediate(&FadeSystem::Instance->gameObject());
    // The orientation is set before the component is added, because the fader is chosen when the
    // system is created.
    engine::Screen::SetOrientation(c.screen);
    auto* made = engine::SceneObject::Create("FadeSystem")->AddComponent<FadeSystem>();
    ASSERT_TRUE(made->fadeAnim) << engine::NameOf(c.screen);
    EXPECT_EQ(made->fadeAnim->gameObject().name(), c.fader) << engine::NameOf(c.screen);
  }
  engine::Screen::SetOrientation(before);
}

}  // namespace
