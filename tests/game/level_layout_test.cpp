// Level layout files: a good layout reads completely, a broken one is refused naming the member
// and the reason, and a catalog with broken or missing files keeps every good layout. The
// authored environments and skins read without a fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/log.hpp"
#include "game/level/environments.hpp"
#include "game/level/level_builder.hpp"
#include "game/level/skins.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A small complete layout: two passes, a diving sideways defender, a coin and a cone.
json GoodLayout() {
  // The control points are listed out of name order on purpose: sorted by name they give EndPoint,
  // MidPoint, StartPoint, which is kicker, aim, receiver. The broken cases below address entries
  // by index, so index 0 must stay the receiver and index 2 the aim. Every call returns a new
  // value that a test may change freely.
  return json::parse(R"({
    "name": "Fixture",
    "multipler": 0.25,
    "firstKickSpeed": 20,
    "chain": [
      {"name": "Player1", "position": [0, 0, 0]},
      {"name": "Player2", "position": [1, 0, -12]},
      {"name": "Goal", "position": [0, 0, -24]}
    ],
    "parabolaRoot": [
      {"name": "StartPoint", "role": "receiver"},
      {"name": "EndPoint", "role": "kicker"},
      {"name": "MidPoint", "role": "aim"}
    ],
    "defenders": [{
      "name": "Defender1", "position": [0, 0, -9],
      "canMoveLeftRight": true, "canDive": true,
      "leftMovePoint": [-4, 0, -9], "rightMovePoint": [4, 0, -9], "moveSpeed": 0.8,
      "diveZones": [{"side": "right", "center": [1.4, 1.2, 0], "size": [1.6, 2.4, 1.6]}]
    }],
    "coins": [[0.5, 2.9, -6]],
    "obstacles": [{"name": "Cone1", "shape": "box", "position": [3, 0.6, -18], "size": [1, 1.2, 1]}]
  })");
}

TEST(LevelLayoutTest, AGoodLayoutReadsEveryMember) {
  game::LayoutError error;
  const auto layout = game::ParseLevelLayout(GoodLayout(), "levels/fixture.json", &error);
  ASSERT_TRUE(layout) << error.ToString();
  EXPECT_EQ(layout->name, "Fixture");
  EXPECT_FLOAT_EQ(layout->multipler, 0.25f);
  EXPECT_FLOAT_EQ(layout->firstKickSpeed, 20);
  ASSERT_EQ(layout->chain.size(), 3u);
  EXPECT_EQ(layout->chain[1].position, engine::Vec3(1, 0, -12));
  EXPECT_EQ(layout->chain.back().name, "Goal");
  // The point is found by its role, not its place: the aim is last in the file but in the middle
  // by name.
  EXPECT_EQ(layout->ControlPoint(game::ControlPointRole::Aim)->name, "MidPoint");
  ASSERT_EQ(layout->defenders.size(), 1u);
  const game::DefenderLayout& d = layout->defenders[0];
  // The fixture leaves canMoveFarword out, so this also checks that a missing flag reads as false.
  EXPECT_TRUE(d.canMoveLeftRight && d.canDive && !d.canMoveFarword);
  // The point can be read without a check because a layout with canMoveLeftRight is refused when
  // it lacks one.
  EXPECT_EQ(*d.rightMovePoint, engine::Vec3(4, 0, -9));
  ASSERT_EQ(d.diveZones.size(), 1u);
  EXPECT_TRUE(d.diveZones[0].isRightSide);
  EXPECT_EQ(layout->coins.size(), 1u);
  ASSERT_EQ(layout->obstacles.size(), 1u);
  EXPECT_EQ(layout->obstacles[0].size, engine::Vec3(1, 1.2f, 1));
}

