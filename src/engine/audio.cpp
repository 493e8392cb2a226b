// Clips, sources, the mixer and the voice bookkeeping of the runtime's audio.
#include "engine/audio.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>

#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"

namespace engine {

// ---- AudioClip ----

// Where a deferred clip's samples come from, and how far loading them has got.
struct AudioClip::Source {
  // A clip leaves kUnloaded once, for kLoaded or kFailed, and stays there: Load does not retry a
  // failed file.
  enum State { kUnloaded, kLoaded, kFailed };
  std::string path;
  // Taken from the header and kept, so the length reported before loading still holds afterwards,
  // even if loading fails.
  size_t frames = 0;
  std::mutex mutex;  // held while loading
  // Atomic so that loaded() and failed() need no mutex. Its release store comes after samples, fd
  // or error are written, so whoever reads the new state with acquire sees them too.
  std::atomic<int> state{kUnloaded};
  std::string error;  // written before state becomes kFailed
  // A streamed clip: how its sound is laid out in the file, and the file, open once loaded.
  bool streamed = false;
  bool ieee = false;  // 32-bit float samples, else PCM
  int bits = 0;
  int blockAlign = 0;  // bytes a frame
  uintmax_t dataOffset = 0;
  // -1 until a streamed clip loads; owned by this Source and closed with it.
  int fd = -1;
  ~Source() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

namespace fs = std::filesystem;

// Deferred clips opened so far, for a device that prepares them in the background.
struct DeferredRegistry {
  std::mutex mutex;
  // Weak, so the registry keeps no clip alive; OpenWav sweeps out the expired entries.
  std::vector<std::weak_ptr<AudioClip>> clips;
  // Outside the mutex, so a thread can poll for new clips without taking the lock.
  std::atomic<uint64_t> opened{0};
};
DeferredRegistry& Registry() {
  static DeferredRegistry r;
  return r;
}

// Assembled byte by byte, so neither the host's byte order nor alignment matters: 0x44 0xAC gives
// 0xAC44, 44100.
uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before its shift; a top byte of 0x80 or more would not fit a
// shifted int.
uint32_t U32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Meaningful only when ReadWavHeader returned true; a refused file may have filled some of it.
struct WavFormat {
  int rate = 0;
  int channels = 0;      // as stored
  size_t dataBytes = 0;  // sound data present in the file
  size_t frames = 0;
  bool ieee = false;     // 32-bit float, else PCM
  int bits = 0;
  int blockAlign = 0;
  uintmax_t dataOffset = 0;  // where the sound data starts in the file
};

// The format and length of a PCM (8, 16, 24, 32 bit) or 32-bit float WAV file from its chunk
// headers; false with the reason.
bool ReadWavHeader(const std::string& path, WavFormat& out, std::string& why) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    why = ec ? ec.message() : (fs::exists(path, ec) ? "not a regular file" : "no such file");
    return false;
  }
  const uintmax_t fileSize = fs::file_size(path, ec);
  std::ifstream f(path, std::ios::binary);
  if (ec || !f) {
    why = "cannot open it";
    return false;
  }
  unsigned char riff[12];
  // Bytes 4 to 7, the size the RIFF header claims, are not looked at; the file's real size limits
  // the data below.
  if (!f.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    why = "not a WAV file";
    return false;
  }
  bool haveFormat = false;
  int tag = 0, bits = 0, blockAlign = 0;
  // File offset of the next unread byte, kept in step with every read and skip, because it becomes
  // dataOffset.
  uintmax_t pos = 12;
  // The cap bounds the work on a file made of very many small chunks.
  for (int chunk = 0; chunk < 64; ++chunk) {
    unsigned char head[8];
    if (!f.read(reinterpret_cast<char*>(head), 8)) break;
    pos += 8;
    const uint32_t size = U32(head + 4);
    if (std::memcmp(head, "fmt ", 4) == 0) {
      // Reads 40 bytes at most, whatever size the chunk claims; the seek below skips the rest.
      unsigned char fmt[40] = {};
      if (size < 16 || !f.read(reinterpret_cast<char*>(fmt), std::min<uint32_t>(size, 40))) {
        why = "its format chunk is cut short";
        return false;
      }
      tag = U16(fmt);
      out.channels = U16(fmt + 2);
      // Capped so that it fits an int; a capped rate is still far above the 384000 limit and is
      // refused below.
      out.rate = int(std::min<uint32_t>(U32(fmt + 4), 1u << 30));
      blockAlign = U16(fmt + 12);
      bits = U16(fmt + 14);
      // Size 26 is the least that has bytes 24 and 25 filled from the file.
      if (tag == 0xFFFE && size >= 26) tag = U16(fmt + 24);  // extensible: the sub-format's tag
      haveFormat = true;
      // Chunks are padded to an even length: one of 19 bytes takes 20 in the file.
      f.seekg(std::streamoff(pos + size + (size & 1)));
      pos += size + (size & 1);
    } else if (std::memcmp(head, "data", 4) == 0) {
      if (!haveFormat) {
        why = "its data comes before its format";
        return false;
      }
      const bool pcm = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      const bool ieee = tag == 3 && bits == 32;
      // The blockAlign test also guarantees it is not zero, which the division below and
      // ReadFrames rely on. 16-bit stereo must give 2 * 16 / 8 = 4.
      if (!(pcm || ieee) || out.channels < 1 || out.channels > 8 || out.rate < 1 || out.rate > 384000 ||
          blockAlign != out.channels * bits / 8) {
        why = "unsupported format (tag " + std::to_string(tag) + ", " + std::to_string(bits) + " bits, " +
              std::to_string(out.channels) + " channels, " + std::to_string(out.rate) + " Hz)";
        return false;
      }
      // The claimed size is cut to what the file holds: 1000 bytes claimed with 400 left gives
      // 400.
      out.dataBytes = size_t(std::min<uintmax_t>(size, fileSize > pos ? fileSize - pos : 0));
      // Rounds down, so a partial last frame is dropped: 403 bytes of 4-byte frames are 100
      // frames.
      out.frames = out.dataBytes / size_t(blockAlign);
      out.ieee = ieee;
      out.bits = bits;
      out.blockAlign = blockAlign;
      out.dataOffset = pos;
      return true;
    } else {
      f.seekg(std::streamoff(pos + size + (size & 1)));
      pos += size + (size & 1);
    }
    if (!f) break;
  }
  why = "no sound data found";
  return false;
}

