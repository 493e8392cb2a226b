// The level's framing in the game as built: at the start of every layout, at a table of window
// sizes, each team-mate still to play, the goal and every defender in the way are on screen
// between the status bar and the joystick; the view follows the chain as it advances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/save_system.hpp"
#include "engine/random.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "football/ai.hpp"
#include "football/player_controller.hpp"
#include "game/level/camera_framing.hpp"
#include "game/window_fixture.hpp"
#include "screens/interface_controller.hpp"

namespace {

using engine::Vec2;
using engine::Vec3;

class CameraFramingTest : public WindowTest, public ::testing::WithParamInterface<WindowSize> {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    LoadLevelScene(GetParam().pixels);
  }

  // Where the main camera draws a world point, in pixels from the bottom left.
  Vec2 OnScreen(Vec3 p) {
    engine::Camera* cam = engine::Camera::main();
    const Vec2 screen = rt.backend().screenSize();
    const Vec3 d = glm::inverse(cam->transform().rotation()) * (p - cam->transform().position());
    const float t = std::tan(cam->fieldOfView * 3.14159265f / 360.0f);
    const float x = d.x / (d.z * t * (screen.x / screen.y)), y = d.y / (d.z * t);
    return {(x + 1) * 0.5f * screen.x, (y + 1) * 0.5f * screen.y};
  }

  void ExpectFramed(const PlayerController& chain, const std::string& what) {
    SCOPED_TRACE(what);
    game::CameraFraming* framing = engine::SceneObject::FindComponent<game::CameraFraming>();
    ASSERT_NE(framing, nullptr);
    engine::Rect area = framing->FreeArea();
    // The framing keeps a small margin inside the free area; the test allows a pixel or two.
    area = {area.x - 2, area.y - 2, area.width + 4, area.height + 4};
    auto Expect = [&](Vec3 p, const std::string& name) {
      const Vec2 s = OnScreen(p);
      EXPECT_TRUE(area.Contains(s)) << name << " at (" << p.x << ", " << p.y << ", " << p.z << ") is drawn at " << s.x << ", "
                                    << s.y << ", outside " << area.x << ".." << area.xMax() << " x " << area.y << ".."
                                    << area.yMax();
    };
    const Vec3 kicker = chain.players[size_t(chain.currentPlayerIndex)]->transform().position();
    for (size_t i = size_t(chain.currentPlayerIndex); i < chain.players.size(); ++i) {
      const Vec3 p = chain.players[i]->transform().position();
      Expect(p, chain.players[i]->name() + " (feet)");
      Expect(p + Vec3(0, 1.9f, 0), chain.players[i]->name() + " (head)");
    }
    for (Ai* ai : chain.gameObject().parent()->GetComponentsInChildren<Ai>()) {
      const Vec3 p = ai->transform().position();
      if (p.z > kicker.z - 1) continue;  // behind the kicker already
      Expect(p, ai->gameObject().name());
      Expect(p + Vec3(0, 1.9f, 0), ai->gameObject().name() + " (head)");
    }
  }
};

TEST_P(CameraFramingTest, EveryLayoutStartsFramedBetweenTheBars) {
  for (int32_t level = 0; level < 12; ++level) {
    SaveData::Instance->Level = level;
    TSY_InterfaceController::Instance->StartGamePlay();
    for (int i = 0; i < 10; ++i) rt.Step(kFrame);
    PlayerController* chain = engine::SceneObject::FindComponent<PlayerController>();
    ASSERT_NE(chain, nullptr);
    ExpectFramed(*chain, "saved level " + std::to_string(level));
    // One pass on: the view glides after the chain.
    chain->swtichToNextPlayer();
    for (int i = 0; i < 90; ++i) rt.Step(kFrame);
    if (chain->currentPlayerIndex + 1 < int32_t(chain->players.size()))
      ExpectFramed(*chain, "saved level " + std::to_string(level) + ", second pass");
    TSY_InterfaceController::Instance->StartMainMenu(VelmarInteractive::Tessary::Scenes::GamePlay);
    rt.Step(kFrame);
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, CameraFramingTest,
                         ::testing::Values(WindowSize{"Portrait540x960", {540, 960}},
                                           WindowSize{"Landscape960x540", {960, 540}},
                                           WindowSize{"Wide1280x600", {1280, 600}}),
                         [](const ::testing::TestParamInfo<WindowSize>& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// A landscape window frames the chain as closely as a portrait one of the same area: the
// team-mates stand about as many pixels tall.
class CameraFramingShapeTest : public WindowTest {
 protected:
  // The median height, in pixels, of the team-mates still to play at the start of each layout.
  float MedianPlayerHeight(Vec2 window) {
    engine::Random::Seed(7);  // the same environments and layouts for both windows
    ResizeWindow(window);
    TSYSettings::Instance().EnableAdvertisements = false;
    LoadScene("GamePlay");
    rt.Step(kFrame);
    std::vector<float> heights;
    for (int32_t level = 0; level < 12; ++level) {
      SaveData::Instance->Level = level;
      TSY_InterfaceController::Instance->StartGamePlay();
      for (int i = 0; i < 40; ++i) rt.Step(kFrame);
      PlayerController* chain = engine::SceneObject::FindComponent<PlayerController>();
      EXPECT_NE(chain, nullptr);
      if (!chain) break;
      engine::Camera* cam = engine::Camera::main();
      const Vec2 screen = rt.backend().screenSize();
      auto y = [&](Vec3 p) {
        const Vec3 d = glm::inverse(cam->transform().rotation()) * (p - cam->transform().position());
        return d.y / (d.z * std::tan(cam->fieldOfView * 3.14159265f / 360.0f)) * 0.5f * screen.y;
      };
      for (size_t i = size_t(chain->currentPlayerIndex); i < chain->players.size(); ++i) {
        const Vec3 p = chain->players[i]->transform().position();
        heights.push_back(y(p + Vec3(0, 1.9f, 0)) - y(p));
      }
      TSY_InterfaceController::Instance->StartMainMenu(VelmarInteractive::Tessary::Scenes::GamePlay);
      rt.Step(kFrame);
    }
    std::sort(heights.begin(), heights.end());
    return heights.empty() ? 0 : heights[heights.size() / 2];
  }
};

TEST_F(CameraFramingShapeTest, LandscapePlayersStandAsTallAsPortraitOnes) {
  for (const Vec2 tall : {Vec2{540, 960}, Vec2{720, 1280}}) {
    const float portrait = MedianPlayerHeight(tall);
    const float landscape = MedianPlayerHeight({tall.y, tall.x});
    const std::string size = std::to_string(int(tall.x)) + "x" + std::to_string(int(tall.y));
    RecordProperty("portrait" + size, std::to_string(portrait));
    RecordProperty("landscape" + size, std::to_string(landscape));
    EXPECT_GT(portrait, tall.y * 0.02f);
    EXPECT_GE(landscape, portrait * 0.8f) << tall.x << "x" << tall.y << ": portrait " << portrait << " px, landscape "
                                          << landscape << " px";
  }
}

}  // namespace
