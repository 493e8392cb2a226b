// The persistent audio controller as authored: a looping music source on the mixer's "Music"
// group, an effects source on "SFX", and the synthesized clips of the sound bank.
#include "engine/audio.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "game/audio/sound_bank.hpp"
#include "game/scenes/startup_content.hpp"
#include "screens/sfx_controller.hpp"

namespace game {

TSY_SFXController* BuildAudioController() {
  // One batch, so the controller wakes with its fields set (and a duplicate can go at once).
  engine::Runtime::Current().BeginBatch();
  engine::SceneObject* root = engine::SceneObject::Create("SFXController");

  auto* music = engine::SceneObject::Create("BGAudioSource", root)->AddComponent<engine::SoundSource>();
  music->loop = true;
  music->outputGroup = "Music";
  auto* effects = engine::SceneObject::Create("SFXAudioSource", root)->AddComponent<engine::SoundSource>();
  effects->outputGroup = "SFX";

  auto* controller = root->AddComponent<TSY_SFXController>();
  const SoundBank& bank = GetSoundBank();
  controller->SplashScreen = bank.SplashScreen;
  controller->MenusMusic = bank.MenusMusic;
  controller->GamePlayMusic = bank.GamePlayMusic;
  controller->LevelComplete = bank.LevelComplete;
  controller->LevelFailed = bank.LevelFailed;
  controller->CountDown = bank.CountDown;
  controller->ButtonPress = bank.ButtonPress;
  controller->VirtualItemPurchase = bank.VirtualItemPurchase;
  controller->MenusMusicVolume = 1.0f;
  controller->GamePlayVolume = 0.8f;  // the gameplay music sits a little under the effects
  controller->BGAudioSource = music;
  controller->SFXAudioSource = effects;
  // SoundMixer stays empty: the runtime's main mixer, which has the "Music" and "SFX" groups.
  engine::Ref<TSY_SFXController> made(controller);
  engine::Runtime::Current().EndBatch();
  return made.get();
}

}  // namespace game
