// Scenes: loading by name regardless of letter case, kept objects, background loads.
#include <gtest/gtest.h>

#include "engine/runtime.hpp"
#include "engine/scene_loader.hpp"

using namespace engine;

namespace {

// The count is static and so carries over between tests until SetUp clears it. Each load of
// GamePlay adds 2, one for the root and one for its child.
struct Marker : Component {
  static inline int awakes = 0;
  void Awake() override { ++awakes; }
};

class SceneLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Marker::awakes = 0;
    SceneLoader::Register("GamePlay", [] {
      auto* root = SceneObject::Create("GameRoot");
      root->AddComponent<Marker>();
      SceneObject::Create("Child", root)->AddComponent<Marker>();
    });
    SceneLoader::Register("Splash", [] { SceneObject::Create("SplashRoot"); });
  }
  Runtime rt;
};

TEST_F(SceneLoaderTest, NamesMatchWithoutRegardToCase) {
  EXPECT_EQ(SceneLoader::CanonicalName("Gameplay"), "GamePlay");
  // Load only asks for the change; the step that follows carries it out. The active name is then
  // the registered spelling, not the one passed in.
  SceneLoader::Load("gameplay");
  rt.Step(1.0 / 60);
  EXPECT_EQ(SceneLoader::ActiveSceneName(), "GamePlay");
  EXPECT_NE(SceneObject::Find("GameRoot"), nullptr);
  EXPECT_EQ(Marker::awakes, 2);
}

TEST_F(SceneLoaderTest, ReloadKeepsPersistentObjectsAndDestroysTheRest) {
  SceneLoader::Load("Splash");
  rt.Step(1.0 / 60);
  auto* kept = SceneObject::Create("FadeSystem");
  kept->KeepAcrossScenes();
  // The child is not marked itself; it survives because its parent does.
  SceneObject::Create("KeptChild", kept);
  Ref<SceneObject> keptRef(kept), splashRef(SceneObject::Find("SplashRoot"));
  SceneLoader::Load("GamePlay");
  EXPECT_TRUE(splashRef) << "the load waits for the end of the frame";
  rt.Step(1.0 / 60);
  EXPECT_FALSE(splashRef);
  EXPECT_TRUE(keptRef);
  EXPECT_NE(SceneObject::Find("KeptChild"), nullptr);
  SceneLoader::Load("GamePlay");
  rt.Step(1.0 / 60);
  EXPECT_TRUE(keptRef);
  // Two loads of GamePlay with two markers each: loading the scene that is already active builds
  // it again.
  EXPECT_EQ(Marker::awakes, 4);
}

TEST_F(SceneLoaderTest, UnknownSceneIsAnErrorAndChangesNothing) {
  SceneLoader::Load("Splash");
  rt.Step(1.0 / 60);
  SceneLoader::Load("Nowhere");
  rt.Step(1.0 / 60);
  EXPECT_EQ(SceneLoader::ActiveSceneName(), "Splash");
}

// With activation held back, the load gets to 0.9 and waits there with none of the scene's objects
// created. Allowing it lets the next frames build the scene and report 1.
TEST_F(SceneLoaderTest, BackgroundLoadHoldsAtNinetyPercentUntilAllowed) {
  auto op = SceneLoader::LoadAsync("GAMEPLAY");
  op->SetAllowActivation(false);
  // Starting below zero makes the first reading count as a rise, even if it is 0.
  float last = -1;
  int rising = 0;
  for (int i = 0; i < 30; ++i) {
    rt.Step(1.0 / 60);
    if (op->progress() > last) ++rising;
    last = op->progress();
  }
  EXPECT_GE(rising, 3) << "progress rises over a few frames";
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(SceneObject::Find("GameRoot"), nullptr);
  op->SetAllowActivation(true);
  rt.Step(1.0 / 60);
  rt.Step(1.0 / 60);
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1.0f);
  EXPECT_NE(SceneObject::Find("GameRoot"), nullptr);
}

}  // namespace
