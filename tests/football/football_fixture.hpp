// A small pitch for the football tests: a chain of team-mates 10 m apart along −z built with
// the football prefabs, the flight's control points, the ball and the chain controller, plus a
// level controller holding the skins on an inactive object (so it sets up no level). Haptics
// are recorded and the progress record starts fresh.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/core_fixture.hpp"
#include "core/save_system.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "football/football_prefabs.hpp"
#include "football/parabola_controller.hpp"
#include "football/player_controller.hpp"
#include "level/tsy_gameplay.hpp"
#include "platform/haptics.hpp"
#include "platform/touch_controls.hpp"
#include "service_slots.hpp"

class FootballTest : public CoreTest {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;
  static constexpr float kSpacing = 10.0f;  // metres between chain entries

  void SetUp() override {
    CoreTest::SetUp();
    auto h = std::make_unique<platform::DesktopHaptics>();
    haptics = h.get();
    platform::Haptics::Install(std::move(h));
    ResetServices<platform::PointerLayer>();
    SaveData::Instance = std::make_unique<SaveData>();
    engine::Time::SetScale(1);
  }
  void TearDown() override {
    ResetServices<platform::Haptics>();
    ResetServices<platform::PointerLayer>();
    CoreTest::TearDown();
  }

  struct Pitch {
    engine::SceneObject* root = nullptr;
    std::vector<engine::SceneObject*> players;
    football::FlightPoints points;
    football::BallParts ball;
    PlayerController* chain = nullptr;
    std::vector<engine::SceneObject*> celebration;
  };

  static engine::Material Skin(int i) {
    engine::Material m;
    m.name = "Skin" + std::to_string(i);
    m.color = engine::Color{0.1f * float(i + 1), 0.5f, 0.2f, 1};
    return m;
  }

  // The level controller with `skins` skins, on an inactive object so that it stays out of play.
  TSY_GamePlay* MakeGamePlay(int skins) {
    engine::SceneObject* o = engine::SceneObject::Create("GamePlayController");
    o->SetActive(false);
    auto* gp = o->AddComponent<TSY_GamePlay>();
    for (int i = 0; i < skins; ++i) gp->Skins.push_back(Skin(i));
    return gp;
  }

  // `entries` chain entries along −z from the origin (the last named "Goal" when `goal`), built
  // under an inactive root that is then activated, and one frame run (which swallows the flight
  // that "ran out" at creation).
  Pitch MakePitch(int entries, bool goal = false, std::function<void(Pitch&)> extra = nullptr) {
    Pitch p;
    p.root = engine::SceneObject::Create("Level");
    p.root->SetActive(false);
    for (int i = 0; i < entries; ++i) {
      const engine::Vec3 at(0, 0, -kSpacing * float(i));
      if (goal && i == entries - 1) p.players.push_back(football::MakeGoal(p.root, at));
      else p.players.push_back(football::MakeTeamMate(p.root, "Player" + std::to_string(i), at, 180));
    }
    p.points = football::MakeFlightPoints(p.root);
    football::BallDesc bd;
    bd.flightRoot = p.points.root;
    bd.firstKickSpeed = 18;
    p.ball = football::MakeBall(p.root, bd);
    p.celebration = football::MakeWinCelebration(p.root, p.players.back()->transform().position());
    football::PassChainDesc cd;
    cd.players = p.players;
    cd.points = p.points;
    cd.ball = p.ball;
    cd.celebration = p.celebration;
    p.chain = football::MakePassChain(p.root, cd);
    football::PlaceFirstPass(*p.chain);
    if (extra) extra(p);
    p.root->SetActive(true);
    rt.Step(kFrame);
    return p;
  }

  void StepFor(double seconds) {
    for (double t = 0; t + 1e-9 < seconds; t += kFrame) rt.Step(kFrame);
  }
  // Steps frames until done() holds or `limit` seconds have passed; true if it held.
  bool StepUntil(const std::function<bool()>& done, double limit = 10.0) {
    for (double t = 0; t < limit; t += kFrame) {
      if (done()) return true;
      rt.Step(kFrame);
    }
    return done();
  }

  // What the scene's controls do for one pass: aim on, aim off, kick.
  static void Pass(Pitch& p) {
    p.chain->EnableAim();
    p.chain->DisableAim();
    p.ball.flight->Kicked();
  }
  // One pass and the frames until its flight is over; false if it never flew or never ended.
  bool PassAndLand(Pitch& p) {
    Pass(p);
    if (!StepUntil([&] { return p.ball.flight->Animation; }, 2)) return false;
    return StepUntil([&] { return !p.ball.flight->Animation; }, 5);
  }

  size_t HapticCount(platform::HapticType type) const {
    size_t n = 0;
    for (auto t : haptics->played()) n += t == type;
    return n;
  }

  platform::DesktopHaptics* haptics = nullptr;
};
