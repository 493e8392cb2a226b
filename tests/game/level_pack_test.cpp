// The shipped level pack: every obstacle stands where a pass can meet it (tall enough for the
// ball's flight where it stands, and clear of the ball at rest), so that it can decide a pass
// rather than be flown over or lose the level before the kick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/core_fixture.hpp"
#include "engine/scene_object.hpp"
#include "football/parabola_controller.hpp"
#include "football/player_controller.hpp"
#include "game/level/level_builder.hpp"

namespace {

using engine::Vec3;

// How far up an obstacle reaches and how far it reaches out from its foot, on the pitch.
float TopOf(const game::ObstacleLayout& o) {
  switch (o.shape) {
    case game::ObstacleLayout::Shape::Box: return o.size.y;
    case game::ObstacleLayout::Shape::Sphere: return o.size.x;
    case game::ObstacleLayout::Shape::Capsule: return std::max(o.size.x, o.size.y);
  }
  return 0;
}
float ReachOf(const game::ObstacleLayout& o) {
  if (o.shape == game::ObstacleLayout::Shape::Box) return 0.5f * std::hypot(o.size.x, o.size.z);
  return 0.5f * o.size.x;
}

class LevelPackTest : public CoreTest {};

TEST_F(LevelPackTest, EveryObstacleStandsWhereAPassCanMeetIt) {
  constexpr float kBallRadius = 0.25f;
  const game::LevelCatalog catalog = game::LoadLevelCatalog(game::LevelsFolder());
  ASSERT_TRUE(catalog.errors.empty()) << catalog.errors[0].ToString();
  int obstacles = 0;
  for (const game::LevelLayout& layout : catalog.layouts) {
    if (layout.obstacles.empty()) continue;
    SCOPED_TRACE(layout.file);
    engine::SceneObject* root = game::BuildLevel(layout, nullptr);
    PlayerController* pc = root->GetComponent<game::LevelLayoutRoot>()->chain();
    ASSERT_NE(pc, nullptr);
    for (const game::ObstacleLayout& o : layout.obstacles) {
      SCOPED_TRACE(o.name);
      ++obstacles;
      // The pass it stands on: the chain runs towards -z.
      size_t pass = layout.chain.size();
      for (size_t i = 0; i + 1 < layout.chain.size(); ++i)
        if (o.position.z <= layout.chain[i].position.z && o.position.z >= layout.chain[i + 1].position.z) pass = i;
      ASSERT_LT(pass, layout.chain.size()) << "stands on no pass";
      const Vec3 hit = pc->players[pass]->FindChild("BallHitPos")->transform().position();
      const Vec3 from(hit.x, 0.05f, hit.z);
      const Vec3 to(layout.chain[pass + 1].position.x, 0.05f, layout.chain[pass + 1].position.z);
      Vec3 mid = (from + to) * 0.5f;
      mid.y = 3;
      ParabolaController::Parabola3D flight;
      flight.Set(from, mid, to);
      const float along = (from.z - o.position.z) / (from.z - to.z);
      const float height = flight.GetPositionAtTime(std::clamp(along, 0.0f, 1.0f)).y;
      EXPECT_GE(TopOf(o), height - kBallRadius) << "a pass flies over it " << along << " of the way along";
      EXPECT_GT(std::hypot(o.position.x - from.x, o.position.z - from.z), ReachOf(o) + kBallRadius)
          << "it touches the ball at rest";
    }
    engine::DestroyImmediate(root);
  }
  EXPECT_GT(obstacles, 0);
}

}  // namespace
