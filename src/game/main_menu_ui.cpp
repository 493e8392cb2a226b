// Layout of the main menu. Rows sit at fractions of the screen height, so the same layout fits
// the tall portrait canvas and the short landscape one.
#include "game/main_menu_ui.hpp"

#include <functional>
#include <string>

#include "core/save_system.hpp"
#include "engine/component.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "game/scene_dressing.hpp"
#include "game/startup_content.hpp"
#include "platform/native_services.hpp"
#include "screens/game_settings.hpp"
#include "screens/main_menu.hpp"

namespace game {
namespace {

namespace ui = engine::ui;
using engine::Color;
using engine::Vec2;

// The saved level and coin balance, refreshed each time the menu is shown.
class MenuProgressBadge final : public engine::Component {
 public:
  engine::Ref<engine::Text> levelText;
  engine::Ref<engine::Text> coinText;

  void OnEnable() override { Refresh(); }
  void Refresh() {
    if (!SaveData::Instance) return;
    if (levelText) levelText->text = "LEVEL " + std::to_string(int64_t{SaveData::Instance->Level} + 1);
    if (coinText) coinText->text = std::to_string(SaveData::Instance->Coins);
  }
};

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
  ActionButton(w, "StayButton", "Stay", ui::Place::At({0.5f, 0}, {360, 140}, {195, 60}), Style(0x00B894), menu,
             {&TSY_MainMenu::CloseExitScreen});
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

  engine::Canvas* canvas = ui::MakeCanvas("MainMenuCanvas", CanvasReference(), 0, root);
  engine::SceneObject* screen = &canvas->gameObject();
  MakePitchBackground(screen);
  ui::MakeImage(screen, "Shade", ui::Place::Fill(), Color{0.02f, 0.1f, 0.05f, 0.35f});

  // Portrait stacks everything in one column; landscape puts the title and Play on the left
  // and the other buttons in a grid on the right.
  const bool landscape = CanvasReference().x > CanvasReference().y;
  struct Layout {
    float columnX, titleY, badgesY, playY;
    float gridX, gridColumns, gridY0, gridStep;
    float socialsY;
  };
  const Layout L = landscape ? Layout{-450, 0.80f, 0.60f, 0.36f, 430, 2, 0.76f, 0.15f, 0.24f}
                             : Layout{0, 0.85f, 0.745f, 0.565f, 0, 3, 0.43f, 0.095f, 0.225f};

  // Title card.
  engine::Image* title = Pill(screen, "TitleCard", Centered(L.titleY, L.columnX, {860, 210}), Color::FromHex(0xFFFFFF), 60);
  engine::SceneObject* t = &title->gameObject();
  engine::Text* shadow =
      ui::MakeText(t, "TitleShadow", "PASS CHAIN", ui::Place::Stretch(6, 0, 0, 8), 112, Color::FromHex(0x0B6E4F));
  engine::Text* titleText = ui::MakeText(t, "Title", "PASS CHAIN", ui::Place::Fill(), 112, Color::FromHex(0x00B894));
  for (engine::Text* x : {shadow, titleText}) {
    x->bold = true;
    x->wrap = false;
  }

  // Saved progress badges under the title.
  auto* badge = screen->AddComponent<MenuProgressBadge>();
  engine::Image* levelPill = Pill(screen, "LevelBadge", Centered(L.badgesY, L.columnX - 210, {380, 100}),
                                  Color::FromHex(0x2D3436, 0.85f), 50);
  badge->levelText = ui::MakeText(&levelPill->gameObject(), "LevelText", "LEVEL 1", ui::Place::Fill(), 50);
  badge->levelText->bold = true;
  engine::Image* coinPill = Pill(screen, "CoinBadge", Centered(L.badgesY, L.columnX + 210, {380, 100}),
                                 Color::FromHex(0x2D3436, 0.85f), 50);
  engine::Image* coin = ui::MakeImage(&coinPill->gameObject(), "CoinIcon", ui::Place::At({0, 0.5f}, {70, 70}, {20, 0}),
                                      Color::FromHex(0xFDCB6E));
  coin->cornerRadius = 35;
  badge->coinText = ui::MakeText(&coinPill->gameObject(), "CoinText", "0", ui::Place::Stretch(100, 0, 20, 0), 50);
  badge->coinText->bold = true;

