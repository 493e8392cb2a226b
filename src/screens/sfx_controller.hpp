// The kit's one persistent audio controller: background music on one source (menu or gameplay
// music, with a fade-out/fade-in switch between them), one-shot effects on a second source, and
// the mixer's "MusicVolume" / "SFXVolume" parameters from the save record. Callers first ask
// GameManager::IsSFXControllerAvailable().
#pragma once

#include <cstdint>
#include <memory>

#include "core/enums.hpp"
#include "engine/audio.hpp"
#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"

// Direction of one half of a music switch.
enum class FadeType : int32_t { In = 0, Out = 1 };

class TSY_SFXController : public engine::Component {
 public:
  using SoundType = VelmarInteractive::Tessary::SoundType;
  using Clip = std::shared_ptr<engine::AudioClip>;

  // Mixer parameters the two volumes are written to.
  static constexpr const char* kMusicVolumeParameter = "MusicVolume";
  static constexpr const char* kSFXVolumeParameter = "SFXVolume";

  static inline engine::Ref<TSY_SFXController> Instance;  // the single controller

  float SoundFadeDuration = 0.5f;  // seconds; duration parameter of each half of a music switch
  Clip SplashScreen;               // effect for GameSplash
  Clip MenusMusic;
  Clip GamePlayMusic;
  float MenusMusicVolume = 0.0f;   // music-source volume (0..1) when the menu music first starts
  float GamePlayVolume = 0.0f;     // music-source volume every music switch fades toward
  Clip LevelComplete;
  Clip LevelFailed;
  Clip CountDown;
  Clip ButtonPress;
  Clip VirtualItemPurchase;
  engine::Ref<engine::SoundSource> BGAudioSource;   // music
  engine::Ref<engine::SoundSource> SFXAudioSource;  // effects
  // The mixer with the two exposed volume parameters; owned by the runtime, which outlives
  // every component. Empty: the runtime's main mixer.
  engine::AudioMixer* SoundMixer = nullptr;
  bool Initialized = false;  // the menu music has been started and not switched away from

  // A later duplicate destroys its own object at once; the first registers and survives scene changes.
  void Awake() override;
  // Runs the start-up contract with InitializeController as handler.
  void Start() override;
  // LoadDefaultVolumes(), then unsubscribes from GameManager::OnGameInitialized.
  void InitializeController();
  // GamePlayMusic: plays it at the current volume. MenusMusic: starts it once at MenusMusicVolume
  // (nothing while Initialized). Other types: nothing.
  void PlayMusicLoop(SoundType audioType);
  // Fades the music to GamePlayMusic (clearing Initialized) or MenusMusic; other types switch to no clip.
  void CrossFadeMusicLoop(SoundType audioType);
  // One half of a music switch, on real time: the music volume ramps from 1.0 (Out) or 0.0 (In)
  // toward GamePlayVolume over at least `timer` seconds. Out then starts `audio` and runs the In half.
  // Every music request (a switch, PlayMusicLoop that starts a clip, StopMusicLoop) cancels the
  // switches still pending from before it, so the last request is what plays.
  engine::Routine FadeSwitchAudio(float timer, FadeType fadeType, Clip audio);
  void PauseMusicLoop();  // holds the music source
  void ResumMusicLoop();  // lets it go on
  void StopMusicLoop();   // clears Initialized and stops the music source
  // Plays the effect of audioType from the start on the effects source, cutting off the one
  // playing; music and unknown types replay whatever clip the source holds.
  void PlaySingleSFX(SoundType audioType);
  void SetMusicVolume(float volume);  // mixer "MusicVolume" = volume, unchanged
  void SetSFXVolume(float volume);    // mixer "SFXVolume" = volume, unchanged
  // Writes SaveData's MusicVolume and SFXVolume to the mixer (when there is a save record).
  void LoadDefaultVolumes();

 private:
  engine::AudioMixer& Mixer() const;
  uint64_t musicRequest_ = 0;  // counts music requests; a switch runs while it is the latest
};
