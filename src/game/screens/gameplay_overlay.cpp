// Layout of the gameplay overlay. The status bar hangs from the top edge and the dialogs are
// centred windows no taller than the landscape canvas, so one layout serves both orientations.
// Later siblings draw on top: the dialogs come after the status bar, and the reward panel and
// revive button after the dialogs, because they show over the win and loss windows.
#include "game/screens/gameplay_overlay.hpp"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "engine/audio.hpp"
#include "engine/component.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "football/ai.hpp"
#include "football/ball.hpp"
#include "football/player_controller.hpp"
#include "game/audio/sound_bank.hpp"
#include "game/screens/coin_total_label.hpp"
#include "game/screens/win_stars.hpp"
#include "game/level/scene_dressing.hpp"
#include "level/tsy_gameplay.hpp"
#include "screens/sfx_controller.hpp"

namespace game {
namespace {

namespace ui = engine::ui;
using engine::Color;
using engine::Vec2;

constexpr uint32_t kInk = 0x2D3436;
constexpr uint32_t kGreen = 0x00B894;
constexpr uint32_t kBlue = 0x0984E3;
constexpr uint32_t kOrange = 0xE17055;
constexpr uint32_t kRed = 0xD63031;
constexpr uint32_t kGold = 0xFDCB6E;

// Shows the saved coin total whenever a level is set up (pick-ups update it during play).
// Empties the kick progress bar whenever a level is set up (the gameplay root is shown): the
// chain fills it from its first kick on, and a replay must not start from the last level's value.
class EmptiedAtLevelStart final : public engine::Component {
 public:
  engine::Ref<engine::Slider> slider;
  void OnEnable() override {
    if (slider) slider->SetValue(slider->minValue);
  }
};

// Switches the music to the gameplay music when a level starts and something else is playing.
class GameplayMusicCue final : public engine::Component {
 public:
  engine::Ref<TSY_GamePlay> controller;
  void OnEnable() override {
    if (!controller || !GameManager::IsSFXControllerAvailable()) return;
    const TSY_SFXController& sfx = *TSY_SFXController::Instance;
    if (sfx.BGAudioSource && sfx.BGAudioSource->clip == sfx.GamePlayMusic && sfx.BGAudioSource->isPlaying()) return;
    controller->ChangeSound();
  }
};

// Cheers as the win dialogue opens: the crowd, on the audio controller's effects source (as a
// one-shot, over the effect playing), so the effects volume of the settings applies to it.
class WinCheer final : public engine::Component {
 public:
  void OnEnable() override {
    if (!GameManager::IsSFXControllerAvailable()) return;
    engine::SoundSource* effects = TSY_SFXController::Instance->SFXAudioSource.get();
    if (effects && GetSoundBank().CrowdCheer) effects->PlayOneShot(GetSoundBank().CrowdCheer);
  }
};

// Keeps a drop-shadow label showing the same text as the label it sits behind.
class ShadowText final : public engine::Component {
 public:
  engine::Ref<engine::Text> source;
  void LateUpdate() override {
    if (auto* own = GetComponent<engine::Text>(); own && source) own->text = source->text;
  }
};

// Writes why the level was lost into its text whenever the loss dialogue opens.
class LossCauseLabel final : public engine::Component {
 public:
  engine::Ref<engine::Text> text;
  void OnEnable() override {
    if (text) text->text = LossMessage(engine::SceneObject::FindComponent<PlayerController>());
  }
};

// Shows the controls over the joystick in the first level until its first kick.
class FirstLevelHint final : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> hint;
  engine::Ref<TSY_GamePlay> controller;
  void LateUpdate() override {
    if (!hint) return;
    // The level's chain, looked up again only when a new level brought another.
    if (!chain_ || !chain_->isLive()) chain_ = engine::SceneObject::FindComponent<PlayerController>();
    const bool shown = SaveData::Instance && SaveData::Instance->Level == 0 && chain_ && chain_->kickCounter == 0 &&
                       controller && !controller->GameEnded;
    if (hint->activeSelf() != shown) hint->SetActive(shown);
  }