// Each case breaks the good layout in one place; the refusal must name that place and why.
TEST(LevelLayoutTest, ABrokenOrIncompleteLayoutIsRefusedNamingTheMemberAndTheReason) {
  struct Case {
    const char* what;
    std::function<void(json&)> mutate;
    // The member path must match exactly, while only a part of the reason has to appear, so the
    // rest of a message can be reworded without touching this table.
    std::string member;
    std::string reasonPart;
  };
  // Each change should leave one fault to report. "One entry" erases index 1 before 0, so the
  // indexes stay right and Goal remains as the last entry. "AimPoint" sorts before "EndPoint",
  // giving aim, kicker, receiver. With the role of point 0 changed to aim, point 2 is the one that
  // repeats it. The entry at (0.5, 0, -1) is about 1.12 m from the first, under the limit of 2.
  // Goal at z -190 is about 178 m from Player2 at z -12, over the limit of 60.
  const Case cases[] = {
      {"chain not ending in Goal", [](json& j) { j["chain"][2]["name"] = "Player3"; }, "chain[2].name", "\"Goal\""},
      {"one entry", [](json& j) { j["chain"].erase(1); j["chain"].erase(0); }, "chain", "at least two"},
      {"names that sort the aim first",
       [](json& j) { j["parabolaRoot"][2]["name"] = "AimPoint"; }, "parabolaRoot", "sort kicker, aim, receiver"},
      {"a role twice", [](json& j) { j["parabolaRoot"][0]["role"] = "aim"; }, "parabolaRoot[2].role", "repeats"},
      {"two points only", [](json& j) { j["parabolaRoot"].erase(0); }, "parabolaRoot", "exactly three"},
      {"walker without its right point", [](json& j) { j["defenders"][0].erase("rightMovePoint"); },
       "defenders[0].rightMovePoint", "canMoveLeftRight"},
      {"forward walker without a target", [](json& j) { j["defenders"][0]["canMoveFarword"] = true; },
       "defenders[0].farwordPoint", "canMoveFarword"},
      {"no defender", [](json& j) { j["defenders"] = json::array(); }, "defenders", "at least one"},
      {"a position of two numbers", [](json& j) { j["chain"][1]["position"] = {1, 2}; }, "chain[1].position",
       "3 numbers"},
      {"a position that is text", [](json& j) { j["coins"][0][1] = "high"; }, "coins[0][1]", "number"},
      {"a misspelt member", [](json& j) { j["defenders"][0]["moveSped"] = 1; }, "defenders[0].moveSped",
       "not a known member"},
      {"a dive zone on no side", [](json& j) { j["defenders"][0]["diveZones"][0]["side"] = "up"; },
       "defenders[0].diveZones[0].side", "\"left\" or \"right\""},
      {"a zero aim divisor", [](json& j) { j["multipler"] = 0; }, "multipler", "greater than 0"},
      {"entries on top of each other", [](json& j) { j["chain"][1]["position"] = {0.5, 0, -1}; },
       "chain[1].position", "closer than 2"},
      {"a missing chain", [](json& j) { j.erase("chain"); }, "chain", "missing"},
      // Layouts whose passes would never end.
      {"a tiny aim divisor", [](json& j) { j["multipler"] = 1e-6; }, "multipler", "from 0.05"},
      {"a crawling first kick", [](json& j) { j["firstKickSpeed"] = 1e-4; }, "firstKickSpeed", "from 2 to 100"},
      {"a chain far from the pitch",
       [](json& j) {
         // All entries move together, so the passes stay about 12 m long and only the distance
         // from the centre is wrong. The first entry is the one reported.
         for (auto& e : j["chain"]) e["position"][0] = 1e6;
       },
       "chain[0].position", "from the pitch centre"},
      {"a pass across half a country", [](json& j) { j["chain"][2]["position"] = {0, 0, -190}; }, "chain[2].position",
       "more than 60 m"},
      {"a coin in orbit", [](json& j) { j["coins"][0] = {0, 900, -6}; }, "coins[0]", "off the pitch"},
      {"a defender walking off the pitch", [](json& j) { j["defenders"][0]["rightMovePoint"] = {400, 0, -9}; },
       "defenders[0].rightMovePoint", "from the pitch centre"},
  };
  for (const Case& c : cases) {
    // Every case starts from a new good layout, so changes never add up.
    json j = GoodLayout();
    c.mutate(j);
    // A new error for each case keeps the text of an earlier refusal from passing the checks
    // below.
    game::LayoutError error;
    EXPECT_FALSE(game::ParseLevelLayout(j, "levels/broken.json", &error)) << c.what;
    EXPECT_EQ(error.file, "levels/broken.json") << c.what;
    EXPECT_EQ(error.member, c.member) << c.what << ": " << error.ToString();
    EXPECT_NE(error.reason.find(c.reasonPart), std::string::npos) << c.what << ": " << error.ToString();
  }
}

