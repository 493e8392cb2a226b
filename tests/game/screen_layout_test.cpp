// The game's screens at a table of window sizes and shapes: every control a player can reach lies
// inside the window, reads at a readable size and overlaps no other control or the title, on the
// main menu with its dialogues, the level overlay with its dialogues and the player selection. A
// window resized to the other shape lays the screens out again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "game/window_fixture.hpp"
#include "level/tsy_gameplay.hpp"
#include "screens/interface_controller.hpp"
#include "screens/main_menu.hpp"

namespace {

using engine::Rect;
using engine::Vec2;

const WindowSize kSizes[] = {
    {"Portrait540x960", {540, 960}},   {"Landscape960x540", {960, 540}}, {"Wide1280x600", {1280, 600}},
    {"Tall600x1280", {600, 1280}},     {"Square800x800", {800, 800}},    {"Ultrawide2560x1080", {2560, 1080}},
    {"Smallest540x540", {540, 540}},   {"Narrow540x1200", {540, 1200}},  {"Full1920x1080", {1920, 1080}},
};

// A label smaller than this is not readable. The window cannot be made smaller than 540 x 540.
constexpr float kMinTextPixels = 10;

bool Overlap(const Rect& a, const Rect& b) {
  constexpr float kSlack = 0.5f;  // pixels: touching edges are not an overlap
  return a.xMin() + kSlack < b.xMax() && b.xMin() + kSlack < a.xMax() && a.yMin() + kSlack < b.yMax() &&
         b.yMin() + kSlack < a.yMax();
}

class ScreenLayoutTest : public WindowTest, public ::testing::WithParamInterface<WindowSize> {
 protected:
  void SetWindow(Vec2 size) {
    ResizeWindow(size);
    rt.Step(kFrame);
    rt.Step(kFrame);
  }
  Vec2 window() { return rt.backend().screenSize(); }

  // The buttons the pointer reaches at their centre: what a player can press now.
  std::vector<engine::Button*> ReachableButtons() {
    std::vector<engine::Button*> out;
    rt.ui().Layout();
    for (engine::Button* b : engine::SceneObject::FindComponents<engine::Button>()) {
      auto* r = b->GetComponent<engine::UIRect>();
      if (!r || !b->IsInteractable()) continue;
      if (rt.ui().SelectableAt(r->screenRect().center()) == b) out.push_back(b);
    }
    return out;
  }

  // Every reachable button and every named panel in `others` lies inside the window, and no two
  // overlap; every label drawn on them is readable. `expected` buttons must be among them.
  void ExpectTidy(const std::string& screen, const std::vector<std::string>& expected,
                  const std::vector<std::string>& others = {}) {
    SCOPED_TRACE(screen);
    const Vec2 w = window();
    const Rect inside{-0.5f, -0.5f, w.x + 1, w.y + 1};
    struct Box {
      std::string name;
      Rect rect;
    };
    std::vector<Box> boxes;
    for (engine::Button* b : ReachableButtons()) boxes.push_back({b->gameObject().name(), b->GetComponent<engine::UIRect>()->screenRect()});
    for (const std::string& name : expected) {
      bool found = false;
      for (const Box& b : boxes) found = found || b.name == name;
      EXPECT_TRUE(found) << name << " cannot be pressed";
    }
    for (const std::string& name : others) {
      engine::SceneObject* o = engine::SceneObject::Find(name);
      ASSERT_NE(o, nullptr) << name;
      boxes.push_back({name, o->GetComponent<engine::UIRect>()->screenRect()});
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
      const Rect& r = boxes[i].rect;
      EXPECT_TRUE(inside.Contains(r.min()) && inside.Contains(r.max()))
          << boxes[i].name << " at " << r.x << "," << r.y << " size " << r.width << "x" << r.height << " leaves the "
          << w.x << "x" << w.y << " window";
      for (size_t j = i + 1; j < boxes.size(); ++j)
        EXPECT_FALSE(Overlap(r, boxes[j].rect)) << boxes[i].name << " overlaps " << boxes[j].name;
    }
    for (const engine::UISystem::DrawItem& item : rt.ui().DrawList()) {
      if (item.graphic->kind() != engine::UIGraphic::Kind::Text || item.color.a < 0.05f) continue;
      const auto& text = static_cast<const engine::Text&>(*item.graphic);
      if (text.text.empty()) continue;
      const Rect r = item.rect->screenRect();
      const float pixels = text.fontSize * r.width / std::max(1e-3f, item.rect->rect().width);
      EXPECT_GE(pixels, kMinTextPixels) << "\"" << text.text << "\" is drawn " << pixels << " px high";
    }
  }

