// Render component state: the main camera, line widths, trails and particles over time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/random.hpp"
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

namespace {

// A push eases out to its distance, holds, eases back and is 0 outside; the ripple fades out.
TEST(CameraTest, ViewPushAndRippleRiseHoldAndSettle) {
  Camera::ViewPush push{10, 1.0f, 0.1f, 0.2f, 0.3f};
  EXPECT_EQ(push.At(9.99), 0.0f);
  EXPECT_NEAR(push.At(10.05), 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(push.At(10.2), 1.0f);
  EXPECT_NEAR(push.At(10.45), 0.5f, 1e-4f);
  EXPECT_EQ(push.At(10.61), 0.0f);
  EXPECT_EQ(Camera::ViewPush{}.At(0), 0.0f);  // never started

  MeshRenderer net;
  EXPECT_EQ(net.RippleAt(5), 0.0f);
  net.ripple = 0.1f;
  net.rippleStart = 5;
  net.rippleTime = 1;
  float early = 0, late = 0;
  for (int i = 0; i < 25; ++i) {
    early = std::max(early, std::abs(net.RippleAt(5 + i * 0.01)));
    late = std::max(late, std::abs(net.RippleAt(5.7 + i * 0.01)));
  }
  EXPECT_GT(early, 0.05f);
  EXPECT_LT(late, 0.1f * 0.1f);
  EXPECT_EQ(net.RippleAt(6.01), 0.0f);
}

// A puff on its own stream leaves the game's random sequence alone and is the same every Play.
TEST(ParticleEffectTest, OwnRandomTakesNoGameDraws) {
  Runtime rt;
  auto* fx = SceneObject::Create("Dust")->AddComponent<ParticleEffect>();
  fx->playOnAwake = false;
  fx->ownRandom = true;
  fx->burstCount = 12;
  fx->useColor2 = true;
  fx->color2 = Color{0, 0, 0, 1};
  const uint64_t before = Random::Draws();
  fx->Play();
  const std::vector<Particle> first = fx->particles();
  fx->Stop(true);
  fx->Play();
  EXPECT_EQ(Random::Draws(), before);
  ASSERT_EQ(first.size(), 12u);
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(fx->particles()[i].velocity, first[i].velocity);
  EXPECT_NE(first[0].velocity, first[1].velocity);
}

}  // namespace
