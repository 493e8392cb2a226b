// Audio: clips of float samples, sound sources that play them, the mixer whose exposed
// parameters are the linear gains of its groups, and the runtime's AudioSystem that keeps every
// voice's play position.
//
// Play positions advance with unscaled (real) time in AudioSystem::Update, once per frame after
// LateUpdate; a voice's position is 0 in the frame it starts. Headless, nothing is heard but
// isPlaying() and time() behave as if it were. A window backend reads AudioSystem::voices()
// after Update (in Present): per voice the clip, position, effective gain, loop flag and pitch.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.hpp"

namespace engine {

class AudioSystem;

// Sound data: interleaved float samples in -1..1. A clip opened from a WAV file (OpenWav) is
// deferred: its format and length are read from the header at once, its samples only when it is
// loaded, so a run that never plays it (headless) never decodes it. The window backend loads
// deferred clips on its own thread. A long one (music: more than kStreamSeconds of mono or
// stereo sound) is streamed: loading it only checks the file, its samples are never held whole,
// and players read them a block at a time (ReadFrames).
class AudioClip {
 public:
  std::string name;
  // Interleaved; frames = samples.size() / channels. A deferred clip's stay empty until loaded()
  // is true, and are written by whichever thread loads them: read them only after loaded().
  std::vector<float> samples;
  int sampleRate = 44100;      // frames per second
  int channels = 1;            // 1 (mono) or 2 (stereo)

  size_t frames() const;  // known before a deferred clip is loaded
  float length() const;   // seconds

  // A clip over the given samples; nothing (warning) for a bad rate or channel count.
  static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<float> samples, int rate = 44100,
                                                int channels = 1);
  // Decodes a WAV file to float samples (more than two channels are mixed down to stereo);
  // nothing, with a warning naming the file, on failure.
  static std::shared_ptr<AudioClip> LoadWav(const std::string& path);
  // A deferred clip over a PCM or float WAV file, of kMaxDeferredBytes of sound at most: reads
  // its header alone. Nothing, with a warning naming the file, when the file cannot be read,
  // is no such WAV file, or is larger.
  static std::shared_ptr<AudioClip> OpenWav(const std::string& path);
  static constexpr size_t kMaxDeferredBytes = size_t(64) << 20;
  static constexpr double kStreamSeconds = 4;

  // Whether the clip is streamed from its file: its samples stay empty even once loaded.
  bool streamed() const;
  // Writes frames [first, first + count) to out as interleaved floats of the clip's channels
  // (count × channels values): from the samples, or from the file of a streamed clip. Frames past
  // the end, or that the file no longer has, are written silent. The number of frames that held
  // sound. Any thread, once loaded(); several at once.
  size_t ReadFrames(size_t first, size_t count, float* out) const;

  // Decodes a deferred clip's samples; once, whatever the thread (a second caller waits for the
  // first). True when the samples are there: always for a clip that is not deferred. A failed
  // load (the file changed or vanished since it was opened) leaves the clip silent, its length
  // unchanged, and loadError() saying why.
  bool Load();
  bool loaded() const;              // samples can be read
  bool failed() const;              // a load was tried and failed
  bool deferred() const { return source_ != nullptr; }
  std::string loadError() const;    // empty unless failed()

  // Deferred clips opened so far that are neither loaded nor failed, oldest first, and a count
  // that grows with every deferred clip opened (to notice new ones cheaply). Any thread.
  static std::vector<std::shared_ptr<AudioClip>> Unloaded();
  static uint64_t deferredOpened();

 private:
  struct Source;
  std::shared_ptr<Source> source_;
};

class SoundSource;

// One sound being played: a source's clip (Play) or one of its one-shots (PlayOneShot).
struct Voice {
  uint64_t id = 0;                    // unique; a restarted clip gets a new id
  Ref<SoundSource> source;            // the source that plays it
  std::shared_ptr<AudioClip> clip;    // what is played
  double position = 0;                // seconds into the clip
  float volume = 1;                   // the one-shot's own volume (1 for the main clip)
  float gain = 1;                     // effective: source volume × volume × group gain (0 if muted); refreshed by Update
  float pitch = 1;                    // playback rate (the source's pitch, refreshed by Update)
  bool loop = false;                  // wraps at the end instead of ending
  bool oneShot = false;               // started by PlayOneShot
  bool paused = false;                // held by SoundSource::Pause
  bool fresh = true;                  // started since the last Update, which does not move it
};

