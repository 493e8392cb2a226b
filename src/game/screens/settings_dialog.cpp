// The sound settings dialog as authored: a dimmed full-screen backdrop (so nothing behind it can
// be pressed) and a window with the music and effects sliders, the controls, the way into the
// kit's item store demonstration, and the Save and Discard buttons.
#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "game/app/motion_preference.hpp"
#include "game/level/scene_dressing.hpp"
#include "game/scenes/startup_content.hpp"
#include "game/screens/motion_setting.hpp"
#include "game/screens/store_ui.hpp"
#include "screens/game_settings.hpp"

namespace game {

void MotionSetting::OnEnable() { LoadStoredValue(); }

void MotionSetting::LoadStoredValue() {
  if (toggle) toggle->SetIsOnWithoutNotify(ReduceMotion());
}

void MotionSetting::Store() {
  // Loads the file first if nothing has yet, as the volumes' Save does, so the progress is kept.
  if (!SaveData::Instance) GameManager::Instance().InitializeGame();
  if (toggle && SaveData::Instance) SaveData::Instance->ReduceMotion = toggle->isOn();
}

TSY_GameSettings* BuildSettingsDialog(engine::SceneObject* parent) {
  namespace ui = engine::ui;
  using engine::Vec2;

  engine::SceneObject* root = &ui::MakeRect(parent, "SettingsScreen", ui::Place::Fill())->gameObject();
  engine::SceneObject* w = MakeDialogWindow(root, {860, 1000});

  ui::MakeText(w, "Title", "Settings", ui::Place::At({0.5f, 1}, {760, 100}, {0, -24}), 68)->bold = true;
  ui::MakeText(w, "MusicLabel", "Music", ui::Place::At({0.5f, 1}, {760, 60}, {0, -130}), 48,
               engine::Color{1, 1, 1, 1}, engine::TextAlign::MiddleLeft);
  engine::Slider* music = ui::MakeSlider(w, "MusicSlider", ui::Place::At({0.5f, 1}, {760, 56}, {0, -190}), 0, 1, 1);
  ui::MakeText(w, "SFXLabel", "SFX", ui::Place::At({0.5f, 1}, {760, 60}, {0, -260}), 48, engine::Color{1, 1, 1, 1},
               engine::TextAlign::MiddleLeft);
  engine::Slider* sfx = ui::MakeSlider(w, "SFXSlider", ui::Place::At({0.5f, 1}, {760, 56}, {0, -320}), 0, 1, 1);

  // Less motion: no camera shake, no easing of the menu. Kept in the save record with the volumes.
  ui::ToggleStyle switchStyle;
  switchStyle.fontSize = 48;
  engine::Toggle* motion =
      ui::MakeToggle(w, "ReduceMotionToggle", "Reduce motion", ui::Place::At({0.5f, 1}, {760, 72}, {0, -388}), false,
                     switchStyle);
  if (engine::SceneObject* box = motion->gameObject().FindChild("Background"))
    if (auto* rect = box->GetComponent<engine::UIRect>()) {
      // The box on the right, where a switch sits on a phone's settings page.
      rect->anchorMin = rect->anchorMax = {1, 0.5f};
      rect->pivot = {1, 0.5f};
      rect->anchoredPosition = {0, 0};
      rect->sizeDelta = {72, 72};
    }
  if (engine::Text* label = ui::LabelOf(*motion)) {
    label->rectTransform()->SetStretch(0, 0, 100, 0);
    label->alignment = engine::TextAlign::MiddleLeft;
  }

  // The controls, for a player who has not found them yet.
  ui::MakeText(w, "ControlsLabel", "Controls", ui::Place::At({0.5f, 1}, {760, 60}, {0, -470}), 48,
               engine::Color{1, 1, 1, 1}, engine::TextAlign::MiddleLeft);
  engine::Text* controls = ui::MakeText(w, "ControlsText", kControlsText, ui::Place::At({0.5f, 1}, {760, 180}, {0, -528}),
                                        36, engine::Color{1, 1, 1, 0.9f}, engine::TextAlign::UpperLeft);
  controls->lineSpacing = 1.05f;
  controls->bestFit = true;  // the key list is long: it shrinks rather than run under Item Store

  engine::Button* store = ui::MakeButton(w, "StoreDemoButton", "Item Store", ui::Place::At({0.5f, 1}, {520, 100}, {0, -712}),
                                         RoundedButton(0xFDCB6E, 48, 24, 0x2D3436));

  engine::Button* save = ui::MakeButton(w, "SaveButton", "Save", ui::Place::At({0.5f, 0}, {340, 130}, {-190, 40}));
  ui::ButtonStyle discardStyle;
  discardStyle.background = engine::Color::FromHex(0x636E72);
  engine::Button* discard = ui::Cancels(
      ui::MakeButton(w, "DiscardButton", "Discard", ui::Place::At({0.5f, 0}, {340, 130}, {190, 40}), discardStyle));

  auto* settings = root->AddComponent<TSY_GameSettings>();
  settings->MusicSlider = music;
  settings->SFXSlider = sfx;

  engine::Ref<TSY_GameSettings> ref(settings);
  music->onValueChanged.Add([ref](float) {
    if (ref) ref->SetMusicVolume();
  });
  sfx->onValueChanged.Add([ref](float) {
    if (ref) ref->SetSFXVolume();
  });
  auto* motionSetting = root->AddComponent<MotionSetting>();
  motionSetting->toggle = motion;
  engine::Ref<MotionSetting> motionRef(motionSetting);
  // The switch is stored with the volumes, by the same Save; Discard puts it back.
  save->onClick.AddListener([ref, motionRef] {
    if (motionRef) motionRef->Store();
    if (ref) ref->SaveSettings();
  });
  discard->onClick.AddListener([ref, motionRef] {
    if (motionRef) motionRef->LoadStoredValue();
    if (ref) ref->DiscardSettings();
  });
  // Drawn over the settings window; closing the settings closes it too.
  engine::Ref<engine::SceneObject> demo(BuildStoreDemoScreen(root));
  store->onClick.AddListener([demo] {
    if (demo) demo->SetActive(true);
  });
  return settings;
}

}  // namespace game