 private:
  engine::Ref<PlayerController> chain_;
};

// Spreads the active buttons of a row evenly around its middle whenever the row is shown, so a
// dialog whose Next button is hidden shows its Menu button centred.
class ButtonRow final : public engine::Component {
 public:
  float spacing = 370;  // canvas units between button centres
  void OnEnable() override {
    std::vector<engine::UIRect*> shown;
    for (size_t i = 0; i < gameObject().childCount(); ++i)
      if (engine::SceneObject* c = gameObject().child(i); c->activeSelf())
        if (auto* r = c->GetComponent<engine::UIRect>()) shown.push_back(r);
    for (size_t i = 0; i < shown.size(); ++i)
      shown[i]->anchoredPosition.x = (static_cast<float>(i) - static_cast<float>(shown.size() - 1) / 2) * spacing;
  }
};

// In landscape the canvas is short: the dialogue windows (and what shows over them) are made
// smaller and moved down, so they sit between the status bar and the bottom edge.
constexpr float kLandscapeDialogScale = 0.78f;
constexpr float kLandscapeDialogDrop = -140;  // canvas units

void FitBelowStatusBar(engine::SceneObject* screen, engine::SceneObject* o) {
  engine::Ref<engine::SceneObject> ref(o);
  engine::UIRect* rect = o->GetComponent<engine::UIRect>();
  const engine::Vec2 at = rect ? rect->anchoredPosition : engine::Vec2(0);
  OrientationLayout::On(*screen).Add([ref, at](bool landscape) {
    if (!ref) return;
    const float s = landscape ? kLandscapeDialogScale : 1.0f;
    ref->transform().SetLocalScale(engine::Vec3(s, s, 1));
    if (auto* r = ref->GetComponent<engine::UIRect>())
      r->anchoredPosition = landscape ? at * s + engine::Vec2(0, kLandscapeDialogDrop) : at;
  });
}

engine::SceneObject* Row(engine::SceneObject* window) {
  engine::SceneObject* row = &ui::MakeRect(window, "Buttons", ui::Place::At({0.5f, 0}, {760, 150}, {0, 60}))->gameObject();
  row->AddComponent<ButtonRow>();
  return row;
}

ui::ButtonStyle Style(uint32_t hex, float fontSize = 58, uint32_t text = 0xFFFFFF) {
  return RoundedButton(hex, fontSize, 44, text);
}


engine::Image* Pill(engine::SceneObject* parent, const char* name, const ui::Place& place, Color color, float radius) {
  engine::Image* pill = ui::MakeImage(parent, name, place, color);
  pill->cornerRadius = radius;
  return pill;
}

engine::Image* CoinIcon(engine::SceneObject* parent, const ui::Place& place) {
  engine::Image* rim = Pill(parent, "CoinIcon", place, Color::FromHex(0xE1A500), place.size.x / 2);
  Pill(&rim->gameObject(), "Face", ui::Place::Fill(place.size.x * 0.14f), Color::FromHex(kGold), place.size.x * 0.36f);
  return rim;
}

// A modal window: a dimmed backdrop that catches the pointer, a rounded window and a ribbon
// title. Returns the dialog root; *window receives the window object.
engine::SceneObject* Dialog(engine::SceneObject* parent, const char* name, Vec2 size, engine::SceneObject** window) {
  engine::SceneObject* root = &ui::MakeRect(parent, name, ui::Place::Fill())->gameObject();
  // Not lifted over the overlay like the menu's dialogues: the reward pill and the REVIVE ring
  // that the outcome shows on it are drawn above the dialogue, and no house view shows in a level.
  ui::MakeImage(root, "Backdrop", ui::Place::Fill(), Color{0, 0, 0, 0.6f});
  engine::Image* shadow = Pill(root, "WindowShadow", ui::Place::Center(size, {0, -14}), Color{0, 0, 0, 0.3f}, 56);
  engine::Image* w = Pill(root, "Window", ui::Place::Center(size), Color::FromHex(0xFFFFFF), 56);
  FitBelowStatusBar(parent, &shadow->gameObject());
  FitBelowStatusBar(parent, &w->gameObject());
  *window = &w->gameObject();
  return root;
}

// A coloured ribbon with a title across the top of a window.
engine::SceneObject* Ribbon(engine::SceneObject* window, const char* name, const std::string& title, uint32_t color,
                            float width) {
  engine::Image* ribbon = Pill(window, name, ui::Place::At({0.5f, 1}, {width, 150}, {0, 50}), Color::FromHex(color), 40);
  ui::MakeText(&ribbon->gameObject(), "Text", title, ui::Place::Fill(), 72)->bold = true;
  return &ribbon->gameObject();
}

// The three stars across the window, left to right; they show what the win earned when it opens.
void Stars(engine::SceneObject* dialog, engine::SceneObject* window, float y) {
  auto* display = dialog->AddComponent<WinStarsDisplay>();
  for (int i = -1; i <= 1; ++i) {
    const float size = i == 0 ? 124.f : 96.f;
    display->stars[size_t(i + 1)] = ui::MakeText(window, ("Star" + std::to_string(i + 1)).c_str(), "\xE2\x98\x85",
                 ui::Place::At({0.5f, 1}, {size, size}, {static_cast<float>(i) * 150.f, y - (i == 0 ? 0.f : 20.f)}),
                 size, Color::FromHex(kGold));
  }
}

}  // namespace

