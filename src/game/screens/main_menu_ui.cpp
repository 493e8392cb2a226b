// Layout of the main menu. Rows sit at fractions of the screen height, so each layout fits any
// canvas of its shape; the menu swaps between its portrait and landscape layouts with the window.
#include "game/screens/main_menu_ui.hpp"

#include <functional>
#include <string>

#include "core/save_system.hpp"
#include "engine/component.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "game/level/scene_dressing.hpp"
#include "game/scenes/startup_content.hpp"
#include "game/screens/menu_ease_in.hpp"
#include "platform/in_game_alerts.hpp"
#include "platform/native_services.hpp"
#include "screens/game_settings.hpp"
#include "screens/main_menu.hpp"

namespace game {
namespace {

namespace ui = engine::ui;
using engine::Color;
using engine::Vec2;

// The saved level and coin balance, as they are: written when the menu is shown and again as
// soon as either changes under it (a store purchase, a reset).
class MenuProgressBadge final : public engine::Component {
 public:
  engine::Ref<engine::Text> levelText;
  engine::Ref<engine::Text> coinText;

  void OnEnable() override { Refresh(); }
  void LateUpdate() override {
    if (SaveData::Instance && (SaveData::Instance->Level != shownLevel_ || SaveData::Instance->Coins != shownCoins_))
      Refresh();
  }
  void Refresh() {
    if (!SaveData::Instance) return;
    shownLevel_ = SaveData::Instance->Level;
    shownCoins_ = SaveData::Instance->Coins;
    if (levelText) levelText->text = "LEVEL " + std::to_string(int64_t{shownLevel_} + 1);
    if (coinText) coinText->text = std::to_string(shownCoins_);
  }