// Decodes a WAV file to float samples, mono or stereo (more channels are mixed down); false
// with the reason. Logs nothing, so any thread may call it.
bool DecodeWav(const std::string& path, std::vector<float>& samples, int& rate, int& channels, std::string& why) {
  SDL_AudioSpec wavFormat{};
  Uint8* buf = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV(path.c_str(), &wavFormat, &buf, &len)) {
    why = SDL_GetError();
    return false;
  }
  const int outChannels = wavFormat.channels >= 2 ? 2 : 1;
  // Input and output rate are the same, so only the sample format and channel count change, with
  // no resampling.
  SDL_AudioStream* stream =
      SDL_NewAudioStream(wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_F32SYS, Uint8(outChannels), wavFormat.freq);
  // The flush tells the stream that no more input follows; without it some of the sound could be
  // held back from the count below.
  bool ok = stream && SDL_AudioStreamPut(stream, buf, int(len)) == 0 && SDL_AudioStreamFlush(stream) == 0;
  if (ok) {
    samples.resize(size_t(SDL_AudioStreamAvailable(stream)) / sizeof(float));
    const int got = SDL_AudioStreamGet(stream, samples.data(), int(samples.size() * sizeof(float)));
    ok = got >= 0;
    // Get returns bytes, so the vector is cut to the samples that really arrived.
    if (ok) samples.resize(size_t(got) / sizeof(float));
  }
  if (!ok) why = std::string("cannot convert: ") + SDL_GetError();
  if (stream) SDL_FreeAudioStream(stream);
  SDL_FreeWAV(buf);
  rate = wavFormat.freq;
  channels = outChannels;
  return ok;
}

