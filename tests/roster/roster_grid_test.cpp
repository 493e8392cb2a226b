// The roster's grid as a player sees it: it fits or scrolls at every window shape, every tile is
// reachable by wheel, drag and keys, the worn skin says "in use", a level skin shows a lock and
// its level, the buy button says what is missing, and a tile purchase sounds and lights up like
// the screen's purchase.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>

#include "engine/headless_backend.hpp"
#include "engine/ui.hpp"
#include "football/kit.hpp"
#include "engine/input.hpp"
#include "game/audio/sound_bank.hpp"
#include "game/scenes/startup_content.hpp"
#include "roster/roster_fixture.hpp"
#include "screens/sfx_controller.hpp"

namespace {

using engine::Vec2;

// Adds window shaping and screen-space lookups to the roster fixture. The lookups search under
// selectionRoot, so they need Build() first, and rectangles are read after Enter() has run some
// frames.
class RosterGridTest : public RosterTest {
 protected:
  // The cast is unchecked, so this relies on the runtime running on the headless backend.
  void ResizeWindow(Vec2 size) { static_cast<engine::HeadlessBackend&>(rt.backend()).SetScreenSize(size); }
  // The four default skins plus five priced at 500 coins, so the grid has more tiles than the low
  // window can show at once.
  static std::vector<game::SkinLayout> NineSkins() {
    std::vector<game::SkinLayout> skins = DefaultSkins();
    for (const char* name : {"Cyan", "Pink", "Navy", "Lime", "Plum"})
      skins.push_back(Skin(name, ItemPurchaseTypes::VirtualItem, 500));
    return skins;
  }
  // Searches inactive objects too, so the scroll bar is found even while it is hidden. The first
  // match by name wins; a name that is not found records a failure and gives null.
  engine::UIRect* Rect(const char* name) {
    for (auto* r : selectionRoot->GetComponentsInChildren<engine::UIRect>(true))
      if (r->gameObject().name() == name) return r;
    ADD_FAILURE() << "no rectangle " << name;
    return nullptr;
  }
  engine::SceneObject* Child(engine::SceneObject& o, const char* path) {
    engine::SceneObject* c = o.FindPath(path);
    EXPECT_TRUE(c) << path;
    return c;
  }
  // The tiles in view now: active, and inside the grid panel.
  std::set<size_t> InView(size_t count) {
    std::set<size_t> seen;
    const engine::Rect panel = Rect("GridPanel")->screenRect();
    for (size_t i = 0; i < count; ++i) {
      Item* tile = Tile(i);
      // Being inactive is what counts as out of view. A tile that is active but outside the panel
      // is a failure below, not merely an unseen tile.
      if (!tile || !tile->gameObject().activeInHierarchy()) continue;
      const engine::Rect r = tile->GetComponent<engine::UIRect>()->screenRect();
      // Half a unit of slack on each side absorbs rounding in the layout.
      EXPECT_TRUE(r.xMin() >= panel.xMin() - 0.5f && r.xMax() <= panel.xMax() + 0.5f && r.yMin() >= panel.yMin() - 0.5f &&
                  r.yMax() <= panel.yMax() + 0.5f)
          << "tile " << i << " sticks out of the grid";
      seen.insert(i);
    }
    return seen;
  }
};

// The order matters: ShapeAndWay uses the value as an index into its table of names.
enum class Way { Wheel, Drag, Keys };

class RosterGridReachTest : public RosterGridTest, public testing::WithParamInterface<std::tuple<Vec2, Way>> {};

TEST_P(RosterGridReachTest, EveryTileIsInViewAtSomeScroll) {
  {
    {
      const auto [size, way] = GetParam();
      // The size is set before the screen is built and entered, so the first view is already that
      // of the tested shape.
      ResizeWindow(size);
      Build(NineSkins());
      Enter();
      engine::Input& input = engine::Input::Get();
      const engine::Rect grid = Rect("Grid")->screenRect();
      std::set<size_t> reached = InView(9);
      ASSERT_FALSE(reached.empty());
      // Rows out of view show the scroll bar; the square window is too low for three rows.
      EXPECT_EQ(Rect("ScrollBar")->gameObject().activeSelf(), reached.size() < 9);
      if (size.x == size.y) {
        EXPECT_LT(reached.size(), 9u);
      }
      // Stops as soon as all nine have been seen. The limit of 12 steps ends the loop when
      // scrolling gets stuck, and the count after it then fails.
      for (int step = 0; step < 12 && reached.size() < 9; ++step) {
        switch (way) {
          case Way::Wheel:
            input.SetPointerPosition(grid.center());
            input.SetAxis("Mouse ScrollWheel", -1);
            rt.Step(kFrame);
            break;
          case Way::Keys:
            // Press and release fall in separate frames, so each step is a new key press rather
            // than one long hold.
            input.PressKey(engine::Key::Down);
            rt.Step(kFrame);
            input.ReleaseKey(engine::Key::Down);
            rt.Step(kFrame);
            break;
          case Way::Drag: {
            // Up from near the bottom of the grid, over the tiles.
            Vec2 at{grid.center().x, grid.yMin() + 4};
            input.SetPointerPosition(at);
            input.PressPointer(0);
            rt.Step(kFrame);
            // Ten moves of 9% cover 90% of the height, one frame each, so the pointer travels
            // instead of jumping. On a grid 400 high it goes from 4 to 364 above the bottom edge
            // and is released still inside.
            for (int k = 0; k < 10; ++k) {
              at.y += grid.height * 0.09f;
              input.SetPointerPosition(at);
              rt.Step(kFrame);
            }
            input.ReleasePointer(0);
            rt.Step(kFrame);
            break;
          }
        }
        StepFor(0.1);
        // Views are merged: a tile counts once it has been seen at any scroll position, even if it
        // has since scrolled away.
        for (size_t i : InView(9)) reached.insert(i);
      }
      EXPECT_EQ(reached.size(), 9u);
      // A drag is no tap: no tile was bought or chosen on the way.
      EXPECT_EQ(Save().LastSelectedSkin, 0);
      EXPECT_EQ(Records(), "100000000");
    }
  }
}

// Builds names such as 540x960ByDrag. GoogleTest needs them unique and free of spaces and
// punctuation, so the size is cut to whole numbers and joined with letters.
std::string ShapeAndWay(const testing::TestParamInfo<std::tuple<Vec2, Way>>& param) {
  const Vec2 size = std::get<0>(param.param);
  static const char* const kWays[] = {"Wheel", "Drag", "Keys"};
  return std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)) + "By" + kWays[int(std::get<1>(param.param))];
}

