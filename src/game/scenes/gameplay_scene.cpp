// The gameplay scene: the screen switcher first (so it settles the roots before anything under
// them wakes), then the three roots "MainMenu", "PlayerSelection" and "GamePlay". The main menu
// is the authored menu; the gameplay root holds the level controller with its overlay, the
// on-screen joystick, the match sounds, the environments, the level layouts, the captains and
// the skins; the main camera carries the camera rig that follows the ball. The player selection
// shows the roster of skins. The scene also holds the kit's persistent store, reminder and
// leaderboard objects: the first of each lives for the run, later copies remove themselves.
#include "core/enums.hpp"
#include "core/game_manager.hpp"
#include "core/records.hpp"
#include "engine/log.hpp"
#include "engine/render_components.hpp"
#include "engine/resources.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "football/football_prefabs.hpp"
#include "football/player_controller.hpp"
#include "football/top_down_camera.hpp"
#include "game/level/camera_framing.hpp"
#include "game/level/environments.hpp"
#include "game/screens/gameplay_overlay.hpp"
#include "game/level/level_builder.hpp"
#include "game/screens/main_menu_ui.hpp"
#include "game/screens/player_selection_ui.hpp"
#include "game/level/scene_dressing.hpp"
#include "game/level/skins.hpp"
#include "game/scenes/startup_content.hpp"
#include "game/screens/store_ui.hpp"
#include "level/tsy_gameplay.hpp"
#include "platform/touch_controls.hpp"
#include "roster/tsy_notification_manager.hpp"
#include "roster/tsy_player_selection.hpp"
#include "screens/interface_controller.hpp"