// One stored sample (little-endian) as a float in -1..1, as SDL's conversion makes it.
float SampleAt(const unsigned char* p, int bits, bool ieee) {
  switch (bits) {
    // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1, 192 gives 0.5.
    case 8: return float(int(p[0]) - 128) / 128.0f;
    case 16: return float(int16_t(uint16_t(p[0] | p[1] << 8))) / 32768.0f;
    // The three bytes go to the top of the word so that the shift back down extends the sign: FF
    // FF FF becomes 0xFFFFFF00, then -1.
    case 24: return float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) / 8388608.0f;
    default: {
      const uint32_t v = U32(p);
      if (ieee) {
        float f;
        std::memcpy(&f, &v, sizeof f);
        // A NaN or infinity in the file plays as silence, and louder values are limited to full
        // scale.
        return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
      }
      // Drops the low 8 bits, leaving 24, which a float holds exactly: 0x40000000 gives 0x400000 /
      // 8388608 = 0.5.
      return float(int32_t(v) >> 8) / 8388608.0f;
    }
  }
}

}  // namespace

size_t AudioClip::frames() const {
  // A deferred clip answers from its header, as its samples may be empty or being written by
  // another thread.
  if (source_) return source_->frames;
  return channels > 0 ? samples.size() / size_t(channels) : 0;
}

float AudioClip::length() const { return sampleRate > 0 ? float(double(frames()) / sampleRate) : 0.0f; }

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<float> samples, int rate,
                                                  int channels) {
  // Checked before frames() divides by the channel count.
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
  std::vector<float> samples;
  int rate = 0, channels = 0;
  std::string why;
  if (!DecodeWav(path, samples, rate, channels, why)) {
    Log::Warning("Cannot load sound " + path + ": " + why);
    return nullptr;
  }
  // The result has no source_, so it counts as loaded from the start.
  return FromSamples(path, std::move(samples), rate, channels);
}

std::shared_ptr<AudioClip> AudioClip::OpenWav(const std::string& path) {
  WavFormat format;
  std::string why;
  if (!ReadWavHeader(path, format, why)) {
    Log::Warning("Cannot open sound " + path + ": " + why);
    return nullptr;
  }
  // Limits the bytes stored in the file; decoded to floats, 16-bit sound takes twice as much.
  if (format.dataBytes > kMaxDeferredBytes) {
    Log::Warning("Cannot open sound " + path + ": " + std::to_string(format.dataBytes) + " bytes of sound, more than " +
                 std::to_string(kMaxDeferredBytes));
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->name = path;
  clip->sampleRate = format.rate;
  // Same rule as DecodeWav's output, so the channel comparison in Load matches for a file with
  // more than two channels.
  clip->channels = format.channels >= 2 ? 2 : 1;
  clip->source_ = std::make_shared<Source>();
  clip->source_->path = path;
  clip->source_->frames = format.frames;
  // Music is read from its file as it plays; more than two channels are mixed down by decoding.
  if (format.channels <= 2 && double(format.frames) > kStreamSeconds * format.rate) {
    // At 44100 Hz this means more than 176400 frames. Load and ReadFrames choose their path by the
    // streamed flag set here.
    Source& src = *clip->source_;
    src.streamed = true;
    src.ieee = format.ieee;
    src.bits = format.bits;
    src.blockAlign = format.blockAlign;
    src.dataOffset = format.dataOffset;
  }
  DeferredRegistry& r = Registry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    std::erase_if(r.clips, [](const std::weak_ptr<AudioClip>& w) { return w.expired(); });
    // Added only once the clip is filled in, since another thread can get it from Unloaded as soon
    // as the lock is released.
    r.clips.push_back(clip);
  }
  // Raised after the clip is listed, so a thread that sees the new count also finds the clip in
  // Unloaded.
  r.opened.fetch_add(1, std::memory_order_release);
  return clip;
}