 private:
  int32_t shownLevel_ = 0, shownCoins_ = 0;
};

constexpr uint32_t kDangerRed = 0xD63031;

ui::ButtonStyle Style(uint32_t hex, float fontSize = 56, uint32_t text = 0xFFFFFF) {
  return RoundedButton(hex, fontSize, 40, text);
}


// A pill with a drop shadow, for the title and the badges.
engine::Image* Pill(engine::SceneObject* parent, const char* name, const ui::Place& place, Color color, float radius) {
  ui::Place shadowPlace = place;
  shadowPlace.position.y -= 10;
  ui::MakeImage(parent, (std::string(name) + "Shadow").c_str(), shadowPlace, Color{0, 0, 0, 0.25f})->cornerRadius =
      radius;
  engine::Image* pill = ui::MakeImage(parent, name, place, color);
  pill->cornerRadius = radius;
  return pill;
}

// A fixed-size rectangle whose centre sits at height fraction y of the parent, x units from its middle.
ui::Place Centered(float y, float x, Vec2 size) {
  ui::Place p;
  p.anchorMin = p.anchorMax = {0.5f, y};
  p.pivot = {0.5f, 0.5f};
  p.position = {x, 0};
  p.size = size;
  return p;
}

engine::SceneObject* BuildExitScreen(engine::SceneObject* parent, engine::Ref<TSY_MainMenu> menu) {
  engine::SceneObject* root = &ui::MakeRect(parent, "ExitScreen", ui::Place::Fill())->gameObject();
  engine::SceneObject* w = MakeDialogWindow(root, {860, 620});
  ui::MakeText(w, "Title", "Leaving already?", ui::Place::At({0.5f, 1}, {780, 120}, {0, -50}), 72)->bold = true;
  ui::MakeText(w, "Message", "Your progress is saved. Come back for the next pass!",
               ui::Place::At({0.5f, 1}, {760, 160}, {0, -190}), 44);
  ActionButton(w, "QuitButton", "Quit", ui::Place::At({0.5f, 0}, {360, 140}, {-195, 60}), Style(0xD63031), menu,
             {&TSY_MainMenu::ExitGame});
  ui::Cancels(ActionButton(w, "StayButton", "Stay", ui::Place::At({0.5f, 0}, {360, 140}, {195, 60}), Style(0x00B894),
                           menu, {&TSY_MainMenu::CloseExitScreen}));
  return root;
}

}  // namespace

TSY_MainMenu* BuildMainMenu(engine::SceneObject* root) {
  // Wired while inactive, so the menu's activation sees its screens.
  const bool wasActive = root->activeSelf();
  root->SetActive(false);
  auto* menu = root->AddComponent<TSY_MainMenu>();
  menu->ShareMessage = "Pass the ball down the chain, dodge the keeper and collect every coin. Can you beat my level?";
  engine::Ref<TSY_MainMenu> ref(menu);

  engine::Canvas* canvas = MakeScreenCanvas("MainMenuCanvas", 0, root);
  engine::SceneObject* screen = &canvas->gameObject();
  MakePitchBackground(screen);
  ui::MakeImage(screen, "Shade", ui::Place::Fill(), Color{0.02f, 0.1f, 0.05f, 0.35f});

  // Portrait stacks everything in one column; landscape puts the title and Play on the left
  // and the other buttons in a grid on the right. Both are kept, and the menu takes the one of
  // the window's shape whenever that changes.
  struct Layout {
    float columnX, titleY, badgesY, playY;
    float gridX, gridColumns, gridY0, gridStep;
    float socialsY;
  };
  const Layout kPortrait{0, 0.85f, 0.745f, 0.565f, 0, 3, 0.43f, 0.095f, 0.225f};
  // The title sits low enough to leave the top-left corner to Quit.
  const Layout kLandscape{-450, 0.74f, 0.555f, 0.33f, 430, 2, 0.76f, 0.15f, 0.2f};
  OrientationLayout& shape = OrientationLayout::On(*screen);
  // Places a widget by a function of the layout, for both layouts.
  auto Placed = [&](auto* widget, auto place) {
    shape.Place(widget->template GetComponent<engine::UIRect>(), place(kPortrait), place(kLandscape));
    return widget;
  };
  auto PlacedRect = [&](engine::SceneObject* o, auto place) {
    if (o) shape.Place(o->GetComponent<engine::UIRect>(), place(kPortrait), place(kLandscape));
  };

  // Title card.
  auto titlePlace = [](const Layout& L) { return Centered(L.titleY, L.columnX, {860, 210}); };
  engine::Image* title = Pill(screen, "TitleCard", titlePlace(kPortrait), Color::FromHex(0xFFFFFF), 60);
  Placed(title, titlePlace);
  PlacedRect(screen->FindChild("TitleCardShadow"), [&](const Layout& L) {
    ui::Place p = titlePlace(L);
    p.position.y -= 10;
    return p;
  });
  engine::SceneObject* t = &title->gameObject();
  engine::Text* shadow =
      ui::MakeText(t, "TitleShadow", "PASS CHAIN", ui::Place::Stretch(6, 0, 0, 8), 112, Color::FromHex(0x0B6E4F));
  engine::Text* titleText = ui::MakeText(t, "Title", "PASS CHAIN", ui::Place::Fill(), 112, Color::FromHex(0x00B894));
  for (engine::Text* x : {shadow, titleText}) {
    x->bold = true;
    x->wrap = false;
  }

  // Saved progress badges under the title; each pill has its shadow a little below it.
  auto* badge = screen->AddComponent<MenuProgressBadge>();
  auto BadgePlaces = [&](engine::Image* pill, const char* shadowName, float dx) {
    auto place = [dx](const Layout& L) { return Centered(L.badgesY, L.columnX + dx, {380, 100}); };
    Placed(pill, place);
    PlacedRect(screen->FindChild(shadowName), [place](const Layout& L) {
      ui::Place p = place(L);
      p.position.y -= 10;
      return p;
    });
  };
  engine::Image* levelPill = Pill(screen, "LevelBadge", Centered(kPortrait.badgesY, -210, {380, 100}),
                                  Color::FromHex(0x2D3436, 0.85f), 50);
  BadgePlaces(levelPill, "LevelBadgeShadow", -210);
  badge->levelText = ui::MakeText(&levelPill->gameObject(), "LevelText", "LEVEL 1", ui::Place::Fill(), 50);
  badge->levelText->bold = true;
  engine::Image* coinPill = Pill(screen, "CoinBadge", Centered(kPortrait.badgesY, 210, {380, 100}),
                                 Color::FromHex(0x2D3436, 0.85f), 50);
  BadgePlaces(coinPill, "CoinBadgeShadow", 210);
  engine::Image* coin = ui::MakeImage(&coinPill->gameObject(), "CoinIcon", ui::Place::At({0, 0.5f}, {70, 70}, {20, 0}),
                                      Color::FromHex(0xFDCB6E));
  coin->cornerRadius = 35;
  badge->coinText = ui::MakeText(&coinPill->gameObject(), "CoinText", "0", ui::Place::Stretch(100, 0, 20, 0), 50);
  badge->coinText->bold = true;

  // The big Play button; leaving the menu also takes its house ads away.
  auto playPlace = [](const Layout& L) { return Centered(L.playY, L.columnX, {640, 210}); };
  Placed(ActionButton(screen, "PlayButton", "PLAY", playPlace(kPortrait), Style(0x00B894, 100), ref,
                      {&TSY_MainMenu::HideCrossPromo, &TSY_MainMenu::PlayGame}),
         playPlace);

  // The grid: row by row, left to right.
  int cell = 0;
  auto Grid = [&](engine::Button* button) {
    const int index = cell++;
    Placed(button, [index](const Layout& L) {
      const int columns = static_cast<int>(L.gridColumns);
      const int row = index / columns, column = index % columns;
      const float x = L.gridX + (static_cast<float>(column) - (L.gridColumns - 1) / 2) * 340;
      return Centered(L.gridY0 - static_cast<float>(row) * L.gridStep, x, {310, 130});
    });
  };
  const ui::Place anywhere = ui::Place::Center({310, 130});
  Grid(ActionButton(screen, "PlayersButton", "Players", anywhere, Style(0x0984E3), ref,
                    {&TSY_MainMenu::HideCrossPromo, &TSY_MainMenu::PlayerSelection}));
  Grid(ActionButton(screen, "ShareButton", "Share", anywhere, Style(0x6C5CE7), ref, {&TSY_MainMenu::ShareGame}));
  Grid(ActionButton(screen, "SettingsButton", "Settings", anywhere, Style(0xE17055), ref,
                    {&TSY_MainMenu::OpenSettingsScreen}));
  Grid(ActionButton(screen, "MoreGamesButton", "More Games", anywhere, Style(0xFDCB6E, 44, 0x2D3436), ref,
                    {&TSY_MainMenu::OpenMoreGames}));
  Grid(ActionButton(screen, "RateButton", "Rate Us", anywhere, Style(0xE84393, 48), ref, {&TSY_MainMenu::RateGame}));
  // Resetting loses everything, so it asks first.
  engine::Button* reset = ui::MakeButton(screen, "ResetButton", "Reset", anywhere, Style(0x636E72, 48));
  Grid(reset);
  engine::Ref<MenuProgressBadge> badgeRef(badge);
  reset->onClick.AddListener([ref, badgeRef] {
    if (!ref) return;
    ref->ButtonPressed();
    platform::NativeAlerts::Get().ShowAlert(
        "Reset progress?", "Levels, coins and unlocked players will be lost.", std::vector<std::string>{"Reset", "Cancel"},
        [ref, badgeRef](const std::string& pressed) {
          if (pressed != "Reset" || !ref) return;
          ref->ResetGame();
          if (badgeRef) badgeRef->Refresh();
        });
    // The answer that loses everything is drawn in the colour of danger.
    if (auto* alerts = dynamic_cast<platform::InGameAlerts*>(&platform::NativeAlerts::Get()))
      if (!alerts->openPanels().empty())
        if (engine::Button* confirm = alerts->openPanels().back()->ButtonWithText("Reset"))
          if (auto* face = dynamic_cast<engine::Image*>(confirm->graphic())) face->color = Color::FromHex(kDangerRed);
  });

  // Social pages and privacy along one row.
  auto Social = [&](engine::Button* button, int i) {
    Placed(button, [i](const Layout& L) {
      return Centered(L.socialsY, L.gridX + (static_cast<float>(i) - 1.5f) * 250, {238, 100});
    });
  };
  const ui::Place small = ui::Place::Center({238, 100});
  Social(ActionButton(screen, "FacebookButton", "Facebook", small, Style(0x3B5998, 38), ref, {&TSY_MainMenu::Facebook}), 0);
  Social(ActionButton(screen, "InstagramButton", "Instagram", small, Style(0xC13584, 38), ref, {&TSY_MainMenu::Instagram}), 1);
  Social(ActionButton(screen, "YoutubeButton", "YouTube", small, Style(0xE62117, 38), ref, {&TSY_MainMenu::Youtube}), 2);
  Social(ActionButton(screen, "PrivacyButton", "Privacy", small, Style(0x2D3436, 38), ref, {&TSY_MainMenu::PrivacyDialogue}), 3);

  // Quit, in the top-left corner; the cancel key on the menu asks to leave too.
  ui::Cancels(ActionButton(screen, "ExitButton", "Quit", ui::Place::At({0, 1}, {200, 100}, {30, -30}), Style(0xD63031, 40),
                           ref, {&TSY_MainMenu::OpenExitScreen}));

  // The buttons ease in whenever the menu shows: Play first, then the grid, the social row and Quit.
  auto* ease = screen->AddComponent<MenuEaseIn>();
  for (const char* name : {"PlayButton", "PlayersButton", "ShareButton", "SettingsButton", "MoreGamesButton",
                           "RateButton", "ResetButton", "FacebookButton", "InstagramButton", "YoutubeButton",
                           "PrivacyButton", "ExitButton"})
    ease->Add(screen->FindChild(name));

  // The dialogs come last, so they are drawn over the whole menu.
  menu->SettingsScreen = &BuildSettingsDialog(screen)->gameObject();
  menu->ExitScreen = BuildExitScreen(screen, ref);
  // Modal: drawn with their dim over the house-ad views that sit on the menu too.
  menu->SettingsScreen->AddComponent<engine::ModalLayer>();
  menu->ExitScreen->AddComponent<engine::ModalLayer>();
  menu->SettingsScreen->SetActive(false);
  menu->ExitScreen->SetActive(false);

  root->SetActive(wasActive);
  return menu;
}

}  // namespace game