// Tests write their own levels folder here. The loaders still report a file as levels/ plus its
// name, whatever the real folder is called, so the expected paths below do not contain the
// temporary one.
class LevelCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("passchain-levels-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // loader reads it.
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

  fs::path dir;
};

TEST_F(LevelCatalogTest, BrokenMissingAndEscapingEntriesAreReportedAndTheGoodOnesStillLoadInOrder) {
  json second = GoodLayout();
  second["name"] = "Second";
  json incomplete = GoodLayout();
  // This file is valid JSON without a required member, so it is refused by the layout checks and
  // not, like broken.json, by the JSON reader.
  incomplete.erase("parabolaRoot");
  Write("a.json", GoodLayout().dump());
  Write("broken.json", "{ \"name\": \"Broken\", ");
  Write("incomplete.json", incomplete.dump());
  Write("b.json", second.dump());
  // The good files stand first and last, so b.json loads only if the reading goes on past all four
  // bad entries.
  Write("index.json", R"({"layouts": ["a.json", "broken.json", "missing.json", "../a.json", "incomplete.json", "b.json"]})");

  engine::LogCapture log;
  const game::LevelCatalog catalog = game::LoadLevelCatalog(dir.string());
  ASSERT_EQ(catalog.layouts.size(), 2u);
  EXPECT_EQ(catalog.layouts[0].name, "Fixture");
  EXPECT_EQ(catalog.layouts[1].name, "Second");
  EXPECT_EQ(catalog.layouts[1].file, "levels/b.json");

  // Six entries give two layouts and four errors. The fault in the index comes first although
  // "../a.json" is the fourth entry; the faults of the files follow in index order.
  ASSERT_EQ(catalog.errors.size(), 4u);
  EXPECT_EQ(catalog.errors[0].file, "levels/index.json");
  EXPECT_EQ(catalog.errors[0].member, "layouts[3]");
  EXPECT_EQ(catalog.errors[1].file, "levels/broken.json");
  EXPECT_NE(catalog.errors[1].reason.find("not valid JSON"), std::string::npos);
  EXPECT_EQ(catalog.errors[2].file, "levels/missing.json");
  EXPECT_NE(catalog.errors[2].reason.find("cannot be read"), std::string::npos);
  EXPECT_EQ(catalog.errors[3].ToString(), "levels/incomplete.json: parabolaRoot: is missing");
  // Every refusal is logged as one line naming the file, the member and the reason.
  EXPECT_TRUE(log.Contains("Level layout refused: levels/incomplete.json: parabolaRoot: is missing"));
  // Exactly four lines also means that the two good layouts log nothing.
  EXPECT_EQ(log.lines().size(), 4u);
}

TEST_F(LevelCatalogTest, AnUnreadableIndexLoadsNothingAndSaysSo) {
  engine::LogCapture log;
  // The folder is still empty here, so the index itself is what cannot be read, and that gives one
  // error and no layouts.
  const game::LevelCatalog catalog = game::LoadLevelCatalog(dir.string());
  EXPECT_TRUE(catalog.layouts.empty());
  ASSERT_EQ(catalog.errors.size(), 1u);
  EXPECT_EQ(catalog.errors[0].file, "levels/index.json");
  EXPECT_TRUE(log.ContainsPart("levels/index.json"));
}