namespace game {
namespace {

namespace ui = engine::ui;

// The game camera: far behind and above the ball, following it; right-drag turns the view and
// middle-drag pans it (the left button and touches stay with the joystick and the buttons).
TopDownCamera* MakeCameraRig(engine::Camera* camera) {
  // The rig sits some 33 m from the ball: a narrow lens keeps the players a readable size.
  camera->fieldOfView = 50;
  auto* rig = camera->gameObject().AddComponent<TopDownCamera>();
  rig->enableUserRotation = true;
  rig->rotationSpeed = 2;
  rig->panningEnabled = true;
  rig->panSpeed = 8;
  rig->intensity = 0.35f;
  return rig;
}

// How the level controller plays this game: a count-down, one win per level (the saved level
// rises by one at every win, so the layouts come in order), coins for the level played,
// a revive offer when a rewarded video is ready, and the usual ad intervals.
void Configure(TSY_GamePlay& gc) {
  gc.DeactivateOnStart = true;
  gc.EnableStartCounter = true;
  gc.EnableScoring = false;
  gc.EnableSublevelSystem = false;
  gc.EnableRewardSystem = true;
  gc.GameReward.RewardType = VelmarInteractive::Tessary::CurrencyTypes::Coins;
  gc.GameReward.BaseAmount = 10;
  gc.GameReward.MultiplierCondition = VelmarInteractive::Tessary::RewardMultipliers::Level;
  gc.EnableReviveSystem = true;
  gc.ReviveCountdown = 5;
  gc.RateCounter = 0;
  gc.GameWinDelay = 1.5f;
  gc.GameLooseDelay = 1.5f;
  gc.LevelWinCounter = 3;
  gc.LevelLooseCounter = 3;
}

void BuildGamePlayRoot(engine::SceneObject* root, engine::Camera* camera, const SkinCatalog& skins) {
  const GameplayOverlay overlay = BuildGameplayOverlay(root);
  TSY_GamePlay& gc = *overlay.controller;
  Configure(gc);
  gc.SceneCamera = camera;

  engine::SceneObject* stickParent = overlay.joystickArea ? &overlay.joystickArea->gameObject() : &overlay.canvas->gameObject();
  platform::Joystick* stick = platform::MakeJoystick(stickParent, "JoyStick", ui::Place::Fill());
  football::MakeMatchSounds(root);

  const std::string levels = LevelsFolder();
  engine::SceneObject* environments = engine::SceneObject::Create("Environments", root);
  for (const EnvironmentLayout& e : LoadEnvironments(levels + "/environments.json").environments) {
    gc.Envoirnments.push_back(BuildEnvironment(e, environments));
    gc.EnvoirnmentColors.push_back(e.cameraColor);
  }

  LevelLinks links;
  links.joystick = stick;
  links.camera = MakeCameraRig(camera);
  // The view frames what is left to play between the status bar and the joystick.
  auto* framing = engine::SceneObject::Create("CameraFraming", root)->AddComponent<CameraFraming>();
  framing->camera = links.camera;
  for (const char* name : {"PauseButton", "LevelBadge", "Slider", "CoinBadge"})
    if (engine::SceneObject* o = overlay.canvas->gameObject().FindChild(name)) framing->above.emplace_back(o->GetComponent<engine::UIRect>());
  if (stick && stick->base) framing->below.emplace_back(stick->base.get());
  if (overlay.controlsHint) framing->belowWhileShown.emplace_back(overlay.controlsHint);
  links.coinText = overlay.coinText;
  engine::SceneObject* layouts = engine::SceneObject::Create("Levels", root);
  const LevelCatalog catalog = LoadLevelCatalog(levels);
  for (const LevelLayout& layout : catalog.layouts) gc.levels.push_back(BuildLevel(layout, layouts, links));
  if (gc.levels.empty()) {
    engine::Log::Error("No level layout could be loaded from " + levels);
    BuildNoLevelsNotice(&overlay.canvas->gameObject(), catalog);
  }

  // A revive plays the failed pass again in the layout in play.
  engine::Ref<TSY_GamePlay> controller(&gc);
  gc.OnRevived.Add([controller] {
    if (!controller) return;
    for (const auto& level : controller->levels)
      if (level && level->activeSelf())
        if (auto* layout = level->GetComponent<LevelLayoutRoot>())
          if (PlayerController* chain = layout->chain()) layout->ReplayPass(chain->currentPlayerIndex);
  });

  gc.Skins = SkinMaterials(skins.skins);
  engine::SceneObject* captains = engine::SceneObject::Create("Players", root);
  for (engine::SceneObject* captain : BuildPlayerCharacters(skins.skins, captains)) {
    VelmarInteractive::Tessary::GamePlay::PlayerAttributes player;
    player.PlayerObject = captain;
    gc.Players.push_back(player);
  }
}

// The start-up reminder: a day after each start, then hourly, one of the texts below.
void BuildReminders() {
  engine::SceneObject* o = engine::SceneObject::Create("NotificationManager");
  o->SetActive(false);
  auto* reminders = o->AddComponent<TSY_NotificationManager>();
  reminders->TimeValue = 24;
  reminders->UpdateTitleValue();
  reminders->Messages = {
      "Your team is warming up. Come back and finish the chain!",
      "The defender is waiting for you. Can you pass him today?",
      "Coins are lying on the pitch. A new kit is only a few wins away!",
  };
  o->SetActive(true);
  engine::SceneObject::Create("LeaderboardManager")->AddComponent<TSY_LeaderboardManager>()->TimeScope =
      TSY_LeaderboardManager::LeaderboardTimeScope::AllTime;
}

}  // namespace

void BuildGamePlayScene() {
  engine::Camera* camera = MakeMainCamera(engine::Color::FromHex(0x87CEEB));
  auto* switcher = engine::SceneObject::Create("InterfaceController")->AddComponent<TSY_InterfaceController>();

  engine::SceneObject* menu = engine::SceneObject::Create("MainMenu");
  engine::SceneObject* selection = engine::SceneObject::Create("PlayerSelection");
  engine::SceneObject* play = engine::SceneObject::Create("GamePlay");
  // Authored in their starting state, so nothing under the hidden roots wakes at load.
  selection->SetActive(false);
  play->SetActive(false);

  const SkinCatalog skins = LoadSkins(LevelsFolder() + "/skins.json");
  BuildMainMenu(menu);
  TSY_PlayerSelection* roster = BuildPlayerSelection(selection, skins.skins);
  BuildGamePlayRoot(play, camera, skins);
  roster->GameplayObj = play;
  // The chosen player is not saved, but choosing one also saves its skin: a new process starts
  // with the player whose skin the team wears, so the captain and the team agree.
  if (GameManager& gm = GameManager::Instance(); gm.FirstLaunch)
    gm.CurrentPlayer = roster->WornSkinOf(skins.skins.size()).index;
  BuildStore();
  BuildReminders();

  switcher->MainMenu = menu;
  switcher->PlayerSelection = selection;
  switcher->GamePlay = play;
}

}  // namespace game