  TSY_InterfaceController& Screens() { return *TSY_InterfaceController::Instance; }
  TSY_GamePlay* Level() { return engine::SceneObject::FindComponent<TSY_GamePlay>(); }
  TSY_MainMenu* Menu() { return engine::SceneObject::FindComponent<TSY_MainMenu>(); }

  void ExpectMenuTidy() {
    ExpectTidy("main menu",
               {"PlayButton", "PlayersButton", "ShareButton", "SettingsButton", "MoreGamesButton", "RateButton",
                "ResetButton", "FacebookButton", "InstagramButton", "YoutubeButton", "PrivacyButton", "ExitButton"},
               {"TitleCard", "LevelBadge", "CoinBadge"});
    TSY_MainMenu* menu = Menu();
    ASSERT_NE(menu, nullptr);
    menu->OpenSettingsScreen();
    rt.Step(kFrame);
    ExpectTidy("settings", {"SaveButton", "DiscardButton", "StoreDemoButton"});
    menu->CloseSettingsScreen();
    menu->OpenExitScreen();
    rt.Step(kFrame);
    ExpectTidy("exit", {"QuitButton", "StayButton"});
    menu->CloseExitScreen();
    rt.Step(kFrame);
  }

  void ExpectLevelTidy() {
    TSY_GamePlay* gc = Level();
    ASSERT_NE(gc, nullptr);
    ExpectTidy("level", {"PauseButton"}, {"LevelBadge", "CoinBadge", "Slider"});
    // Each dialogue keeps clear of the status bar: the level pill shows above it.
    const Rect pill = engine::SceneObject::Find("LevelBadge")->GetComponent<engine::UIRect>()->screenRect();
    struct Dialog {
      engine::Ref<engine::SceneObject> root;
      std::vector<std::string> buttons;
    };
    for (const Dialog& d : {Dialog{gc->PauseDialogue, {"ResumeButton", "ReplayButton", "MenuButton"}},
                            Dialog{gc->ExitDialogue, {"YesButton", "NoButton"}},
                            Dialog{gc->GameWinDialogue, {"MenuButton"}},  // (Next comes with sub-levels)
                            Dialog{gc->GameLooseDialogue, {"MenuButton", "RetryButton"}}}) {
      d.root->SetActive(true);
      rt.Step(kFrame);
      ExpectTidy(d.root->name(), d.buttons);
      for (size_t i = 0; i < d.root->childCount(); ++i) {
        engine::SceneObject* part = d.root->child(i);
        if (part->name() == "Backdrop") continue;
        for (auto* r : part->GetComponentsInChildren<engine::UIRect>())
          EXPECT_FALSE(Overlap(r->screenRect(), pill)) << d.root->name() << "/" << r->gameObject().name() << " covers the level pill";
      }
      d.root->SetActive(false);
    }
  }
};

TEST_P(ScreenLayoutTest, EveryScreenFitsTheWindow) {
  SetWindow(GetParam().pixels);
  LoadScene("GamePlay");
  rt.Step(kFrame);
  ExpectMenuTidy();

  Screens().StartPlayerSelection();
  rt.Step(kFrame);
  ExpectTidy("player selection", {"BackButton", "NextButton", "Tile0", "Tile1"});
  Screens().StartMainMenu(VelmarInteractive::Tessary::Scenes::PlayerSelection);
  rt.Step(kFrame);

  Screens().StartGamePlay();
  rt.Step(kFrame);
  ExpectLevelTidy();
}

INSTANTIATE_TEST_SUITE_P(Windows, ScreenLayoutTest, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<WindowSize>& p) { return std::string(p.param.name); });

// A window started wide and made tall (and back) lays the menu and the level out again.
class ScreenResizeTest : public ScreenLayoutTest {};

TEST_F(ScreenResizeTest, TheScreensFollowTheWindowsShape) {
  SetWindow({960, 540});
  LoadScene("GamePlay");
  rt.Step(kFrame);
  for (Vec2 size : {Vec2{540, 960}, Vec2{1280, 600}, Vec2{600, 1280}}) {
    SCOPED_TRACE(::testing::Message() << size.x << "x" << size.y);
    SetWindow(size);
    ExpectMenuTidy();
  }
  Screens().StartGamePlay();
  rt.Step(kFrame);
  for (Vec2 size : {Vec2{960, 540}, Vec2{540, 960}}) {
    SCOPED_TRACE(::testing::Message() << size.x << "x" << size.y);
    SetWindow(size);
    ExpectLevelTidy();
  }
}

}  // namespace