// Three shapes by three ways give nine tests. The 540 by 540 shape is the one that takes the
// square-window branch.
INSTANTIATE_TEST_SUITE_P(WindowShapes, RosterGridReachTest,
                         testing::Combine(testing::Values(Vec2{540, 540}, Vec2{540, 960}, Vec2{1280, 720}),
                                          testing::Values(Way::Wheel, Way::Drag, Way::Keys)),
                         ShapeAndWay);

TEST_F(RosterGridTest, TheWornTileSaysInUseAndALevelTileShowsALockAndItsLevel) {
  Build();
  Save().Coins = 150;
  Enter();
  auto inUse = [&](size_t i) { return Tile(i)->inUse && Tile(i)->inUse->activeSelf(); };
  EXPECT_TRUE(inUse(0));
  for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(inUse(i)) << i;
  auto* label = Child(*Tile(0)->inUse, "InUseText")->GetComponent<engine::Text>();
  EXPECT_EQ(label->text, "in use");

  Item* gold = Tile(3);
  EXPECT_TRUE(gold->coinBg->activeSelf());
  // The skin asks for saved level 5, and the label shows one more, so the player reads 6.
  EXPECT_EQ(gold->coinText->text, "LV 6");
  EXPECT_TRUE(gold->lockIcon->activeSelf());
  EXPECT_FALSE(gold->coinIcon->activeSelf());
  EXPECT_TRUE(Tile(1)->coinIcon->activeSelf());
  EXPECT_FALSE(Tile(1)->lockIcon->activeSelf());

  ButtonNamed("Tile1")->Click();  // bought and worn
  EXPECT_TRUE(inUse(1));
  EXPECT_FALSE(inUse(0));

  Save().Level = 5;  // the level reached: Gold is owned, no badge
  // The saved level was changed directly, with no click to refresh the tile, so frames must pass
  // before the badge is read.
  StepFor(0.1);
  EXPECT_FALSE(gold->coinBg->activeSelf());
}

