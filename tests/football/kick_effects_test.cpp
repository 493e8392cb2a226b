// The kick's punch, push-in and dust and the net's ripple: set on the renderer's fields only,
// never on a transform or the game's random numbers, and no punch or push-in with reduce motion.
#include <gtest/gtest.h>

#include <memory>

#include "core/save_system.hpp"
#include "engine/random.hpp"
#include "engine/render_components.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "football/football_prefabs.hpp"
#include "football/kick_effects.hpp"
#include "render/scene_renderer.hpp"

namespace {

using engine::SceneObject;
using engine::Vec3;

// One scene is kicked twice, first with reduce motion on and then off, and both rounds are
// compared with the same camera position and matrix, taken before any kick.
TEST(KickEffectsTest, KickPunchesPushesInAndRaisesDustWithoutMovingAnything) {
  engine::Runtime rt;
  // The save record is global and may remain from an earlier test, so one is made only when none
  // exists.
  if (!SaveData::Instance) SaveData::Instance = std::make_unique<SaveData>();
  SceneObject* camObject = SceneObject::Create("Camera");
  camObject->SetTag("MainCamera");
  auto* camera = camObject->AddComponent<engine::Camera>();
  camObject->transform().SetPosition({0, 20, -20});
  camObject->transform().LookAt(Vec3(0));
  const football::BallParts ball = football::MakeBall(nullptr, {});
  rt.Step(1.0 / 60);
  const Vec3 eye = camObject->transform().position();
  const engine::Mat4 still = render::SceneRenderer::ViewProjection(*camera, 0.5625f);

  for (bool reduced : {true, false}) {
    SCOPED_TRACE(reduced ? "reduce motion" : "full motion");
    SaveData::Instance->ReduceMotion = reduced;
    // Fresh values keep one round's kick from showing in the next.
    camera->punch = camera->pushIn = {};
    // Read before the kick and compared after a frame, so the count covers raising the dust as
    // well as its first update.
    const uint64_t draws = engine::Random::Draws();
    football::OnKick(true);
    rt.Step(1.0 / 60);
    EXPECT_EQ(engine::Random::Draws(), draws) << "the dust takes none of the game's numbers";
    auto* dust = SceneObject::Find(football::kKickDustName)->GetComponent<engine::ParticleEffect>();
    EXPECT_FALSE(dust->particles().empty());
    EXPECT_EQ(camObject->transform().position(), eye);
    // Read after the step, so the kick is already one frame old; later moments are sampled by
    // adding to this time, without running frames.
    const double now = engine::Time::time();
    if (reduced) {
      EXPECT_EQ(camera->ViewPushAt(now), 0.0f);
      EXPECT_EQ(render::SceneRenderer::ViewProjection(*camera, 0.5625f), still);
    } else {
      EXPECT_GT(camera->punch.At(now), 0.0f);
      EXPECT_EQ(camera->punch.At(now + 0.5), 0.0f) << "the punch settles within half a second";
      // The punch was already zero at half a second, so the push-in must outlast it.
      EXPECT_GT(camera->pushIn.At(now + 1.0), camera->punch.At(now + 1.0));
      EXPECT_NE(render::SceneRenderer::ViewProjection(*camera, 0.5625f), still);
    }
  }
  // A pass to a team-mate punches but does not push in.
  camera->punch = camera->pushIn = {};
  // Reduce motion is still off from the loop's last round, which the punch needs.
  football::OnKick(false);
  EXPECT_GT(camera->punch.At(engine::Time::time() + 0.01), 0.0f);
  EXPECT_EQ(camera->pushIn.At(engine::Time::time() + 1.0), 0.0f);
  SaveData::Instance->ReduceMotion = false;
  (void)ball;
}

TEST(KickEffectsTest, TheNetRipplesForAboutASecondWhenTheBallArrives) {
  engine::Runtime rt;
  SceneObject* goal = football::MakeGoal(nullptr, Vec3(0));
  auto* back = goal->FindChild("BackNet")->GetComponent<engine::MeshRenderer>();
  const engine::Mat4 placed = back->transform().localToWorld();
  EXPECT_EQ(back->RippleAt(engine::Time::time() + 0.05), 0.0f);
  football::OnBallInNet();
  // No frame runs in this test, so the clock still stands at the ball's arrival and the offsets
  // below are the ripple's age in seconds.
  const double now = engine::Time::time();
  EXPECT_NE(back->RippleAt(now + 0.05), 0.0f);
  EXPECT_EQ(back->RippleAt(now + 1.01), 0.0f);
  EXPECT_EQ(back->transform().localToWorld(), placed);
}

}  // namespace
