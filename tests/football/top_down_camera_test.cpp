// The camera rig: creation and follow, the shake's four frames, turning that carries on after
// the drag, panning and the return glide (which ends only at the rig's own offset), zoom.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/save_system.hpp"
#include "engine/input.hpp"
#include "engine/random.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "football/camera_parent.hpp"
#include "football/football_fixture.hpp"
#include "football/pan_helper_script.hpp"
#include "football/screen_shake.hpp"
#include "football/top_down_camera.hpp"

namespace {

using engine::SceneObject;
using engine::Vec3;

// Runs after the rig's shake each frame (it is added later) and notes how far the rig was jolted.
class JoltProbe : public engine::Component {
 public:
  engine::Ref<ScreenShake> shake;
  std::vector<float> jolts;        // distance from the shake's origin, after the shake's update
  std::vector<float> intensities;  // the shake's intensity after its update
  void Update() override {
    jolts.push_back(engine::Distance(transform().position(), shake->originPosition));
    intensities.push_back(shake->shakeIntensity);
  }
};

class CameraRigTest : public FootballTest {
 protected:
  // A target at the origin and the game camera following it; two frames so the rig is in place.
  void Build(float sceneYTargetOffset = 11.6f, std::function<void(TopDownCamera&)> setup = nullptr) {
    target = SceneObject::Create("Target");
    SceneObject* o = SceneObject::Create("Main Camera");
    o->SetTag("MainCamera");
    cameraComponent = o->AddComponent<engine::Camera>();
    camera = o->AddComponent<TopDownCamera>();
    camera->target = target;
    camera->yTargetOffset = sceneYTargetOffset;
    camera->height = 3;
    camera->depth = -4;
    if (setup) setup(*camera);
    rt.Step(kFrame);
    rt.Step(kFrame);
    rig = camera->controller.get();
    ASSERT_NE(rig, nullptr);
  }
  Vec3 Goal() const { return target->transform().position() + Vec3(0, 11.6f, 0); }
  float Yaw() const { return rig->transform().eulerAngles().y; }