// Plays clips. Registered with the runtime's AudioSystem while it exists. A source that stops
// being live (disabled, or its object deactivated) stops; becoming live again with playOnAwake
// set plays its clip from the start.
class SoundSource : public Component {
 public:
  SoundSource();
  ~SoundSource() override;

  std::shared_ptr<AudioClip> clip;  // the clip Play() plays
  float volume = 1;                 // 0..1
  float pitch = 1;                  // playback rate; 0 or less holds the position
  bool loop = false;                // the clip started by Play() wraps at its end
  bool playOnAwake = false;         // play the clip whenever the source becomes live
  bool mute = false;                // plays on, silently
  std::string outputGroup;          // mixer group ("Music", "SFX"); empty: full gain

  // Plays `clip` from the start, replacing what Play() started before (one-shots go on).
  // Ignored when there is no clip or the source's object is inactive or the source disabled.
  void Play();
  // Plays c once at volumeScale × volume, overlapping whatever else this source plays.
  void PlayOneShot(std::shared_ptr<AudioClip> c, float volumeScale = 1);
  void Pause();    // holds every voice of this source at its position
  void UnPause();  // lets them go on
  void Stop();     // ends every voice of this source
  // True while a voice of this source (clip or one-shot) has not ended and is not paused.
  bool isPlaying() const;
  // Position of the clip started by Play(), seconds; 0 when none.
  float time() const;
  void SetTime(float seconds);  // moves the clip started by Play() (clamped to its length)

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  AudioSystem* system_;
};

// Exposed float parameters and the groups they control. A group's gain is its parameter's
// value, clamped to 0..1 (0 silent, 1 full).
class AudioMixer {
 public:
  // The runtime's main mixer, with the groups "Music" (parameter "MusicVolume") and "SFX"
  // (parameter "SFXVolume"), both at 1.
  static AudioMixer& Main();

  // Adds a group controlled by parameterName (exposed at 1 if it was not yet).
  void AddGroup(const std::string& groupName, const std::string& parameterName);
  // Exposes a parameter with its starting value (kept if already exposed).
  void ExposeParameter(const std::string& name, float value = 1);
  // Sets an exposed parameter, stored unchanged; false when no such parameter is exposed.
  bool SetFloat(const std::string& name, float value);
  // Reads an exposed parameter into out; false (out untouched) when it is not exposed.
  bool GetFloat(const std::string& name, float& out) const;
  // Gain of a group, 0..1; 1 for the empty name and for a group the mixer does not have.
  float GroupGain(const std::string& groupName) const;
  bool HasGroup(const std::string& groupName) const { return groups_.count(groupName) > 0; }

 private:
  std::map<std::string, float> parameters_;
  std::map<std::string, std::string> groups_;  // group -> parameter
};

// The runtime's audio: every voice and its play position, the main mixer, the global pause.
class AudioSystem {
 public:
  AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // Advances every voice by dt real seconds × its pitch; ends finished voices, wraps loops,
  // refreshes gains. Called by the runtime once per frame after LateUpdate.
  void Update(double unscaledDt);
  // Freezes (true) or releases every position, for a window that lost focus. Voices stay playing.
  void SetPaused(bool paused) { paused_ = paused; }
  bool paused() const { return paused_; }

  // The voices, in the order they started. Stable between Update calls.
  const std::vector<Voice>& voices() const { return voices_; }
  AudioMixer& mixer() { return mixer_; }

  // Used by SoundSource.
  void Register(SoundSource* s);
  void Unregister(SoundSource* s);
  uint64_t StartVoice(SoundSource* s, std::shared_ptr<AudioClip> clip, bool oneShot, float volume, bool loop);
  void StopVoices(const SoundSource* s, bool oneShotsToo);
  void PauseVoices(const SoundSource* s, bool paused);
  Voice* MainVoice(const SoundSource* s);
  const Voice* MainVoice(const SoundSource* s) const;
  bool HasActiveVoice(const SoundSource* s) const;
  const std::vector<SoundSource*>& sources() const { return sources_; }

 private:
  void RefreshGain(Voice& v) const;

  std::vector<Voice> voices_;
  std::vector<SoundSource*> sources_;
  AudioMixer mixer_;
  uint64_t nextVoiceId_ = 1;
  bool paused_ = false;
};

}  // namespace engine
