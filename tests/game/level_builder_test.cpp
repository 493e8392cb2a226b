// Built level layouts: every authored layout becomes an inactive tree whose chain ends in the
// goal and whose flight points sort kicker, aim, receiver with the aim marker in the middle; a
// replayed layout gets a fresh chain that the joystick and the camera follow; and the bot's
// picture of a pass agrees with the real flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "core/core_fixture.hpp"
#include "scratch_folder.hpp"
#include "engine/scene_loader.hpp"
#include "engine/ui.hpp"
#include "game/scenes/startup_content.hpp"
#include "core/save_system.hpp"
#include "engine/input.hpp"
#include "engine/physics.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui_builder.hpp"
#include "football/ai.hpp"
#include "football/camera_parent.hpp"
#include "football/parabola_controller.hpp"
#include "football/player_controller.hpp"
#include "football/top_down_camera.hpp"
#include "game/bot/autoplay.hpp"
#include "game/level/level_builder.hpp"
#include "platform/touch_controls.hpp"

namespace {

using engine::SceneObject;
using engine::Vec3;

// Every object below root (root excluded), depth first.
void Descendants(SceneObject* root, std::vector<SceneObject*>& out) {
  for (size_t i = 0; i < root->childCount(); ++i) {
    out.push_back(root->child(i));
    Descendants(root->child(i), out);
  }
}

// One pass straight down the pitch, 13 m, with the given defender in it.
std::optional<game::LevelLayout> LaneLayout(const std::string& defender) {
  const nlohmann::json j = nlohmann::json::parse(R"({
    "name": "Lane",
    "chain": [{"name": "Player1", "position": [0, 0, 0]}, {"name": "Goal", "position": [0, 0, -13]}],
    "parabolaRoot": [{"name": "EndPoint", "role": "kicker"}, {"name": "MidPoint", "role": "aim"},
                     {"name": "StartPoint", "role": "receiver"}],
    "defenders": [)" + defender + "]}");
  game::LayoutError error;
  auto layout = game::ParseLevelLayout(j, "levels/lane.json", &error);
  EXPECT_TRUE(layout) << error.ToString();
  return layout;
}

class LevelBuilderTest : public CoreTest {
 protected:
  static constexpr double kFrame = 1.0 / 60;

  void StepFor(double seconds) {
    for (double t = 0; t + 1e-9 < seconds; t += kFrame) rt.Step(kFrame);
  }
  bool StepUntil(const std::function<bool()>& done, double limit) {
    for (double t = 0; t < limit; t += kFrame) {
      if (done()) return true;
      rt.Step(kFrame);
    }
    return done();
  }
  static ParabolaController* FlightOf(PlayerController& pc) {
    return pc.ballRig ? pc.ballRig->gameObject().GetComponent<ParabolaController>() : nullptr;
  }
};

TEST_F(LevelBuilderTest, EveryAuthoredLayoutBuildsInactiveWithTheFlightPointsInNameOrder) {
  const game::LevelCatalog catalog = game::LoadLevelCatalog(game::LevelsFolder());
  ASSERT_TRUE(catalog.errors.empty()) << catalog.errors[0].ToString();
  // Ten levels in order, and from saved level 10 on a random one of the sixth to the last.
  ASSERT_GE(catalog.layouts.size(), 12u);

  for (const game::LevelLayout& layout : catalog.layouts) {
    SCOPED_TRACE(layout.file);
    SceneObject* root = game::BuildLevel(layout, nullptr);
    EXPECT_FALSE(root->activeSelf()) << "built for the level controller to activate";
    auto* keeper = root->GetComponent<game::LevelLayoutRoot>();
    ASSERT_NE(keeper, nullptr);
    PlayerController* pc = keeper->chain();
    ASSERT_NE(pc, nullptr);

    ASSERT_EQ(pc->players.size(), layout.chain.size());
    EXPECT_EQ(pc->players.back()->name(), "Goal");
    for (size_t i = 0; i + 1 < pc->players.size(); ++i)
      EXPECT_NE(pc->players[i]->FindChild("BallHitPos"), nullptr) << pc->players[i]->name();
    // The aim reaches every entry: its x is the joystick axis (-1..1) / multipler.
    for (const game::ChainEntryLayout& e : layout.chain) EXPECT_LE(std::abs(e.position.x), 1.0f / std::abs(pc->multipler));

    // The flight sorts the active objects below its root by name: exactly the three points,
    // kicker first, the aim marker in the middle, the receiver last.
    ParabolaController* flight = FlightOf(*pc);
    ASSERT_NE(flight, nullptr);
    ASSERT_TRUE(flight->ParabolaRoot);
    std::vector<SceneObject*> points;
    Descendants(flight->ParabolaRoot.get(), points);
    ASSERT_EQ(points.size(), 3u);
    std::sort(points.begin(), points.end(), [](auto* a, auto* b) { return a->name() < b->name(); });
    EXPECT_EQ(points[0], pc->EndPoint.get());
    EXPECT_EQ(points[1], pc->MidPoint.get());
    EXPECT_EQ(points[2], pc->StartPoint.get());
    EXPECT_EQ(pc->AimObj.get(), pc->MidPoint.get());
    EXPECT_FALSE(flight->Autostart);

    // The first pass is placed: from the first kicker's feet, through 3 m up, to the next entry.
    const Vec3 hit = pc->players[0]->FindChild("BallHitPos")->transform().position();
    EXPECT_NEAR(pc->EndPoint->transform().position().x, hit.x, 1e-4f);
    EXPECT_NEAR(pc->EndPoint->transform().position().z, hit.z, 1e-4f);
    EXPECT_NEAR(pc->MidPoint->transform().position().y, 3.0f, 1e-4f);
    EXPECT_NEAR(pc->StartPoint->transform().position().z, layout.chain[1].position.z, 1e-4f);

    EXPECT_EQ(root->GetComponentsInChildren<Ai>(true).size(), layout.defenders.size());
    engine::DestroyImmediate(root);
  }
}