  SceneObject* target = nullptr;
  engine::Camera* cameraComponent = nullptr;
  TopDownCamera* camera = nullptr;
  CameraParent* rig = nullptr;
};

TEST_F(CameraRigTest, TheRigHangsTheCameraHighBehindAndFollowsTheTarget) {
  Build(5.0f, [](TopDownCamera& c) { c.yRotOffset = 30; });
  EXPECT_EQ(camera->gameObject().parent(), &rig->gameObject());
  EXPECT_FLOAT_EQ(camera->height, 21.2f);
  EXPECT_FLOAT_EQ(camera->depth, -23.8f);
  EXPECT_FLOAT_EQ(camera->yTargetOffset, 11.6f);
  EXPECT_FLOAT_EQ(rig->yTargetOffset, 5.0f);  // the scene's value, for the return test
  EXPECT_NEAR(Yaw(), 30, 1e-3);
  EXPECT_LT(engine::Distance(rig->transform().position(), Goal()), 1e-4f);
  ASSERT_NE(rig->GetComponent<ScreenShake>(), nullptr);
  const Vec3 local = camera->transform().localPosition();
  EXPECT_EQ(local, Vec3(0, 21.2f, 23.8f));
  const Vec3 toRig = glm::normalize(rig->transform().position() - camera->transform().position());
  EXPECT_GT(glm::dot(camera->transform().forward(), toRig), 0.9999f);

  // Most of the way in one frame.
  target->transform().SetPosition({3, 0, -4});
  rt.Step(kFrame);
  EXPECT_LT(engine::Distance(rig->transform().position(), Goal()), 0.5f);

  // A disabled camera component no longer places itself; the rig keeps following.
  camera->SetEnabled(false);
  camera->transform().SetLocalPosition({0, 1, 1});
  target->transform().SetPosition({-3, 0, -8});
  StepFor(0.2);
  EXPECT_EQ(camera->transform().localPosition(), Vec3(0, 1, 1));
  EXPECT_LT(engine::Distance(rig->transform().position(), Goal()), 0.05f);
}

TEST_F(CameraRigTest, AShakeOfPointThreeFiveLastsFourFrames) {
  Build();
  auto* probe = rig->gameObject().AddComponent<JoltProbe>();
  probe->shake = rig->GetComponent<ScreenShake>();
  rt.Step(kFrame);  // the probe's first frame: still
  camera->ShakeScreen();
  for (int i = 0; i < 6; ++i) rt.Step(kFrame);
  const std::vector<float> radii{0.35f, 0.25f, 0.15f, 0.05f};
  ASSERT_EQ(probe->intensities.size(), 7u);
  for (size_t f = 0; f < 4; ++f) {
    EXPECT_NEAR(probe->intensities[f + 1], radii[f] - 0.1f, 1e-5) << "frame " << f;
    EXPECT_LE(probe->jolts[f + 1], radii[f] + 1e-4f) << "frame " << f;
  }
  EXPECT_EQ(probe->intensities[5], probe->intensities[4]);  // over after four frames
  EXPECT_EQ(probe->intensities[6], probe->intensities[4]);

  // The P key asks for a shake too.
  rt.input().PressKey(engine::Key::P);
  rt.Step(kFrame);
  rt.input().ReleaseKey(engine::Key::P);
  EXPECT_NEAR(probe->intensities.back(), 0.25f, 1e-5);
}

// With the "reduce motion" setting on the rig keeps still through a shake, while the shake
// runs its frames and takes its random draws as before (the game's random sequence is the same).
TEST_F(CameraRigTest, ReducedMotionKeepsTheRigStillThroughAShake) {
  Build();
  if (!SaveData::Instance) SaveData::Instance = std::make_unique<SaveData>();
  auto* probe = rig->gameObject().AddComponent<JoltProbe>();
  probe->shake = rig->GetComponent<ScreenShake>();
  rt.Step(kFrame);
  auto drawsOfAShake = [&](bool reduced) {
    SaveData::Instance->ReduceMotion = reduced;
    EXPECT_EQ(CameraParent::MotionReduced(), reduced);
    probe->jolts.clear();
    engine::Random::Seed(2027);  // the same sequence for both shakes
    const uint64_t before = engine::Random::Draws();
    camera->ShakeScreen();
    for (int i = 0; i < 6; ++i) rt.Step(kFrame);
    return engine::Random::Draws() - before;
  };
  const uint64_t reducedDraws = drawsOfAShake(true);
  for (float jolt : probe->jolts) EXPECT_LT(jolt, 1e-5f);
  EXPECT_NEAR(probe->shake->shakeIntensity, -0.05f, 1e-5) << "the shake still ran its four frames";
  const uint64_t shakenDraws = drawsOfAShake(false);
  float largest = 0;
  for (float jolt : probe->jolts) largest = std::max(largest, jolt);
  EXPECT_GT(largest, 0.01f) << "with the switch off the rig shakes";
  EXPECT_EQ(reducedDraws, shakenDraws);
  EXPECT_GT(reducedDraws, 0u);
  SaveData::Instance->ReduceMotion = false;
}

TEST_F(CameraRigTest, TurningCarriesOnAfterTheDragAndFades) {
  Build(11.6f, [](TopDownCamera& c) {
    c.enableUserRotation = true;
    c.rotationSpeed = 1;
  });
  auto step = [&](float mouseX) {
    const float before = Yaw();
    if (mouseX != 0) rt.input().SetAxis("Mouse X", mouseX);
    rt.Step(kFrame);
    return std::remainder(Yaw() - before, 360.0f);
  };
  rt.input().PressPointer(1);
  EXPECT_NEAR(step(3), 3, 1e-3);
  EXPECT_FALSE(rt.input().cursorVisible);
  for (int i = 0; i < 30; ++i) step(3);
  rt.input().ReleasePointer(1);
  float last = step(0);
  EXPECT_TRUE(rt.input().cursorVisible);
  EXPECT_GT(last, 1);  // the smoothed rate carries on
  for (int i = 0; i < 10; ++i) {
    const float d = step(0);
    EXPECT_GT(d, 0);
    EXPECT_LT(d, last);
    last = d;
  }
  for (int i = 0; i < 300; ++i) last = step(0);
  EXPECT_LT(last, 1e-3f);
}

class ReturnGlideTest : public CameraRigTest, public ::testing::WithParamInterface<float> {};

TEST_P(ReturnGlideTest, APanDragsTheViewAndTheReturnEndsOnlyAtTheRigsOffset) {
  Build(GetParam(), [](TopDownCamera& c) {
    c.panningEnabled = true;
    c.panSpeed = 8;
  });
  engine::Input& in = rt.input();
  in.SetPointerPosition({540, 960});
  in.PressPointer(2);
  rt.Step(kFrame);
  EXPECT_FALSE(rig->trackPlayer);
  ASSERT_TRUE(rig->panHelper);
  EXPECT_FALSE(in.cursorVisible);
  SceneObject* panPoint = rig->panHelper.get();
  rt.Step(kFrame);  // the pan point starts, taking the pointer as its drag origin
  // Half the screen's width to the right: the pan point goes 4 m the other way.
  in.SetPointerPosition({1080, 960});
  rt.Step(kFrame);
  EXPECT_NEAR(panPoint->transform().position().x, -4, 1e-3);
  in.ReleasePointer(2);
  StepFor(1.5);
  EXPECT_TRUE(in.cursorVisible);
  EXPECT_NEAR(rig->transform().position().x, -4, 0.05);

  in.PressPointer(1);
  rt.Step(kFrame);
  in.ReleasePointer(1);
  EXPECT_TRUE(rig->trackPlayer);
  EXPECT_FALSE(rig->panHelper);
  StepFor(1.0);
  EXPECT_FLOAT_EQ(rig->smoothTime, 30);
  EXPECT_LT(rig->transform().position().x, -0.01f);  // gliding, not jumping
  StepFor(20.0);
  EXPECT_LT(engine::Distance(rig->transform().position(), Goal()), 0.01f);
  const bool offsetsAgree = GetParam() == 11.6f;
  EXPECT_EQ(rig->returning, !offsetsAgree);
  EXPECT_FLOAT_EQ(rig->smoothTime, offsetsAgree ? 0.3f : 30.0f);
}

INSTANTIATE_TEST_SUITE_P(SceneOffsets, ReturnGlideTest, ::testing::Values(11.6f, 5.0f), [](const auto& p) {
  // "Offset11_6": the offset with its point written as an underscore.
  std::string name = "Offset" + std::to_string(int(p.param)) + "_" + std::to_string(int(std::lround(p.param * 10)) % 10);
  return name;
});

TEST_F(CameraRigTest, TheScrollWheelZoomsWithinTheLimits) {
  Build(11.6f, [](TopDownCamera& c) {
    c.zoomMin = 40;
    c.zoomMax = 70;
    c.zoomSpeed = 50;
  });
  cameraComponent->fieldOfView = 60;
  rt.input().SetAxis("Mouse ScrollWheel", 0.1f);
  rt.Step(kFrame);
  EXPECT_FLOAT_EQ(cameraComponent->fieldOfView, 55);
  rt.input().SetAxis("Mouse ScrollWheel", 1);
  rt.Step(kFrame);
  EXPECT_FLOAT_EQ(cameraComponent->fieldOfView, 40);
  rt.Step(kFrame);  // the axis is per frame
  EXPECT_FLOAT_EQ(cameraComponent->fieldOfView, 40);
}

}  // namespace
