// Render component state: the main camera, line widths, trails and particles over time.
#include <gtest/gtest.h>

#include "engine/render_components.hpp"
#include "engine/runtime.hpp"

using namespace engine;

namespace {

constexpr double kDt = 1.0 / 60;

TEST(CameraTest, MainPrefersTheTaggedLiveCamera) {
  Runtime rt;
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* first = SceneObject::Create("Overlay")->AddComponent<Camera>();
  SceneObject* tagged = SceneObject::Create("Main");
  tagged->SetTag("MainCamera");
  Camera* main = tagged->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), main);
  tagged->SetActive(false);
  EXPECT_EQ(Camera::main(), first);
}

TEST(LineRendererTest, WidthsAndWorldPositions) {
  Runtime rt;
  auto* line = SceneObject::Create("Aim")->AddComponent<LineRenderer>();
  line->startWidth = 0.2f;
  line->endWidth = 0.0f;
  EXPECT_FLOAT_EQ(line->WidthAt(0.5f), 0.1f);
  line->widthCurve = {0, 1, 0};
  EXPECT_FLOAT_EQ(line->WidthAt(0.5f), 1.0f);
  EXPECT_FLOAT_EQ(line->WidthAt(0.25f), 0.5f);
  line->SetPosition(1, {1, 0, 0});
  EXPECT_EQ(line->positionCount(), 2u);
  line->useWorldSpace = false;
  line->transform().SetLocalPosition({0, 2, 0});
  EXPECT_EQ(line->WorldPositions()[1], (Vec3{1, 2, 0}));
}

TEST(TrailRendererTest, RecordsWhileEmittingAndDropsOldPoints) {
  Runtime rt;
  auto* trail = SceneObject::Create("Ball")->AddComponent<TrailRenderer>();
  trail->time = 0.5f;
  for (int i = 0; i < 60; ++i) {
    { engine::Vec3 at = trail->transform().localPosition(); at.x += 1; trail->transform().SetLocalPosition(at); }
    rt.Step(kDt);
  }
  ASSERT_FALSE(trail->points().empty());
  EXPECT_NEAR(trail->points().size(), 0.5 / kDt, 2);
  for (const TrailPoint& p : trail->points()) EXPECT_LE(trail->AgeOf(p), 0.5f + 1e-4f);
  EXPECT_FLOAT_EQ(trail->points().back().position.x, 60);  // newest last

  // Slow motion keeps points longer: their life is scaled time.
  rt.timeScale = 0.5f;
  trail->emitting = false;
  rt.Run(0.5);
  EXPECT_FALSE(trail->points().empty());
  rt.Run(0.6);
  EXPECT_TRUE(trail->points().empty());

  // Standing still leaves a head that follows, not a pile of points.
  rt.timeScale = 1;
  trail->emitting = true;
  rt.Run(1.0);
  EXPECT_LE(trail->points().size(), 2u);
}

TEST(ParticleEffectTest, ParticlesLiveTheirLifetime) {
  Runtime rt;
  SceneObject* o = SceneObject::Create("Confetti");
  auto* burst = o->AddComponent<ParticleEffect>();
  burst->playOnAwake = false;
  burst->burstCount = 25;
  burst->lifetime = 0.5f;
  burst->gravity = 0;
  burst->Play();
  EXPECT_EQ(burst->particles().size(), 25u);
  rt.Run(0.25);
  ASSERT_EQ(burst->particles().size(), 25u);
  for (const Particle& p : burst->particles()) {
    EXPECT_NEAR(glm::length(p.position), p.age * glm::length(p.velocity), 1e-3f);  // flew straight out
    EXPECT_NEAR(p.color.a, 1 - p.age / p.lifetime, 1e-3f);                        // fading
  }
  rt.Run(0.3);
  EXPECT_TRUE(burst->particles().empty());
  EXPECT_FALSE(burst->isPlaying());

  // Plays on awake from its first frame, so it can be set up right after it is added.
  auto* fire = SceneObject::Create("Fire")->AddComponent<ParticleEffect>();
  fire->mode = ParticleEffect::Mode::Stream;
  fire->rate = 60;
  fire->lifetime = 10;
  rt.Run(1.0);
  EXPECT_NEAR(double(fire->particles().size()), 60, 2);
  fire->Stop();
  EXPECT_TRUE(fire->isPlaying());  // the ones out still live
  fire->gameObject().SetActive(false);
  EXPECT_TRUE(fire->particles().empty());
}

}  // namespace
