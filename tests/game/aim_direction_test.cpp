// The aim as the player sees it: on every shipped layout, pushing the stick right (a drag on the
// on-screen joystick, or the axis the keys and a controller's stick write) moves the aim marker,
// and with it the bend of the pass, to the game camera's right.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/core_fixture.hpp"
#include "engine/input.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "football/parabola_controller.hpp"
#include "football/player_controller.hpp"
#include "football/top_down_camera.hpp"
#include "game/level/level_builder.hpp"
#include "platform/touch_controls.hpp"

namespace {

using engine::SceneObject;
using engine::Vec3;

struct Push {
  const char* name;
  float side;  // +1: the player pushes right
  // Pushes the stick; called once the level is in play.
  std::function<void(engine::Runtime&, platform::Joystick&, float side)> push;
};
void PrintTo(const Push& p, std::ostream* os) { *os << p.name; }

const Push kPushes[] = {
    {"DragRight", 1,
     [](engine::Runtime& rt, platform::Joystick& stick, float side) {
       const engine::Vec2 centre = stick.base->screenRect().center();
       rt.input().SetPointerPosition(centre);
       rt.input().PressPointer(0);
       rt.Step(1.0 / 60);
       rt.input().SetPointerPosition(centre + engine::Vec2(side * 2000, 0));
     }},
    {"DragLeft", -1,
     [](engine::Runtime& rt, platform::Joystick& stick, float side) {
       kPushes[0].push(rt, stick, side);
     }},
    {"KeysOrControllerRight", 1, [](engine::Runtime& rt, platform::Joystick&, float side) { rt.input().SetAxis("Horizontal", side); }},
    {"KeysOrControllerLeft", -1, [](engine::Runtime& rt, platform::Joystick&, float side) { rt.input().SetAxis("Horizontal", side); }},
};

class AimDirectionTest : public CoreTest, public ::testing::WithParamInterface<Push> {};

}  // namespace

TEST_P(AimDirectionTest, TheAimBendsThePassToTheSideTheStickIsPushed) {
  const Push& push = GetParam();
  const game::LevelCatalog catalog = game::LoadLevelCatalog(game::LevelsFolder());
  ASSERT_FALSE(catalog.layouts.empty());
  engine::Canvas* canvas = engine::ui::MakeCanvas("Overlay");
  platform::Joystick* stick = platform::MakeJoystick(&canvas->gameObject(), "JoyStick", engine::ui::Place::Fill());
  SceneObject* cameraObject = SceneObject::Create("Main Camera");
  cameraObject->AddComponent<engine::Camera>();
  auto* camera = cameraObject->AddComponent<TopDownCamera>();
  rt.Step(1.0 / 60);  // the camera makes its rig

  for (const game::LevelLayout& layout : catalog.layouts) {
    SCOPED_TRACE(layout.name);
    game::LevelLinks links;
    links.joystick = stick;
    links.camera = camera;
    SceneObject* root = game::BuildLevel(layout, nullptr, links);
    root->SetActive(true);
    auto* keeper = root->GetComponent<game::LevelLayoutRoot>();
    PlayerController* chain = keeper->chain();
    ASSERT_NE(chain, nullptr);
    for (int i = 0; i < 30; ++i) rt.Step(1.0 / 60);  // the camera settles behind the ball

    push.push(rt, *stick, push.side);
    rt.Step(1.0 / 60);
    rt.Step(1.0 / 60);
    const Vec3 from = chain->EndPoint->transform().position(), to = chain->StartPoint->transform().position();
    const Vec3 straight = (from + to) * 0.5f;
    const Vec3 aim = chain->AimObj->transform().position();
    const Vec3 right = camera->transform().right();
    EXPECT_GT(glm::dot(aim - straight, right) * push.side, 2.0f)
        << "the aim marker sits at x " << aim.x << "; the camera's right is (" << right.x << ", " << right.y << ", "
        << right.z << ")";

    // The flight built from that aim bows the same way halfway along.
    ParabolaController* flight = chain->ballRig->gameObject().GetComponent<ParabolaController>();
    ASSERT_NE(flight, nullptr);
    ASSERT_TRUE(flight->parabolaFly);
    flight->parabolaFly->RefreshTransforms(24);
    const Vec3 halfway = flight->parabolaFly->GetPositionAtTime(flight->parabolaFly->GetDuration() / 2);
    EXPECT_GT(glm::dot(halfway - straight, right) * push.side, 1.0f);

    engine::DestroyImmediate(root);
    rt.input().ReleasePointer(0);
    rt.input().SetAxis("Horizontal", 0);
    rt.Step(1.0 / 60);
  }
}

INSTANTIATE_TEST_SUITE_P(Pushes, AimDirectionTest, ::testing::ValuesIn(kPushes),
                         [](const auto& p) { return std::string(p.param.name); });