TEST_F(LevelBuilderTest, AReplayedLayoutGetsAFreshChainThatTheJoystickAndTheCameraFollow) {
  const game::LevelCatalog catalog = game::LoadLevelCatalog(game::LevelsFolder());
  ASSERT_FALSE(catalog.layouts.empty());
  engine::Canvas* canvas = engine::ui::MakeCanvas("Overlay");
  platform::Joystick* stick = platform::MakeJoystick(&canvas->gameObject(), "JoyStick", engine::ui::Place::Fill());
  SceneObject* cameraObject = SceneObject::Create("Main Camera");
  cameraObject->AddComponent<engine::Camera>();
  auto* camera = cameraObject->AddComponent<TopDownCamera>();
  rt.Step(kFrame);  // the camera makes its rig

  game::LevelLinks links;
  links.joystick = stick;
  links.camera = camera;
  SceneObject* root = game::BuildLevel(catalog.layouts[0], nullptr, links);
  auto* keeper = root->GetComponent<game::LevelLayoutRoot>();

  root->SetActive(true);
  engine::Ref<PlayerController> first(keeper->chain());
  ASSERT_TRUE(first);
  EXPECT_EQ(keeper->builds(), 1) << "the first activation plays the tree built at start";
  EXPECT_EQ(camera->target.get(), &first->ballRig->gameObject());
  ASSERT_TRUE(camera->controller);
  EXPECT_EQ(camera->controller->target.get(), &first->ballRig->gameObject());

  // The level ends with the ball caught: the chain is spent, the joystick hidden, the camera off.
  first->isGameOver = true;
  first->DeActiveControls();
  camera->SetEnabled(false);
  rt.Step(kFrame);

  root->SetActive(false);
  root->SetActive(true);
  engine::Ref<PlayerController> second(keeper->chain());
  EXPECT_FALSE(first) << "the spent chain is gone";
  ASSERT_TRUE(second);
  EXPECT_EQ(keeper->builds(), 2);
  EXPECT_FALSE(second->isGameOver);
  EXPECT_EQ(second->currentPlayerIndex, 0);
  EXPECT_TRUE(stick->gameObject().activeSelf()) << "the joystick shows for the new level";
  EXPECT_TRUE(camera->enabled());
  EXPECT_EQ(camera->target.get(), &second->ballRig->gameObject());
  EXPECT_EQ(camera->controller->target.get(), &second->ballRig->gameObject());

  // Pressing the joystick aims with the new chain.
  rt.Step(kFrame);
  stick->onPress.Invoke();
  ASSERT_TRUE(second->line);
  auto* line = second->line->GetComponent<engine::LineRenderer>();
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->enabled());
}

