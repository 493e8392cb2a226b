// Kits: the shipped roster's kits and the defenders' draw stay apart for every common colour
// vision, the colour-vision model itself, the kit texture's layout and the kit keys of the skins file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/save_system.hpp"
#include "engine/render_components.hpp"
#include "football/ai_skin_intilizer.hpp"
#include "football/football_fixture.hpp"
#include "football/kit.hpp"
#include "game/level/skins.hpp"
#include "level/tsy_gameplay.hpp"

namespace {

using engine::Color;
using engine::SceneObject;
using football::ColourVision;
using football::KitDesign;
using football::KitPattern;

const std::string kShippedSkins = std::string(PASSCHAIN_SOURCE_DIR) + "/assets/levels/skins.json";

class KitTest : public FootballTest {};

// Every kit of the shipped roster has defender kits to be drawn against, each of them at least
// kKitMinDistance (20 L*) apart from it under normal vision and the protanopia, deuteranopia and
// tritanopia simulations (Machado et al. 2009, full severity); the defenders' draw takes every
// one of those kits and no other.
TEST_F(KitTest, EveryRosterKitAndItsDefenderKitsStayApartForEveryColourVision) {
  const game::SkinCatalog catalog = game::LoadSkins(kShippedSkins);
  ASSERT_TRUE(catalog.errors.empty());
  ASSERT_GE(catalog.skins.size(), 4u);
  TSY_GamePlay* gp = MakeGamePlay(0);
  gp->Skins = game::SkinMaterials(catalog.skins);
  SceneObject* group = football::MakeDefenders(nullptr, {football::DefenderDesc{}});
  auto* dresser = group->GetComponent<AiSkinIntilizer>();
  dresser->tsy_GamePlay = gp;
  for (size_t team = 0; team < catalog.skins.size(); ++team) {
    const KitDesign teamKit = catalog.skins[team].Kit();
    std::set<std::string> apart;
    for (size_t other = 0; other < catalog.skins.size(); ++other) {
      if (other == team || !football::KitsTellApart(teamKit, catalog.skins[other].Kit())) continue;
      apart.insert(catalog.skins[other].name);
      for (ColourVision v : football::kColourVisions)
        EXPECT_GE(football::KitLightnessDistance(teamKit, catalog.skins[other].Kit(), v), football::kKitMinDistance)
            << catalog.skins[team].name << " against " << catalog.skins[other].name << ", "
            << football::ColourVisionName(v);
    }
    EXPECT_FALSE(apart.empty()) << catalog.skins[team].name << " has no defender kit to play against";

    SaveData::Instance->LastSelectedSkin = int32_t(team);
    std::set<std::string> drawn;
    for (int round = 0; round < 60; ++round) {
      group->SetActive(false);
      group->SetActive(true);
      drawn.insert(dresser->AiMat.name);
    }
    EXPECT_EQ(drawn, apart) << "the defenders' draw for " << catalog.skins[team].name;
  }
}

TEST(KitVisionTest, LightnessAndPatternCountButHueAloneDoesNot) {
  // Greys are seen the same by every vision (each matrix keeps white white).
  for (ColourVision v : football::kColourVisions) {
    const Color g = football::SimulateVision(Color{0.5f, 0.5f, 0.5f, 1}, v);
    EXPECT_NEAR(g.r, 0.5f, 0.01f) << football::ColourVisionName(v);
    EXPECT_NEAR(g.b, 0.5f, 0.01f) << football::ColourVisionName(v);
  }
  EXPECT_NEAR(football::Lightness(Color{1, 1, 1, 1}), 100, 0.1f);
  EXPECT_NEAR(football::Lightness(Color{0, 0, 0, 1}), 0, 0.1f);
  // Deuteranopia folds red onto green: their simulated colours come close together.
  const Color red = football::SimulateVision(Color::FromHex(0xD63031), ColourVision::Deuteranopia);
  const Color green = football::SimulateVision(Color::FromHex(0x4A8A20), ColourVision::Deuteranopia);
  EXPECT_LT(std::abs(red.r - green.r) + std::abs(red.g - green.g) + std::abs(red.b - green.b), 0.25f);

  const auto kit = [](uint32_t shirt, KitPattern p) { return football::DefaultKit(Color::FromHex(shirt), p, 10); };
  struct Case {
    const char* what;
    KitDesign a, b;
    bool apart;
  };
  const Case cases[] = {
      {"blue and violet, both plain (hue alone)", kit(0x0984E3, KitPattern::Plain), kit(0x6C5CE7, KitPattern::Plain),
       false},
      {"red and green, both plain", kit(0xD63031, KitPattern::Plain), kit(0x4A8A20, KitPattern::Plain), false},
      {"the same dark colour, plain and white stripes", kit(0x2D3436, KitPattern::Plain),
       kit(0x2D3436, KitPattern::Stripes), true},
      {"dark and light, both plain", kit(0x2D3436, KitPattern::Plain), kit(0xFDCB6E, KitPattern::Plain), true},
  };
  for (const Case& c : cases) EXPECT_EQ(football::KitsTellApart(c.a, c.b), c.apart) << c.what;
}

TEST(KitTextureTest, OneTexturePerDesignWithTheNumberOnTheBackAndThePartsInTheFirstRow) {
  KitDesign k = football::DefaultKit(Color::FromHex(0xD63031), KitPattern::Plain, 7);
  k.shorts = Color::FromHex(0x000000);
  k.socks = Color::FromHex(0xFFFFFF);
  const auto tex = football::KitTexture(k);
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex, football::KitTexture(k)) << "made once per design";
  EXPECT_NEAR(tex->GetPixel(0, 0).r, 0, 0.01f);  // shorts
  EXPECT_NEAR(tex->GetPixel(1, 0).g, 1, 0.01f);  // socks
  EXPECT_NEAR(tex->GetPixel(2, 0).r, k.shirt.r, 0.01f);  // the shirt, for the sleeves
  // The number (white on the red shirt) is on the back (u = 0.75) and not on the front.
  const auto whiteIn = [&](int x0, int x1) {
    int n = 0;
    for (int y = tex->height / 10; y < tex->height * 9 / 10; ++y)  // below the collar
      for (int x = x0; x < x1; ++x) n += tex->GetPixel(x, y).g > 0.9f;
    return n;
  };
  EXPECT_GT(whiteIn(tex->width * 5 / 8, tex->width * 7 / 8), 8);
  EXPECT_EQ(whiteIn(tex->width / 8, tex->width * 3 / 8), 0);
  const auto kit = football::KitOf(football::KitMaterial("Red", k));
  ASSERT_TRUE(kit);
  EXPECT_EQ(*kit, k);
  EXPECT_FALSE(football::KitOf(engine::Material{"Plain", Color{}}));
}