LossCause LossCauseOf(const PlayerController* chain) {
  if (!chain) return LossCause::Unknown;
  std::optional<double> caughtAt, arrivedAt;
  bool byDefender = false;
  if (chain->ballRig)
    if (const Ball* ball = chain->ballRig->GetComponent<Ball>(); ball && ball->isGameOver && ball->lostTo) {
      caughtAt = ball->lostAt;
      byDefender = ball->lostTo->GetComponentInParent<Ai>() != nullptr;
    }
  if (engine::SceneObject* content = chain->gameObject().parent())
    for (const Ai* ai : content->GetComponentsInChildren<Ai>())
      if (ai->arrivedAt && (!arrivedAt || *ai->arrivedAt < *arrivedAt)) arrivedAt = ai->arrivedAt;
  if (arrivedAt && (!caughtAt || *arrivedAt < *caughtAt)) return LossCause::ForwardWalk;
  if (!caughtAt) return LossCause::Unknown;
  if (!byDefender) return LossCause::Obstacle;
  const bool lastPass = chain->currentPlayerIndex + 2 >= int32_t(chain->players.size());
  return lastPass ? LossCause::Keeper : LossCause::Defender;
}

std::string LossMessage(LossCause cause) {
  switch (cause) {
    case LossCause::ForwardWalk: return "Too slow! A defender reached your team.";
    case LossCause::Obstacle: return "The ball hit an obstacle!";
    case LossCause::Keeper: return "The keeper caught it!";
    case LossCause::Defender: return "A defender intercepted it!";
    case LossCause::Unknown: break;
  }
  return "Level failed!";
}

std::string LossMessage(const PlayerController* chain) { return LossMessage(LossCauseOf(chain)); }