TEST_F(LevelCatalogTest, ABrokenSkinOrEnvironmentEntryIsLeftOutAndTooFewSkinsAreToppedUp) {
  // Red is good, Bad has a colour that is not in # form, and Paid has a purchase type but no
  // price. That leaves one skin, and the loader adds one to reach two.
  Write("skins.json", R"({"skins": [
    {"name": "Red", "color": "#D63031"},
    {"name": "Bad", "color": "red"},
    {"name": "Paid", "color": "#0984E3", "purchase": "VirtualItem"}
  ]})");
  Write("environments.json", R"({"environments": [{"name": "Broken", "cameraColor": "#87CEEB"}]})");
  engine::LogCapture log;
  const game::SkinCatalog skins = game::LoadSkins((dir / "skins.json").string());
  ASSERT_EQ(skins.errors.size(), 2u);
  EXPECT_EQ(skins.errors[0].member, "skins[1].color");
  EXPECT_EQ(skins.errors[1].member, "skins[2].price");
  // The defender needs a skin the player does not wear, so a second one is added.
  ASSERT_EQ(skins.skins.size(), 2u);
  // The skin that was read keeps the first place; the added one comes after it.
  EXPECT_EQ(skins.skins[0].name, "Red");

  // The only entry lacks its grass member and is left out, so the one environment counted below is
  // not from the file.
  const game::EnvironmentCatalog envs = game::LoadEnvironments((dir / "environments.json").string());
  ASSERT_EQ(envs.errors.size(), 1u);
  EXPECT_EQ(envs.errors[0].member, "environments[0].grass");
  EXPECT_EQ(envs.environments.size(), 1u) << "a plain pitch stands in";
  EXPECT_TRUE(log.ContainsPart("Skin refused: levels/skins.json: skins[1].color: expected a colour"));
}

// The JSON reader reports a number beyond double range as out of range, not as a syntax error;
// such a file is still only a broken file.
TEST_F(LevelCatalogTest, ANumberTooLargeForADoubleRefusesItsFileOnly) {
  json huge = GoodLayout();
  huge["name"] = "Huge";
  std::string hugeText = huge.dump();
  // The number is put in as text because a double cannot hold 1e999: it would become infinity,
  // which the JSON library writes as null. "0.25" occurs only once in the dump, as the multipler,
  // so the first match is the right one.
  hugeText.replace(hugeText.find("0.25"), 4, "1e999");
  Write("a.json", GoodLayout().dump());
  Write("huge.json", hugeText);
  // The bad file comes first, so a.json loads only if the failure does not stop the catalog.
  Write("index.json", R"({"layouts": ["huge.json", "a.json"]})");
  Write("skins.json", R"({"skins": [{"name": "Red", "color": "#D63031", "price": -1e999}]})");

  const game::LevelCatalog catalog = game::LoadLevelCatalog(dir.string());
  ASSERT_EQ(catalog.layouts.size(), 1u);
  EXPECT_EQ(catalog.layouts[0].name, "Fixture");
  ASSERT_EQ(catalog.errors.size(), 1u);
  EXPECT_EQ(catalog.errors[0].file, "levels/huge.json");
  EXPECT_NE(catalog.errors[0].reason.find("not valid JSON"), std::string::npos) << catalog.errors[0].ToString();

  const game::SkinCatalog skins = game::LoadSkins((dir / "skins.json").string());
  // The number fails while the text is being parsed, before any skin is looked at. So there is one
  // error for the whole file, and even Red, whose name and colour are fine, is not kept.
  ASSERT_EQ(skins.errors.size(), 1u);
  EXPECT_EQ(skins.errors[0].member, "");
  EXPECT_EQ(skins.skins.size(), 2u) << "the plain kits stand in";
}

TEST(AuthoredDataTest, EnvironmentsAndSkinsReadWithoutAFault) {
  // The path starts at the source folder set by the build, so the test does not depend on the
  // working directory.
  const std::string levels = std::string(PASSCHAIN_SOURCE_DIR) + "/assets/levels/";
  const game::EnvironmentCatalog envs = game::LoadEnvironments(levels + "environments.json");
  // The message after << is evaluated only when the check fails, so errors[0] is read only if
  // there is an error.
  EXPECT_TRUE(envs.errors.empty()) << envs.errors[0].ToString();
  // The counts are lower limits, so more environments or skins can be added without changing this
  // test.
  EXPECT_GE(envs.environments.size(), 3u);
  const game::SkinCatalog skins = game::LoadSkins(levels + "skins.json");
  EXPECT_TRUE(skins.errors.empty()) << skins.errors[0].ToString();
  EXPECT_GE(skins.skins.size(), 4u);
  EXPECT_EQ(skins.skins[0].purchase, VelmarInteractive::Tessary::ItemPurchaseTypes::None) << "the first skin is free";
}

}  // namespace
