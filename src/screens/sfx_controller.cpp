/*
 * Plays music and effects and applies the stored volumes. Start waits for the game's
 * initialization and then copies the saved volumes to the mixer; these are separate from the music
 * source's own volume, which the fades change. Music requests share the counter musicRequest_:
 * each new one raises it, and a running FadeSwitchAudio that finds a different number gives up.
 * Initialized keeps the menu track from restarting on every menu visit.
 */
#include "screens/sfx_controller.hpp"

#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "engine/math.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"

void TSY_SFXController::Awake() {
  if (Instance && Instance.get() != this) {
    engine::DestroyImmediate(&gameObject());
    return;
  }
  Instance = this;
  if (!gameObject().parent()) gameObject().KeepAcrossScenes();
}

void TSY_SFXController::Start() {
  GameManager& gm = GameManager::Instance();
  // Subscribed before InitializeGame, so that the saved volumes are applied even if the event is
  // raised within that call.
  gm.OnGameInitialized += engine::Bind(this, &TSY_SFXController::InitializeController);
  gm.InitializeGame();
}

void TSY_SFXController::InitializeController() {
  LoadDefaultVolumes();
  GameManager::Instance().OnGameInitialized -= engine::Bind(this, &TSY_SFXController::InitializeController);
}

void TSY_SFXController::PlayMusicLoop(SoundType audioType) {
  if (!BGAudioSource) return;
  switch (audioType) {
    case SoundType::GamePlayMusic:
      // Raising the counter cancels a fade in progress, which would otherwise keep changing the
      // volume and later replace this clip.
      ++musicRequest_;
      BGAudioSource->clip = GamePlayMusic;
      BGAudioSource->Play();
      break;
    case SoundType::MenusMusic:
      if (Initialized) return;  // keeps playing across menu visits
      ++musicRequest_;
      Initialized = true;
      BGAudioSource->volume = MenusMusicVolume;
      BGAudioSource->clip = MenusMusic;
      BGAudioSource->Play();
      break;
    default:
      break;
  }
}

void TSY_SFXController::CrossFadeMusicLoop(SoundType audioType) {
  // Stays empty for other sound types, so the switch then fades and sets no clip.
  Clip target;
  if (audioType == SoundType::GamePlayMusic) {
    target = GamePlayMusic;
    // Cleared so that a later PlayMusicLoop for the menu music starts it instead of returning
    // early.
    Initialized = false;
  } else if (audioType == SoundType::MenusMusic) {
    target = MenusMusic;
  }
  StartRoutine(FadeSwitchAudio(SoundFadeDuration, FadeType::Out, target));
}

engine::Routine TSY_SFXController::FadeSwitchAudio(float timer, FadeType fadeType, Clip audio) {
  // A switch is a music request of its own; its fade-in half belongs to the same request. Once
  // a newer request has been made, this one stops where it is and changes nothing more.
  const uint64_t request = fadeType == FadeType::Out ? ++musicRequest_ : musicRequest_;
  const float start = fadeType == FadeType::In ? 0.0f : 1.0f;
  if (timer > 0) {
    // Progress per second: a timer of 0.5 gives a step of 2, so a frame of 0.02 s adds 0.04.
    const float step = 1.0f / timer;
    float progress = 0;
    for (;;) {
      const float frame = engine::Time::unscaledDelta();
      progress += step * frame;
      // With GamePlayVolume 0.6, the Out half is at 0.8 when progress is 0.5, and the In half is
      // at 0.3.
      if (BGAudioSource) BGAudioSource->volume = engine::Lerp(start, GamePlayVolume, progress);
      co_await engine::WaitRealSeconds(step * frame);
      // A newer request can arrive only while this routine is suspended, so the check follows the
      // wait directly, before the volume or clip is touched again.
      if (musicRequest_ != request) co_return;
      if (progress > 1.0f) break;
    }
  } else if (BGAudioSource) {
    // A zero duration would never advance: the ramp ends at once.
    BGAudioSource->volume = GamePlayVolume;
  }
  if (fadeType == FadeType::Out) {
    if (BGAudioSource) {
      BGAudioSource->clip = audio;
      BGAudioSource->Play();
    }
    // The second half takes SoundFadeDuration, not timer, so a caller's own duration applies to
    // the Out half alone. The In half does not raise the counter and starts no further routine.
    StartRoutine(FadeSwitchAudio(SoundFadeDuration, FadeType::In, audio));
  }
}

void TSY_SFXController::PauseMusicLoop() {
  // Pausing is not a music request: the counter stays as it is, and a switch under way carries on.
  if (BGAudioSource) BGAudioSource->Pause();
}

void TSY_SFXController::ResumMusicLoop() {
  if (BGAudioSource) BGAudioSource->UnPause();
}

void TSY_SFXController::StopMusicLoop() {
  // Without this a pending switch would start its clip after the stop.
  ++musicRequest_;
  Initialized = false;
  if (BGAudioSource) BGAudioSource->Stop();
}

void TSY_SFXController::PlaySingleSFX(SoundType audioType) {
  if (!SFXAudioSource) return;
  switch (audioType) {
    case SoundType::GameSplash: SFXAudioSource->clip = SplashScreen; break;
    case SoundType::LevelComplete: SFXAudioSource->clip = LevelComplete; break;
    case SoundType::LevelFailed: SFXAudioSource->clip = LevelFailed; break;
    case SoundType::ButtonPressed: SFXAudioSource->clip = ButtonPress; break;
    case SoundType::CountDown: SFXAudioSource->clip = CountDown; break;
    case SoundType::VirtualItemPurchased: SFXAudioSource->clip = VirtualItemPurchase; break;
    default: break;  // the music types and unknown values replay the clip the source holds
  }
  SFXAudioSource->Play();
}

void TSY_SFXController::SetMusicVolume(float volume) { Mixer().SetFloat(kMusicVolumeParameter, volume); }

void TSY_SFXController::SetSFXVolume(float volume) { Mixer().SetFloat(kSFXVolumeParameter, volume); }

void TSY_SFXController::LoadDefaultVolumes() {
  // Before a save record exists the mixer keeps its current values.
  if (!SaveData::Instance) return;
  SetMusicVolume(SaveData::Instance->MusicVolume);
  SetSFXVolume(SaveData::Instance->SFXVolume);
}

engine::AudioMixer& TSY_SFXController::Mixer() const {
  return SoundMixer ? *SoundMixer : engine::AudioMixer::Main();
}