// One pass with a defender standing in the straight lane: the bot's picture says the straight
// kick is caught and its chosen aim is clear, and the real flight agrees with both.
TEST_F(LevelBuilderTest, TheBotsPictureOfAPassAgreesWithTheRealFlight) {
  const auto layout = LaneLayout(R"({"name": "Stopper", "position": [0, 0, -11]})");
  ASSERT_TRUE(layout);

  auto kick = [&](float axis) {
    SceneObject* root = game::BuildLevel(*layout, nullptr);
    root->SetActive(true);
    PlayerController* pc = root->GetComponent<game::LevelLayoutRoot>()->chain();
    rt.Step(kFrame);
    const game::AimPlan plan = game::AutoplayBot::PlanPass(*pc, 0, 1);
    // The controls: press (aim on), steer, let go (aim off, kick).
    pc->EnableAim();
    engine::Input::Get().SetAxis("Horizontal", axis);
    StepFor(0.1);
    pc->DisableAim();
    FlightOf(*pc)->Kicked();
    engine::Input::Get().SetAxis("Horizontal", 0);
    engine::Ref<PlayerController> chain(pc);
    const int32_t levelBefore = SaveData::Instance ? SaveData::Instance->Level : 0;
    StepUntil([&] { return chain->isGameOver || (SaveData::Instance && SaveData::Instance->Level > levelBefore); }, 5);
    const bool caught = chain->isGameOver;
    engine::DestroyImmediate(root);
    rt.Step(kFrame);
    return std::make_pair(plan, caught);
  };

  const auto [plan, straightCaught] = kick(0);
  EXPECT_TRUE(straightCaught) << "a straight kick runs into the defender";
  EXPECT_GT(plan.losingAims, 0);
  EXPECT_LT(plan.losingAims, plan.aims);
  EXPECT_GE(plan.clearance, 0.5f);
  EXPECT_GE(std::abs(plan.axis), 0.2f) << "the clear aim bends the pass around the defender";

  const auto [again, planCaught] = kick(plan.axis);
  EXPECT_FALSE(planCaught) << "the planned aim gets past";
  EXPECT_EQ(SaveData::Instance->Level, 1) << "and the pass to the goal wins";
  EXPECT_FLOAT_EQ(again.axis, plan.axis) << "the same situation gives the same plan";
}

// A gameplay scene whose every layout is refused shows the player why instead of an empty pitch.
TEST(NoLevelsTest, EveryLayoutRefusedShowsANoticeNamingTheFault) {
  namespace fs = std::filesystem;
  const fs::path tmpl = MakeScratchFolder("no-levels");
  const fs::path assets = tmpl / "assets";
  fs::copy(fs::path(PASSCHAIN_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
  {
    std::ofstream(assets / "levels/index.json") << R"({"layouts": ["level_01.json"]})";
    nlohmann::json level = nlohmann::json::parse(std::ifstream(assets / "levels/level_01.json"));
    level["multipler"] = 1e-6;
    std::ofstream(assets / "levels/level_01.json") << level.dump();
  }
  for (const bool broken : {true, false}) {
    SCOPED_TRACE(broken ? "every layout refused" : "the authored layouts");
    ResetKitCoreForTests();
    engine::RuntimeDesc desc;
    desc.assetsDir = broken ? assets.string() : std::string(PASSCHAIN_SOURCE_DIR) + "/assets";
    engine::Runtime rt(std::move(desc));
    auto savedPallora = std::exchange(GameManager::CreatePallora, nullptr);
    auto savedExists = std::exchange(GameManager::PalloraExists, nullptr);
    game::RegisterStartupContent();
    engine::SceneLoader::Load("GamePlay");
    rt.Step(1.0 / 60);
    SceneObject* play = nullptr;
    for (engine::Scene* s : rt.scenes())
      for (auto& r : s->roots)
        if (r->name() == "GamePlay") play = r.get();
    ASSERT_NE(play, nullptr);
    engine::Text* title = nullptr;
    std::string reason;
    for (engine::Text* t : play->GetComponentsInChildren<engine::Text>(true)) {
      if (t->gameObject().parent() && t->gameObject().parent()->name() == "NoLevelsNotice") {
        if (t->gameObject().name() == "Title") title = t;
        if (t->gameObject().name() == "Reason") reason = t->text;
      }
    }
    if (broken) {
      ASSERT_NE(title, nullptr);
      EXPECT_EQ(title->text, game::kNoLevelsTitle);
      EXPECT_NE(reason.find("levels/level_01.json: multipler"), std::string::npos) << reason;
    } else {
      EXPECT_EQ(title, nullptr);
    }
    GameManager::CreatePallora = savedPallora;
    GameManager::PalloraExists = savedExists;
  }
  ResetKitCoreForTests();
  fs::remove_all(tmpl);
}

// Layouts built in code skip the file checks: the planner must still end, whatever the pass
// and the time scale (a thousandth while the consent dialogue is up).
TEST_F(LevelBuilderTest, TheBotsPlannerEndsForAnyPassAndTimeScale) {
  auto layout = LaneLayout(R"({"name": "Stopper", "position": [0, 0, -11], "canMoveLeftRight": true,
                                "leftMovePoint": [-4, 0, -11], "rightMovePoint": [4, 0, -11]})");
  ASSERT_TRUE(layout);
  layout->multipler = 1e-6f;       // the aim marker a thousand kilometres to the side
  layout->firstKickSpeed = 1e-3f;  // a crawl
  SceneObject* root = game::BuildLevel(*layout, nullptr);
  root->SetActive(true);
  PlayerController* pc = root->GetComponent<game::LevelLayoutRoot>()->chain();
  ASSERT_NE(pc, nullptr);
  rt.Step(kFrame);
  for (const float scale : {1.0f, 1e-3f, 1e-7f}) {
    const game::AimPlan plan = game::AutoplayBot::PlanPass(*pc, 1e6f, scale);
    EXPECT_EQ(plan.aims, 41) << scale;
  }
}

}  // namespace