GameplayOverlay BuildGameplayOverlay(engine::SceneObject* root) {
  GameplayOverlay out;
  TSY_GamePlay* gc = root->GetComponent<TSY_GamePlay>();
  if (!gc) gc = root->AddComponent<TSY_GamePlay>();
  out.controller = gc;
  engine::Ref<TSY_GamePlay> ref(gc);

  out.canvas = MakeScreenCanvas("GamePlayCanvas", 10, root);
  engine::SceneObject* screen = &out.canvas->gameObject();
  screen->AddComponent<GameplayMusicCue>()->controller = ref;

  // The bottom of the screen belongs to the joystick; it stays empty here.
  out.joystickArea = ui::MakeRect(screen, "JoystickArea", ui::Place::Span({0, 0}, {1, 0.22f}));

  // ---- status bar ----
  ui::Cancels(ActionButton(screen, "PauseButton", "II", ui::Place::At({0, 1}, {140, 140}, {30, -30}), Style(kInk, 64),
                           ref, {&TSY_GamePlay::PauseGame}));

  engine::Image* levelPill = Pill(screen, "LevelBadge", ui::Place::At({0.5f, 1}, {340, 120}, {0, -40}),
                                  Color::FromHex(kInk, 0.85f), 60);
  ui::MakeText(&levelPill->gameObject(), "Label", "LEVEL", ui::Place::Stretch(30, 0, 170, 0), 44,
               Color{1, 1, 1, 0.85f}, engine::TextAlign::MiddleRight);
  out.levelNumber = ui::MakeText(&levelPill->gameObject(), "LevelNoText", "1", ui::Place::Stretch(190, 0, 30, 0), 68,
                                 Color::FromHex(kGold), engine::TextAlign::MiddleLeft);
  out.levelNumber->bold = true;

  ui::SliderStyle bar;
  bar.handleWidth = 0;
  bar.cornerRadius = 18;
  bar.fill = Color::FromHex(kGreen);
  out.progress = ui::MakeSlider(screen, "Slider", ui::Place::At({0.5f, 1}, {640, 36}, {0, -185}), 0, 1, 0, false, bar);
  out.progress->gameObject().AddComponent<EmptiedAtLevelStart>()->slider = out.progress;

  engine::Image* coinPill =
      Pill(screen, "CoinBadge", ui::Place::At({1, 1}, {300, 120}, {-30, -40}), Color::FromHex(kInk, 0.85f), 60);
  CoinIcon(&coinPill->gameObject(), ui::Place::At({0, 0.5f}, {84, 84}, {18, 0}));
  out.coinText = ui::MakeText(&coinPill->gameObject(), "CoinText", "0", ui::Place::Stretch(110, 0, 24, 0), 60,
                              Color{1, 1, 1, 1}, engine::TextAlign::MiddleLeft);
  out.coinText->bold = true;
  screen->AddComponent<CoinTotalLabel>()->text = out.coinText;

  engine::Image* scorePill =
      Pill(screen, "ScorePanel", ui::Place::At({0, 1}, {280, 100}, {30, -200}), Color::FromHex(kInk, 0.85f), 50);
  ui::MakeText(&scorePill->gameObject(), "Label", "SCORE", ui::Place::Stretch(20, 0, 130, 0), 36, Color{1, 1, 1, 0.85f});
  gc->ScorePanel = &scorePill->gameObject();
  gc->ScoreText = ui::MakeText(&scorePill->gameObject(), "ScoreText", "0", ui::Place::Stretch(150, 0, 20, 0), 56,
                               Color::FromHex(kGold), engine::TextAlign::MiddleLeft);
  gc->ScoreText->bold = true;

  // Sub-level progress: this level's number, the stages done, the next level's number.
  engine::SceneObject* sub = &ui::MakeRect(screen, "SubLevelPanel", ui::Place::At({0.5f, 1}, {640, 110}, {0, -240}))
                                  ->gameObject();
  Pill(sub, "Track", ui::Place::Stretch(80, 35, 80, 35), Color::FromHex(kInk, 0.75f), 20);
  engine::Image* fill = Pill(sub, "SubLevelProgress", ui::Place::Stretch(86, 41, 86, 41), Color::FromHex(kGold), 14);
  fill->fillMethod = engine::Image::FillMethod::Horizontal;
  fill->fillAmount = 0;
  gc->SubLevelProgress = fill;
  engine::Image* current = Pill(sub, "CurrentLevel", ui::Place::At({0, 0.5f}, {110, 110}), Color::FromHex(kGreen), 55);
  gc->SubCurrentLevel = ui::MakeText(&current->gameObject(), "SubCurrentLevel", "0", ui::Place::Fill(), 52);
  gc->SubCurrentLevel->bold = true;
  engine::Image* next = Pill(sub, "NextLevel", ui::Place::At({1, 0.5f}, {110, 110}), Color::FromHex(0x636E72), 55);
  gc->SubNextLevel = ui::MakeText(&next->gameObject(), "SubNextLevel", "1", ui::Place::Fill(), 52);
  gc->SubNextLevel->bold = true;
  gc->SubLevelPanel = sub;

  // 3-2-1-GO, large in the middle of the screen. Labels let the pointer through, so the level
  // can be played while it counts.
  engine::SceneObject* counter =
      &ui::MakeRect(screen, "StartCounter", ui::Place::At({0.5f, 0.5f}, {760, 460}, {0, 60}))->gameObject();
  engine::Text* counterShadow =
      ui::MakeText(counter, "Shadow", "3", ui::Place::Stretch(12, -12, -12, 12), 360, Color{0, 0, 0, 0.45f});
  counterShadow->bold = true;
  counterShadow->wrap = false;
  gc->StartCounterText = ui::MakeText(counter, "StartCounterText", "3", ui::Place::Fill(), 360, Color::FromHex(kGold));
  gc->StartCounterText->wrap = false;
  gc->StartCounterText->bold = true;
  counterShadow->gameObject().AddComponent<ShadowText>()->source = gc->StartCounterText;
  gc->StartCounterObject = counter;

  // The controls, for the first level: just above the joystick.
  engine::Image* hint = Pill(screen, "ControlsHint", ui::Place::At({0.5f, 0.11f}, {1000, 160}, {0, 90}).WithPivot({0.5f, 0}),
                             Color::FromHex(kInk, 0.7f), 30);
  hint->raycastTarget = false;
  ui::MakeText(&hint->gameObject(), "Text",
               "Drag the stick and let go to kick\n"
               "Keyboard: hold Space, steer with \xE2\x86\x90 \xE2\x86\x92, release\n"
               "Controller: left stick and A \xC2\xB7 Esc or Start pauses",
               ui::Place::Fill(10), 36);
  out.controlsHint = hint->rectTransform();
  hint->gameObject().SetActive(false);
  auto* hintSwitch = screen->AddComponent<FirstLevelHint>();
  hintSwitch->hint = &hint->gameObject();
  hintSwitch->controller = ref;

  // ---- pause and exit ----
  engine::SceneObject* window = nullptr;
  engine::SceneObject* pause = Dialog(screen, "PauseDialogue", {760, 760}, &window);
  Ribbon(window, "Ribbon", "PAUSED", kBlue, 560);
  ui::Cancels(ActionButton(window, "ResumeButton", "Resume", ui::Place::At({0.5f, 0.5f}, {540, 140}, {0, 130}),
                           Style(kGreen), ref, {&TSY_GamePlay::ResumeGame}));
  // Resuming first puts the time scale and the music back before the level restarts.
  ActionButton(window, "ReplayButton", "Restart", ui::Place::At({0.5f, 0.5f}, {540, 140}, {0, -40}), Style(kBlue),
                   ref, {&TSY_GamePlay::ResumeGame, &TSY_GamePlay::ReloadGame});
  engine::Button* leave =
      ui::MakeButton(window, "MenuButton", "Main Menu", ui::Place::At({0.5f, 0.5f}, {540, 140}, {0, -210}), Style(kOrange));
  gc->PauseDialogue = pause;

  engine::SceneObject* exit = Dialog(screen, "ExitDialogue", {780, 600}, &window);
  Ribbon(window, "Ribbon", "LEAVE LEVEL?", kOrange, 620);
  ui::MakeText(window, "Message", "This level's progress will be lost.", ui::Place::At({0.5f, 0.5f}, {680, 140}, {0, 60}),
               46, Color::FromHex(kInk));
  ActionButton(window, "YesButton", "Leave", ui::Place::At({0.5f, 0}, {320, 140}, {-180, 60}), Style(kRed), ref,
                   {&TSY_GamePlay::ResumeGame, &TSY_GamePlay::LoadMainMenu});
  engine::Ref<engine::SceneObject> exitRef(exit);
  engine::Button* stay = ui::Cancels(ActionButton(window, "NoButton", "Stay", ui::Place::At({0.5f, 0}, {320, 140}, {180, 60}),
                                                  Style(kGreen), ref, {&TSY_GamePlay::ButtonPressedSFX}));
  stay->onClick.AddListener([exitRef] {
    if (exitRef) exitRef->SetActive(false);
  });
  leave->onClick.AddListener([ref, exitRef] {
    if (ref) ref->ButtonPressedSFX();
    if (exitRef) exitRef->SetActive(true);
  });
  gc->ExitDialogue = exit;

  // ---- win ----
  // The reward panel and the revive ring, built last, sit over the windows' middles: the
  // windows leave those places free.
  constexpr Vec2 kWindow{820, 820};
  engine::SceneObject* win = Dialog(screen, "GameWinDialogue", kWindow, &window);
  gc->GameWinTitleObject = Ribbon(window, "GameWinTitle", "LEVEL COMPLETE!", kGreen, 700);
  gc->SubLevelWinTitleObject = Ribbon(window, "SubLevelWinTitle", "WELL DONE!", kBlue, 560);
  Stars(win, window, -86);
  win->AddComponent<WinCheer>();
  ui::MakeText(window, "Message", "Great passing!", ui::Place::Center({700, 90}, {0, -60}), 52, Color::FromHex(kInk))
      ->bold = true;
  engine::SceneObject* winRow = Row(window);
  gc->GameWinMenuButton = &ui::Cancels(ActionButton(winRow, "MenuButton", "Menu", ui::Place::Center({330, 150}, {-185, 0}),
                                                    Style(kOrange), ref,
                                                    {&TSY_GamePlay::ButtonPressedSFX, &TSY_GamePlay::LoadMainMenu}))
                               ->gameObject();
  gc->GameWinNextButton = &ActionButton(winRow, "NextButton", "Next", ui::Place::Center({330, 150}, {185, 0}),
                                            Style(kGreen), ref, {&TSY_GamePlay::ButtonPressedSFX, &TSY_GamePlay::ReloadGame})
                               ->gameObject();
  gc->GameWinDialogue = win;

  // ---- loss ----
  engine::SceneObject* loss = Dialog(screen, "GameLooseDialogue", kWindow, &window);
  Ribbon(window, "Ribbon", "LEVEL FAILED", kRed, 640);
  engine::Text* lossMessage =
      ui::MakeText(window, "Message", "The keeper caught it!", ui::Place::Center({720, 120}, {0, 272}), 50, Color::FromHex(kInk));
  lossMessage->bold = true;
  lossMessage->balanced = true;  // lines of even length: no word left alone on the last line
  loss->AddComponent<LossCauseLabel>()->text = lossMessage;
  engine::SceneObject* lossRow = Row(window);
  ui::Cancels(ActionButton(lossRow, "MenuButton", "Menu", ui::Place::Center({330, 150}, {-185, 0}), Style(kOrange), ref,
                           {&TSY_GamePlay::ButtonPressedSFX, &TSY_GamePlay::LoadMainMenu}));
  ActionButton(lossRow, "RetryButton", "Retry", ui::Place::Center({330, 150}, {185, 0}), Style(kGreen), ref,
                   {&TSY_GamePlay::ButtonPressedSFX, &TSY_GamePlay::ReloadGame});
  gc->GameLooseDialogue = loss;

  // ---- over the dialogs: the coins of the outcome and the revive offer ----
  // They show as soon as the outcome switches them on (the dialogue follows after its delay),
  // placed and sized as the dialogue's window is, so they sit on it once it opens.
  engine::SceneObject* extras = &ui::MakeRect(screen, "OutcomeExtras", ui::Place::Fill())->gameObject();
  FitBelowStatusBar(screen, extras);
  engine::Image* reward =
      Pill(extras, "RewardPanel", ui::Place::Center({400, 130}, {0, 130}), Color::FromHex(kInk, 0.9f), 65);
  CoinIcon(&reward->gameObject(), ui::Place::At({0, 0.5f}, {96, 96}, {20, 0}));
  gc->RewardText = ui::MakeText(&reward->gameObject(), "RewardText", "0", ui::Place::Stretch(130, 0, 30, 0), 72,
                                Color::FromHex(kGold), engine::TextAlign::MiddleCenter);
  gc->RewardText->bold = true;
  gc->RewardPanel = &reward->gameObject();

  ui::ButtonStyle ring = Style(kInk, 44);
  ring.cornerRadius = 110;
  engine::Button* revive = ui::MakeButton(extras, "ReviveButton", "", ui::Place::Center({220, 220}, {0, -70}), ring);
  engine::Image* reviveFill =
      Pill(&revive->gameObject(), "ReviveFill", ui::Place::Fill(8), Color::FromHex(kGreen), 102);
  reviveFill->fillMethod = engine::Image::FillMethod::Radial360;
  reviveFill->fillOrigin = 2;
  reviveFill->raycastTarget = false;
  engine::Image* face = Pill(&revive->gameObject(), "Face", ui::Place::Fill(30), Color::FromHex(kOrange), 80);
  face->raycastTarget = false;
  engine::Text* reviveLabel = ui::MakeText(&face->gameObject(), "Label", "REVIVE", ui::Place::Fill(8), 40);
  reviveLabel->bold = true;
  reviveLabel->bestFit = true;  // one word: smaller rather than broken inside the ring
  revive->onClick.AddListener([ref] {
    if (ref) ref->ReviveGame();
  });
  gc->ReviveButton = revive;
  gc->ReviveFill = reviveFill;

  // Closed until the controller opens them.
  for (engine::SceneObject* o : {pause, exit, win, loss, &reward->gameObject(), &revive->gameObject(), counter})
    o->SetActive(false);
  return out;
}

}  // namespace game