  // The big Play button; leaving the menu also takes its house ads away.
  ActionButton(screen, "PlayButton", "PLAY", Centered(L.playY, L.columnX, {640, 210}), Style(0x00B894, 100), ref,
             {&TSY_MainMenu::HideCrossPromo, &TSY_MainMenu::PlayGame});

  // The grid: row by row, left to right.
  int cell = 0;
  auto Grid = [&](Vec2 size) {
    const int columns = static_cast<int>(L.gridColumns);
    const int row = cell / columns, column = cell % columns;
    ++cell;
    const float x = L.gridX + (static_cast<float>(column) - (L.gridColumns - 1) / 2) * 340;
    return Centered(L.gridY0 - static_cast<float>(row) * L.gridStep, x, size);
  };
  const Vec2 cellSize{310, 130};
  ActionButton(screen, "PlayersButton", "Players", Grid(cellSize), Style(0x0984E3), ref,
             {&TSY_MainMenu::HideCrossPromo, &TSY_MainMenu::PlayerSelection});
  ActionButton(screen, "ShareButton", "Share", Grid(cellSize), Style(0x6C5CE7), ref, {&TSY_MainMenu::ShareGame});
  ActionButton(screen, "SettingsButton", "Settings", Grid(cellSize), Style(0xE17055), ref,
             {&TSY_MainMenu::OpenSettingsScreen});
  ActionButton(screen, "MoreGamesButton", "More Games", Grid(cellSize), Style(0xFDCB6E, 44, 0x2D3436), ref,
             {&TSY_MainMenu::OpenMoreGames});
  ActionButton(screen, "RateButton", "Rate Us", Grid(cellSize), Style(0xE84393, 48), ref, {&TSY_MainMenu::RateGame});
  // Resetting loses everything, so it asks first.
  engine::Button* reset = ui::MakeButton(screen, "ResetButton", "Reset", Grid(cellSize), Style(0x636E72, 48));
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
  });

  // Social pages and privacy along one row.
  const Vec2 socialSize{230, 100};
  auto Social = [&](int i) { return Centered(L.socialsY, L.gridX + (static_cast<float>(i) - 1.5f) * 250, socialSize); };
  ActionButton(screen, "FacebookButton", "Facebook", Social(0), Style(0x3B5998, 38), ref, {&TSY_MainMenu::Facebook});
  ActionButton(screen, "InstagramButton", "Instagram", Social(1), Style(0xC13584, 38), ref, {&TSY_MainMenu::Instagram});
  ActionButton(screen, "YoutubeButton", "YouTube", Social(2), Style(0xE62117, 38), ref, {&TSY_MainMenu::Youtube});
  ActionButton(screen, "PrivacyButton", "Privacy", Social(3), Style(0x2D3436, 38), ref, {&TSY_MainMenu::PrivacyDialogue});

  // Quit, in the top-left corner.
  ActionButton(screen, "ExitButton", "Quit", ui::Place::At({0, 1}, {200, 100}, {30, -30}), Style(0xD63031, 40), ref,
             {&TSY_MainMenu::OpenExitScreen});

  // The dialogs come last, so they are drawn over the whole menu.
  menu->SettingsScreen = &BuildSettingsDialog(screen)->gameObject();
  menu->ExitScreen = BuildExitScreen(screen, ref);
  menu->SettingsScreen->SetActive(false);
  menu->ExitScreen->SetActive(false);

  root->SetActive(wasActive);
  return menu;
}

}  // namespace game