bool AudioClip::Load() {
  if (!source_) return true;
  Source& src = *source_;
  // Held for the whole load, so a second caller waits here and then returns the first one's result
  // from the state check.
  std::lock_guard<std::mutex> lock(src.mutex);
  if (const int state = src.state.load(std::memory_order_acquire); state != Source::kUnloaded)
    return state == Source::kLoaded;
  if (src.streamed) {
    // Checked now, read as it plays: the file must still hold what its header promised.
    WavFormat now;
    std::string why;
    if (ReadWavHeader(src.path, now, why)) {
      // A file that has grown is accepted, because reads stay within src.frames; a shorter one is
      // not. Stored and played channel counts can be compared directly, as streamed clips have two
      // at most.
      if (now.rate != sampleRate || now.channels != channels || now.frames < src.frames || now.bits != src.bits ||
          now.ieee != src.ieee || now.dataOffset != src.dataOffset)
        why = "its format changed since it was opened";
      else if ((src.fd = ::open(src.path.c_str(), O_RDONLY | O_CLOEXEC)) < 0)
        why = std::string("cannot open it: ") + std::strerror(errno);
    }
    if (!why.empty()) {
      src.error = "Cannot load sound " + src.path + ": " + why;
      src.state.store(Source::kFailed, std::memory_order_release);
      return false;
    }
    src.state.store(Source::kLoaded, std::memory_order_release);
    return true;
  }
  // Decoded into a local vector, so a failed load leaves samples empty.
  std::vector<float> decoded;
  int rate = 0, outChannels = 0;
  std::string why;
  if (DecodeWav(src.path, decoded, rate, outChannels, why) && (rate != sampleRate || outChannels != channels))
    why = "its format changed since it was opened";
  if (!why.empty()) {
    src.error = "Cannot load sound " + src.path + ": " + why;
    src.state.store(Source::kFailed, std::memory_order_release);
    return false;
  }
  // The length was promised when the clip was opened: keep it to the frame.
  decoded.resize(src.frames * size_t(channels), 0.0f);
  // Must come before the state store, which is what lets other threads read samples.
  samples = std::move(decoded);
  src.state.store(Source::kLoaded, std::memory_order_release);
  return true;
}

bool AudioClip::streamed() const { return source_ && source_->streamed; }

size_t AudioClip::ReadFrames(size_t first, size_t count, float* out) const {
  const size_t ch = size_t(channels);
  // Silences the whole output first, so every early return and short read below leaves silence in
  // the remainder. out must have room for count * channels floats.
  std::fill(out, out + count * ch, 0.0f);
  const size_t total = frames();
  if (first >= total || !loaded()) return 0;
  // Cannot underflow, as first is below total here.
  count = std::min(count, total - first);
  if (!streamed()) {
    std::copy_n(samples.data() + first * ch, count * ch, out);
    return count;
  }
  const Source& src = *source_;
  const size_t frameBytes = size_t(src.blockAlign);
  unsigned char raw[8192];
  // Whole frames only: 2048 of 4 bytes, or 1365 of 6 bytes for 24-bit stereo.
  const size_t perRead = sizeof raw / frameBytes;
  size_t done = 0;
  while (done < count) {
    const size_t want = std::min(perRead, count - done);
    // pread takes its own offset and leaves the descriptor's position alone, so several threads
    // can read one clip. With data at 44 and 4-byte frames, frame 1000 is at byte 4044.
    const ssize_t got = ::pread(src.fd, raw, want * frameBytes, off_t(src.dataOffset + (first + done) * frameBytes));
    if (got <= 0) break;  // the file was cut short since: silence
    // A frame cut in half by the end of the file is not played.
    const size_t n = size_t(got) / frameBytes;
    const size_t sampleBytes = size_t(src.bits / 8);
    for (size_t i = 0; i < n * ch; ++i) out[(done * ch) + i] = SampleAt(raw + i * sampleBytes, src.bits, src.ieee);
    done += n;
    if (n < want) break;
  }
  return done;
}

bool AudioClip::loaded() const { return !source_ || source_->state.load(std::memory_order_acquire) == Source::kLoaded; }

bool AudioClip::failed() const { return source_ && source_->state.load(std::memory_order_acquire) == Source::kFailed; }

// The state is tested first: error is written by the loading thread and may be read only once
// kFailed is visible.
std::string AudioClip::loadError() const { return failed() ? source_->error : std::string(); }

std::vector<std::shared_ptr<AudioClip>> AudioClip::Unloaded() {
  DeferredRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<std::shared_ptr<AudioClip>> out;
  for (const auto& w : r.clips)
    if (auto clip = w.lock())
      if (clip->source_->state.load(std::memory_order_acquire) == Source::kUnloaded) out.push_back(std::move(clip));
  return out;
}

