// Coin pick-ups: paid once and saved at once, shown, counted for the level, a burst left behind.
#include <gtest/gtest.h>

#include <climits>

#include <nlohmann/json.hpp>

#include "engine/physics.hpp"
#include "engine/render_components.hpp"
#include "engine/ui_builder.hpp"
#include "football/coins.hpp"
#include "football/football_fixture.hpp"

namespace {

using engine::SceneObject;
using engine::Vec3;

// Coins are collected by moving plain bodies into them and stepping the physics. The result is
// then compared in the places a pick-up reaches: the saved total in memory and on disk, the
// level's count, the text and the burst. SaveData is shared, so each test sets its starting total
// before contact.
class CoinsTest : public FootballTest {
 protected:
  // The body has no tag, and the coin pays for it all the same.
  SceneObject* Body(const char* name, Vec3 at) {
    SceneObject* b = SceneObject::Create(name);
    b->transform().SetPosition(at);
    b->AddComponent<engine::SphereCollider>(0.2f);
    b->AddComponent<engine::PhysicsBody>()->useGravity = false;
    return b;
  }
  // Parses the file afresh on each call, and throws if it is not valid JSON or has no Coins entry.
  int32_t CoinsOnDisk() {
    return nlohmann::json::parse(Slurp(TSY_SaveSystem::GetSavePath())).at("Coins").get<int32_t>();
  }
};

TEST_F(CoinsTest, ACoinPaysOnceEvenWhenTwoCollidersEnterTogether) {
  TSY_GamePlay* gp = MakeGamePlay(2);
  SaveData::Instance->Coins = 40;
  engine::Canvas* canvas = engine::ui::MakeCanvas("Hud");
  engine::Text* text = engine::ui::MakeText(&canvas->gameObject(), "CoinText", "", engine::ui::Place::Fill());
  SceneObject* burst = football::MakeCoinPickupEffect(nullptr);
  Coins* coin = football::MakeCoin(nullptr, {0, 0, -5}, burst, text);
  coin->tsy = gp;
  // Asked for at height 0, the coin sits at 1.5, so the bodies approach at that height.
  EXPECT_FLOAT_EQ(coin->transform().position().y, 1.5f);
  SceneObject* a = Body("A", {5, 1.5f, -5});
  SceneObject* b = Body("B", {-5, 1.5f, -5});
  rt.Step(kFrame);
  // Both bodies move before a single step, so they enter together. Paying for each would give 50
  // instead of 45.
  a->transform().SetPosition({0.1f, 1.5f, -5});
  b->transform().SetPosition({-0.1f, 1.5f, -5});
  rt.Step(kFrame);

  EXPECT_EQ(SaveData::Instance->Coins, 45);
  EXPECT_EQ(CoinsOnDisk(), 45);  // saved at pick-up: a later loss cannot take it back
  EXPECT_EQ(gp->LevelCoins, 5);
  EXPECT_EQ(text->text, "45");
  EXPECT_FALSE(coin->gameObject().activeSelf());
  SceneObject* copy = SceneObject::Find("CoinBurst (Clone)");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transform().position(), Vec3(0, 1.5f, -5));
  EXPECT_EQ(copy->GetComponent<engine::ParticleEffect>()->burstCount,
            burst->GetComponent<engine::ParticleEffect>()->burstCount);

  // Shown again and entered again, it still does not pay.
  coin->gameObject().SetActive(true);
  a->transform().SetPosition({5, 1.5f, -5});
  rt.Step(kFrame);
  a->transform().SetPosition({0, 1.5f, -5});
  rt.Step(kFrame);
  EXPECT_EQ(SaveData::Instance->Coins, 45);
  EXPECT_EQ(gp->LevelCoins, 5);

  // The burst cleans itself up.
  StepFor(2.0);
  EXPECT_EQ(SceneObject::Find("CoinBurst (Clone)"), nullptr);
}

TEST_F(CoinsTest, CoinsSpinAndAHugeSavedTotalDoesNotOverflow) {
  MakeGamePlay(2);
  SaveData::Instance->Coins = INT32_MAX - 2;
  Coins* coin = football::MakeCoin(nullptr, {0, 1, 0});
  StepFor(1.0);
  // One second of spinning turns the coin by about 50 degrees.
  EXPECT_NEAR(coin->transform().eulerAngles().y, 50, 1.5);
  Body("A", {0, 1, 0});
  StepFor(0.1);
  // Adding 5 would pass the limit by 3, so the total stops at INT32_MAX instead of wrapping to a
  // negative number.
  EXPECT_EQ(SaveData::Instance->Coins, INT32_MAX);
}

}  // namespace