TEST(KitFileTest, KitKeysAreReadAndABadPatternIsRefusedByName) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "passchain_kit_test";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "skins.json") << R"({"skins": [
      {"name": "A", "color": "#112233", "pattern": "hoops", "trim": "#FFFFFF", "socks": "#FF0000", "number": 23},
      {"name": "B", "color": "#FFEEDD"},
      {"name": "C", "color": "#FFEEDD", "pattern": "zigzag"}]})";
  const game::SkinCatalog c = game::LoadSkins((dir / "skins.json").string());
  std::filesystem::remove_all(dir);
  ASSERT_EQ(c.skins.size(), 2u);
  ASSERT_EQ(c.errors.size(), 1u);
  EXPECT_NE(c.errors[0].ToString().find("skins[2].pattern"), std::string::npos) << c.errors[0].ToString();
  const KitDesign a = c.skins[0].Kit();
  EXPECT_EQ(a.pattern, KitPattern::Hoops);
  EXPECT_EQ(a.number, 23);
  EXPECT_EQ(a.shorts, Color::FromHex(0xFFFFFF)) << "shorts follow the trim";
  EXPECT_EQ(a.socks, Color::FromHex(0xFF0000));
  EXPECT_EQ(c.skins[1].Kit().pattern, KitPattern::Stripes) << "the second entry's default pattern";
}

}  // namespace

namespace {

// The team-mate's shorts, socks and sleeves take their colours from whatever kit its shirt wears.
TEST_F(KitTest, ShortsSocksAndSleevesFollowTheShirtsKit) {
  SceneObject* mate = football::MakeTeamMate(nullptr, "Mate", {0, 0, 0});
  SceneObject* body = mate->FindPath("Model/Body");
  ASSERT_TRUE(body);
  KitDesign k = football::DefaultKit(Color::FromHex(0xD63031), KitPattern::Hoops, 4);
  body->GetComponent<engine::MeshRenderer>()->material = football::KitMaterial("Red", k);
  int pieces = 0;
  for (auto* m : SceneObject::FindComponents<engine::MeshRenderer>()) {
    if (m->kitPart == engine::MeshRenderer::KitPart::None) continue;
    ++pieces;
    ASSERT_TRUE(m->kitFrom) << m->gameObject().name();
    EXPECT_EQ(m->kitFrom.get(), body) << m->gameObject().name();
    const auto& tex = m->kitFrom->GetComponent<engine::MeshRenderer>()->material.texture;
    ASSERT_TRUE(tex);
    const int pixel = m->kitPart == engine::MeshRenderer::KitPart::Shorts ? 0
                      : m->kitPart == engine::MeshRenderer::KitPart::Socks ? 1
                                                                           : 2;
    const Color want = m->kitPart == engine::MeshRenderer::KitPart::Shorts  ? k.shorts
                       : m->kitPart == engine::MeshRenderer::KitPart::Socks ? k.socks
                                                                            : k.shirt;
    EXPECT_NEAR(tex->GetPixel(pixel, 0).r, want.r, 0.01f) << m->gameObject().name();
    EXPECT_NEAR(tex->GetPixel(pixel, 0).b, want.b, 0.01f) << m->gameObject().name();
  }
  EXPECT_EQ(pieces, 6) << "two sleeves, two shorts legs, two socks";
}

}  // namespace
