// Clips, sources, the mixer and the voice bookkeeping of the runtime's audio.
#include "engine/audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"

namespace engine {

// ---- AudioClip ----

float AudioClip::length() const { return sampleRate > 0 ? float(double(frames()) / sampleRate) : 0.0f; }

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<float> samples, int rate,
                                                  int channels) {
  if (rate <= 0 || (channels != 1 && channels != 2)) {
    Log::Warning("Audio clip '" + name + "': unsupported format (" + std::to_string(rate) + " Hz, " +
                 std::to_string(channels) + " channels)");
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->samples = std::move(samples);
  clip->sampleRate = rate;
  clip->channels = channels;
  // A trailing half frame cannot be played.
  clip->samples.resize(clip->frames() * size_t(channels));
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::LoadWav(const std::string& path) {
  SDL_AudioSpec wavFormat{};
  Uint8* buf = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV(path.c_str(), &wavFormat, &buf, &len)) {
    Log::Warning("Cannot load sound " + path + ": " + SDL_GetError());
    return nullptr;
  }
  const int outChannels = wavFormat.channels >= 2 ? 2 : 1;
  SDL_AudioStream* stream =
      SDL_NewAudioStream(wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_F32SYS, Uint8(outChannels), wavFormat.freq);
  std::vector<float> samples;
  bool ok = stream && SDL_AudioStreamPut(stream, buf, int(len)) == 0 && SDL_AudioStreamFlush(stream) == 0;
  if (ok) {
    samples.resize(size_t(SDL_AudioStreamAvailable(stream)) / sizeof(float));
    const int got = SDL_AudioStreamGet(stream, samples.data(), int(samples.size() * sizeof(float)));
    ok = got >= 0;
    if (ok) samples.resize(size_t(got) / sizeof(float));
  }
  const std::string error = ok ? std::string() : SDL_GetError();
  if (stream) SDL_FreeAudioStream(stream);
  SDL_FreeWAV(buf);
  if (!ok) {
    Log::Warning("Cannot convert sound " + path + ": " + error);
    return nullptr;
  }
  return FromSamples(path, std::move(samples), wavFormat.freq, outChannels);
}

// ---- SoundSource ----

SoundSource::SoundSource() : system_(&Runtime::Current().audio()) { system_->Register(this); }
SoundSource::~SoundSource() { system_->Unregister(this); }

void SoundSource::Play() {
  if (!clip || clip->frames() == 0) return;
  if (destroying() || !enabled() || !gameObject().activeInHierarchy()) {
    Log::Warning("Cannot play sound source '" + gameObject().name() + "': it is disabled or inactive");
    return;
  }
  system_->StopVoices(this, false);
  system_->StartVoice(this, clip, false, 1, loop);
}

void SoundSource::PlayOneShot(std::shared_ptr<AudioClip> c, float volumeScale) {
  if (!c || c->frames() == 0) return;
  if (destroying() || !enabled() || !gameObject().activeInHierarchy()) {
    Log::Warning("Cannot play sound source '" + gameObject().name() + "': it is disabled or inactive");
    return;
  }
  system_->StartVoice(this, std::move(c), true, std::max(0.0f, volumeScale), false);
}

void SoundSource::Pause() { system_->PauseVoices(this, true); }
void SoundSource::UnPause() { system_->PauseVoices(this, false); }
void SoundSource::Stop() { system_->StopVoices(this, true); }
bool SoundSource::isPlaying() const { return system_->HasActiveVoice(this); }

float SoundSource::time() const {
  const Voice* v = system_->MainVoice(this);
  return v ? float(v->position) : 0.0f;
}

void SoundSource::SetTime(float seconds) {
  if (Voice* v = system_->MainVoice(this)) v->position = std::clamp(double(seconds), 0.0, double(v->clip->length()));
}

void SoundSource::OnEnable() {
  if (playOnAwake) Play();
}
void SoundSource::OnDisable() { Stop(); }
void SoundSource::OnDestroy() { Stop(); }

// ---- AudioMixer ----

AudioMixer& AudioMixer::Main() { return Runtime::Current().audio().mixer(); }

void AudioMixer::AddGroup(const std::string& groupName, const std::string& parameterName) {
  ExposeParameter(parameterName, 1);
  groups_[groupName] = parameterName;
}

void AudioMixer::ExposeParameter(const std::string& name, float value) { parameters_.try_emplace(name, value); }

bool AudioMixer::SetFloat(const std::string& name, float value) {
  auto it = parameters_.find(name);
  if (it == parameters_.end()) return false;
  it->second = value;
  return true;
}

bool AudioMixer::GetFloat(const std::string& name, float& out) const {
  auto it = parameters_.find(name);
  if (it == parameters_.end()) return false;
  out = it->second;
  return true;
}

float AudioMixer::GroupGain(const std::string& groupName) const {
  if (groupName.empty()) return 1;
  auto g = groups_.find(groupName);
  if (g == groups_.end()) return 1;
  auto p = parameters_.find(g->second);
  if (p == parameters_.end() || !std::isfinite(p->second)) return 1;
  return std::clamp(p->second, 0.0f, 1.0f);
}

// ---- AudioSystem ----

AudioSystem::AudioSystem() {
  mixer_.AddGroup("Music", "MusicVolume");
  mixer_.AddGroup("SFX", "SFXVolume");
}

void AudioSystem::Register(SoundSource* s) { sources_.push_back(s); }

void AudioSystem::Unregister(SoundSource* s) {
  std::erase(sources_, s);
  std::erase_if(voices_, [s](const Voice& v) { return v.source.get() == s || !v.source; });
}

uint64_t AudioSystem::StartVoice(SoundSource* s, std::shared_ptr<AudioClip> clip, bool oneShot, float volume,
                                 bool loop) {
  Voice v;
  v.id = nextVoiceId_++;
  v.source = s;
  v.clip = std::move(clip);
  v.volume = volume;
  v.loop = loop;
  v.oneShot = oneShot;
  RefreshGain(v);
  voices_.push_back(std::move(v));
  return voices_.back().id;
}

void AudioSystem::StopVoices(const SoundSource* s, bool oneShotsToo) {
  std::erase_if(voices_, [&](const Voice& v) { return v.source.get() == s && (oneShotsToo || !v.oneShot); });
}

void AudioSystem::PauseVoices(const SoundSource* s, bool paused) {
  for (Voice& v : voices_)
    if (v.source.get() == s) v.paused = paused;
}

Voice* AudioSystem::MainVoice(const SoundSource* s) {
  for (Voice& v : voices_)
    if (v.source.get() == s && !v.oneShot) return &v;
  return nullptr;
}

const Voice* AudioSystem::MainVoice(const SoundSource* s) const {
  return const_cast<AudioSystem*>(this)->MainVoice(s);
}

bool AudioSystem::HasActiveVoice(const SoundSource* s) const {
  return std::any_of(voices_.begin(), voices_.end(), [s](const Voice& v) { return v.source.get() == s && !v.paused; });
}

void AudioSystem::RefreshGain(Voice& v) const {
  SoundSource* s = v.source.get();
  if (!s) {
    v.gain = 0;
    return;
  }
  v.pitch = s->pitch;
  v.gain = s->mute ? 0.0f : std::max(0.0f, s->volume) * v.volume * mixer_.GroupGain(s->outputGroup);
  if (!v.oneShot) v.loop = s->loop;
}

void AudioSystem::Update(double unscaledDt) {
  std::erase_if(voices_, [](const Voice& v) { return !v.source; });
  for (Voice& v : voices_) RefreshGain(v);
  if (paused_) return;
  std::erase_if(voices_, [&](Voice& v) {
    if (std::exchange(v.fresh, false) || v.paused || v.pitch <= 0) return false;
    const double length = v.clip->length();
    v.position += unscaledDt * v.pitch;
    if (v.position + 1e-9 < length) return false;
    if (!v.loop || length <= 0) return true;
    v.position = std::fmod(v.position, length);
    return false;
  });
}

}  // namespace engine