uint64_t AudioClip::deferredOpened() { return Registry().opened.load(std::memory_order_acquire); }

// ---- SoundSource ----

SoundSource::SoundSource() : system_(&Runtime::Current().audio()) { system_->Register(this); }
// Also removes this source's voices, so the system keeps no pointer to it.
SoundSource::~SoundSource() { system_->Unregister(this); }

void SoundSource::Play() {
  // Returns before anything is stopped, so what Play started earlier goes on when the clip is
  // missing or empty.
  if (!clip || clip->frames() == 0) return;
  if (destroying() || !enabled() || !gameObject().activeInHierarchy()) {
    Log::Warning("Cannot play sound source '" + gameObject().name() + "': it is disabled or inactive");
    return;
  }
  // Must precede StartVoice, or the new voice would be removed too. It keeps one main voice per
  // source, which MainVoice relies on.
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

// Marks only the voices that exist now; a sound started afterwards is not held.
void SoundSource::Pause() { system_->PauseVoices(this, true); }
void SoundSource::UnPause() { system_->PauseVoices(this, false); }
void SoundSource::Stop() { system_->StopVoices(this, true); }
bool SoundSource::isPlaying() const { return system_->HasActiveVoice(this); }

float SoundSource::time() const {
  const Voice* v = system_->MainVoice(this);
  return v ? float(v->position) : 0.0f;
}

void SoundSource::SetTime(float seconds) {
  // Does nothing when no main voice exists. Times outside the clip go to its nearest end: -1
  // becomes 0.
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
  // A parameter already exposed keeps its value, so several groups can share one.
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
  // NaN must be caught here, since clamp would pass it on. A stored 1.5 gives gain 1, though
  // GetFloat still returns 1.5.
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
  // Also drops voices whose source reference is already empty, since those can no longer be
  // matched to s.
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
  // Sets gain and pitch now, so the voice has the right ones even before the next Update.
  RefreshGain(v);
  // May move the vector's storage, so a pointer from MainVoice must not be kept across a start or
  // stop.
  voices_.push_back(std::move(v));
  // Read from the stored voice because v has been moved from.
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
  // Looks only at the voice's own pause flag; under the system-wide pause a source still counts as
  // playing.
  return std::any_of(voices_.begin(), voices_.end(), [s](const Voice& v) { return v.source.get() == s && !v.paused; });
}

void AudioSystem::RefreshGain(Voice& v) const {
  SoundSource* s = v.source.get();
  if (!s) {
    v.gain = 0;
    return;
  }
  v.pitch = s->pitch;
  // Source volume 0.5, one-shot volume 0.8 and group gain 0.5 give 0.2. Only the group gain is
  // capped at 1.
  v.gain = s->mute ? 0.0f : std::max(0.0f, s->volume) * v.volume * mixer_.GroupGain(s->outputGroup);
  // The main voice follows changes to the source's loop flag while it plays; a one-shot never
  // loops, even on a looping source.
  if (!v.oneShot) v.loop = s->loop;
}

void AudioSystem::Update(double unscaledDt) {
  std::erase_if(voices_, [](const Voice& v) { return !v.source; });
  // Done before the pause check, so volume, mute and mixer changes take effect while positions are
  // frozen.
  for (Voice& v : voices_) RefreshGain(v);
  if (paused_) return;
  std::erase_if(voices_, [&](Voice& v) {
    // The exchange comes first so that fresh is cleared even for a paused voice, which then moves
    // in the first Update after it is released.
    if (std::exchange(v.fresh, false) || v.paused || v.pitch <= 0) return false;
    const double length = v.clip->length();
    v.position += unscaledDt * v.pitch;
    // The tolerance absorbs rounding: ten steps of 0.1 add up to slightly less than 1, yet must
    // end a one-second clip.
    if (v.position + 1e-9 < length) return false;
    // The length test also keeps a zero length away from fmod, which would return NaN.
    if (!v.loop || length <= 0) return true;
    // Keeps the overshoot, so loops stay in time even when a step spans several passes: 4.7 in a
    // 2-second clip becomes 0.7.
    v.position = std::fmod(v.position, length);
    return false;
  });
}

}  // namespace engine