// A tile shows the kit (its shirt colour and, on a patterned kit, the pattern's colour), cut to a
// shirt's outline, not a flat swatch of the shirt colour.
TEST_F(RosterGridTest, ATileShowsItsKitsShirtNotASwatch) {
  std::vector<game::SkinLayout> skins = DefaultSkins();
  const uint32_t colours[] = {0xD63031, 0x0984E3, 0x00B894, 0xFDCB6E};
  for (size_t i = 0; i < skins.size(); ++i) {
    // The order picks the kit's pattern, so four different orders cover the four patterns.
    skins[i].order = i;  // plain, stripes, hoops, halves
    skins[i].color = engine::Color::FromHex(colours[i]);
  }
  Build(skins);
  Enter();
  // Holds addresses, so two tiles sharing one texture would leave the set smaller than the roster.
  std::set<const engine::Texture*> icons;
  for (size_t i = 0; i < skins.size(); ++i) {
    const football::KitDesign kit = skins[i].Kit();
    auto* shirt = Child(Tile(i)->gameObject(), "Face/Shirt")->GetComponent<engine::Image>();
    ASSERT_TRUE(shirt && shirt->texture) << i;
    const engine::Texture& t = *shirt->texture;
    icons.insert(&t);
    // Compares red, green and blue within 3 steps of 255 and ignores alpha. A red of 0xD6, which
    // is 214, accepts 212 to 216.
    auto near = [](const uint8_t* p, engine::Color c) {
      return std::abs(p[0] - c.r * 255) < 3 && std::abs(p[1] - c.g * 255) < 3 && std::abs(p[2] - c.b * 255) < 3;
    };
    size_t shirtColour = 0, trimColour = 0;
    // Pixels are four bytes each with alpha last. Fully transparent ones are skipped, so colour
    // stored outside the outline does not count as shirt.
    for (size_t at = 0; at + 3 < t.pixels.size(); at += 4) {
      if (t.pixels[at + 3] == 0) continue;
      shirtColour += near(&t.pixels[at], kit.shirt);
      trimColour += near(&t.pixels[at], kit.trim);
    }
    EXPECT_GT(shirtColour, 50u) << skins[i].name;
    // A plain kit shows no trim, so only patterned kits must have trim pixels.
    if (kit.pattern != football::KitPattern::Plain) {
      EXPECT_GT(trimColour, 50u) << skins[i].name;
    }
    EXPECT_EQ(t.pixels[3], 0) << "the corner is not transparent: a swatch, not a shirt";
  }
  EXPECT_EQ(icons.size(), skins.size());
}

TEST_F(RosterGridTest, ABuyButtonThePlayerCannotAffordIsOffAndSaysWhatIsMissing) {
  Build();
  Save().Coins = 40;
  Enter();
  ButtonNamed("NextButton")->Click();  // Blue, 100 coins
  engine::Button* buy = ButtonNamed("PurchaseButton");
  ASSERT_TRUE(buy->gameObject().activeInHierarchy());
  EXPECT_FALSE(buy->IsInteractable());
  engine::Text* missing = selection->PurchaseShortfall_Virtual.get();
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->gameObject().activeInHierarchy());
  // The price of 100 less the 40 held.
  EXPECT_EQ(missing->text, "60 more coins needed");
  // A click on the disabled button must change neither coins nor records.
  buy->Click();
  EXPECT_EQ(Save().Coins, 40);
  EXPECT_EQ(Records(), "1000");

  Save().Coins = 99;  // coins won while the screen is up
  StepFor(0.05);
  EXPECT_EQ(missing->text, "1 more coin needed");
  Save().Coins = 100;
  StepFor(0.05);
  // Exactly the price is enough; the shortfall text goes away with it.
  EXPECT_TRUE(buy->IsInteractable());
  EXPECT_FALSE(missing->gameObject().activeInHierarchy());
}

TEST_F(RosterGridTest, ATilePurchaseSoundsAndLightsUpLikeTheScreensPurchase) {
  TSY_SFXController* audio = game::BuildAudioController();
  rt.Step(kFrame);
  const auto& bank = game::GetSoundBank();
  Build();
  Save().Coins = 1000;
  Enter();
  auto glowOn = [&](size_t i) {
    auto* glow = Child(Tile(i)->gameObject(), "Glow")->GetComponent<engine::Image>();
    return glow->enabled();
  };
  // The cases run in order on one screen and one save: Blue takes 100 of the 1000 coins, then
  // Green takes 200.
  struct Case {
    const char* how;
    size_t tile;
    std::function<void()> buy;
  } cases[] = {
      {"on the screen", 1, [&] {
         ButtonNamed("NextButton")->Click();
         ButtonNamed("PurchaseButton")->Click();
         // Dismisses the alert raised by the screen's purchase before the next case runs.
         Alerts()[0]->Press(0);
       }},
      {"on a tile", 2, [&] { ButtonNamed("Tile2")->Click(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    EXPECT_FALSE(glowOn(c.tile));
    // Cleared each time, so the second case cannot pass on the clip left by the first.
    audio->SFXAudioSource->clip = nullptr;
    c.buy();
    EXPECT_EQ(audio->SFXAudioSource->clip, bank.VirtualItemPurchase);
    // No frame runs between the purchase and this check, so the glow must come on within the click
    // itself; a second later it must be off again.
    EXPECT_TRUE(glowOn(c.tile));
    StepFor(1.0);
    EXPECT_FALSE(glowOn(c.tile));
  }
  // Both purchases are recorded, while Gold's record stays locked because it comes with a level.
  EXPECT_EQ(Records(), "1110");
}

}  // namespace
