// Voice mixing and the SDL audio device.
#include "render/audio_device.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/log.hpp"

namespace render {

void VoiceMixer::Submit(std::vector<VoiceSnapshot> voices) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the newest snapshot counts: one the audio thread has not taken yet is replaced. A swap
  // keeps the lock short, because Mix skips the hand-over when it finds the mutex taken.
  pending_.swap(voices);
  pendingReady_ = true;
  // `voices` now holds the previous, unconsumed snapshot; it is released here, off the audio thread.
}

void VoiceMixer::Merge(std::vector<VoiceSnapshot>& incoming) {
  // Every voice is marked as stopping, and those found in the snapshot are unmarked below. The
  // rest fade out in Mix.
  for (Playing& p : active_) p.stopping = true;
  for (VoiceSnapshot& s : incoming) {
    // A voice whose clip is still being loaded joins later, where the engine has it by then.
    if (!s.clip || s.clip->frames() == 0 || s.clip->sampleRate <= 0 || !s.clip->loaded()) continue;
    auto it = std::find_if(active_.begin(), active_.end(), [&](const Playing& p) { return p.snap.id == s.id; });
    if (it == active_.end()) {
      Playing p;
      // The clip is read here, before the move further down empties `s`.
      if (s.clip->streamed()) {
        p.block.resize(kStreamBlockFrames * size_t(s.clip->channels));
        s.clip->ReadFrames(0, 1, p.head);
      }
      p.cursor = s.position * s.clip->sampleRate;
      p.lastEnginePosition = s.position;
      p.snap = std::move(s);
      // A voice starting at its beginning needs no fade-in; one joined mid-way glides in.
      p.gain = p.snap.position <= 0 ? p.snap.gain : 0;
      active_.push_back(std::move(p));
      continue;
    }
    Playing& p = *it;
    p.stopping = false;
    const double length = double(s.clip->frames()) / s.clip->sampleRate;
    double here = p.cursor / s.clip->sampleRate;
    double gap = std::abs(here - s.position);
    // In a loop the distance is also measured across the end. In a 10 s clip with the cursor at
    // 9.9 and the engine at 0.1, the gap is 9.8 one way and 0.2 the other; 0.2 is below
    // kResyncSeconds, so the cursor stays.
    if (s.loop && length > 0) gap = std::min(gap, length - std::fmod(gap, length));
    // The engine moved the voice (SetTime) or we drifted: follow the engine.
    if (gap > kResyncSeconds && std::abs(s.position - p.lastEnginePosition) > 1e-9) {
      p.cursor = s.position * s.clip->sampleRate;
      // A voice that ran out plays again when the engine moves it.
      p.ended = false;
    }
    p.lastEnginePosition = s.position;
    // This sets only the target; Mix ramps p.gain toward it.
    p.snap.gain = s.gain;
    p.snap.pitch = s.pitch;
    p.snap.loop = s.loop;
    p.snap.paused = s.paused;
  }
  incoming.clear();
}

void VoiceMixer::FrameAt(Playing& p, size_t i, float* v) {
  const engine::AudioClip& clip = *p.snap.clip;
  const size_t ch = size_t(clip.channels);
  const float* f;
  if (!clip.streamed()) {
    f = clip.samples.data() + i * ch;
  } else if (i - p.blockFirst < p.blockFrames) {
    // The subtraction is unsigned, so an index before blockFirst wraps to a huge number and fails
    // the same test as one past the end.
    f = p.block.data() + (i - p.blockFirst) * ch;
  } else if (i == 0) {
    // At a loop's end the mixer needs the last frame and frame 0 together. Taking frame 0 from
    // `head` keeps the block at the end of the clip from being thrown away and read again.
    f = p.head;
  } else {
    p.blockFirst = i;
    // Near the end the block is shorter: with 100 frames left it holds 100.
    p.blockFrames = std::min(kStreamBlockFrames, clip.frames() - i);
    clip.ReadFrames(i, p.blockFrames, p.block.data());
    f = p.block.data();
  }
  // Copied out, because the next call may refill the block that f points into.
  v[0] = f[0];
  v[1] = ch == 2 ? f[1] : f[0];
}

void VoiceMixer::Mix(float* out, int frames) {
  bool fresh = false;
  {
    // Never wait on the game thread here; a snapshot missed now is taken next time.
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (lock.owns_lock() && pendingReady_) {
      incoming_.swap(pending_);
      pendingReady_ = false;
      fresh = true;
    }
  }
  if (fresh) Merge(incoming_);
  std::fill(out, out + size_t(frames) * 2, 0.0f);
  // At 48000 Hz the ramp takes 384 frames, so each frame moves the gain by at most 1/384.
  const float rampStep = float(1.0 / (kRampSeconds * rate_));
  for (Playing& p : active_) {
    const engine::AudioClip& clip = *p.snap.clip;
    const size_t n = clip.frames();
    // Clip frames per output frame: a 44100 Hz clip at pitch 1 on a 48000 Hz device steps by
    // 0.91875. A negative pitch counts as 0.
    const double step = std::max(0.0f, p.snap.pitch) * double(clip.sampleRate) / rate_;
    const float target = p.stopping ? 0.0f : p.snap.gain;
    if (p.snap.paused || p.ended || step <= 0) {
      // No frames are mixed for this voice, so its gain cannot ramp down; setting it to 0 lets the
      // erase below remove it.
      if (p.stopping) p.gain = 0;
      continue;
    }
    for (int i = 0; i < frames; ++i) {
      if (p.gain < target) p.gain = std::min(target, p.gain + rampStep);
      else if (p.gain > target) p.gain = std::max(target, p.gain - rampStep);
      if (p.cursor >= double(n)) {
        if (!p.snap.loop) {
          p.ended = true;
          break;
        }
        // The remainder is kept so the loop stays in time: in a clip of 100 frames, 100.5 becomes
        // 0.5.
        p.cursor = std::fmod(p.cursor, double(n));
      }
      const size_t i0 = size_t(p.cursor);
      // The frame to blend with: after the last one, a loop takes frame 0 and any other voice
      // repeats the last.
      const size_t i1 = i0 + 1 < n ? i0 + 1 : (p.snap.loop ? 0 : i0);
      const float t = float(p.cursor - double(i0));
      float a[2], b[2];
      FrameAt(p, i0, a);
      FrameAt(p, i1, b);
      const float l = a[0] + (b[0] - a[0]) * t;
      const float r = a[1] + (b[1] - a[1]) * t;
      out[i * 2] += l * p.gain;
      out[i * 2 + 1] += r * p.gain;
      p.cursor += step;
    }
  }
  std::erase_if(active_, [](const Playing& p) { return p.stopping && p.gain <= 0; });
  // Limited only after all voices are summed, so loud voices can still cancel each other out
  // before the cut.
  for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// Threads of our own that call SDL release SDL's per-thread state (its error text) before they
// end; SDL does that by itself only for the threads it starts.
ClipLoader::ClipLoader() : thread_([this] {
  // Run uses the mutex, queue and flags at once. They exist by then because thread_ is the last
  // member declared.
  Run();
  SDL_TLSCleanup();
}) {}

ClipLoader::~ClipLoader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so the loader thread cannot miss it between testing its condition and
    // going to sleep.
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void ClipLoader::Want(std::shared_ptr<engine::AudioClip> clip, bool urgent) {
  if (!clip || clip->loaded() || clip->failed()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(queue_.begin(), queue_.end(), clip);
    if (it != queue_.end()) {
      // AudioDevice::Submit asks again each frame while a voice's clip is unloaded, so a queued
      // clip is moved to the front at most, never added twice to the queue.
      if (!urgent || it == queue_.begin()) return;
      queue_.erase(it);
    }
    if (urgent)
      queue_.push_front(std::move(clip));
    else
      queue_.push_back(std::move(clip));
  }
  wake_.notify_one();
}

std::vector<std::string> ClipLoader::TakeErrors() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(errors_, {});
}

void ClipLoader::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  // An empty queue is not enough, since the clip being decoded has already left it.
  idle_.wait(lock, [this] { return stop_ || (queue_.empty() && !busy_); });
}

void ClipLoader::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) break;
    std::shared_ptr<engine::AudioClip> clip = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // Decoding runs without the lock, so Want and TakeErrors do not hold up the game thread
    // meanwhile.
    lock.unlock();
    const bool ok = clip->Load();
    const std::string error = ok ? std::string() : clip->loadError();
    // Dropped before locking again: if this was the last reference, the clip is freed outside the
    // lock.
    clip.reset();
    lock.lock();
    busy_ = false;
    if (!ok) errors_.push_back(error);
    if (queue_.empty()) idle_.notify_all();
  }
  busy_ = false;
  // Waiters are woken on stopping too.
  idle_.notify_all();
}

AudioDevice::~AudioDevice() { Close(); }

bool AudioDevice::Open(std::string& error) {
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = std::string("no audio driver: ") + SDL_GetError();
      return false;
    }
    // Remembers that this object started the subsystem, so Release does not shut down one that was
    // already running.
    subsystem_ = true;
  }
  // Created before the device, because the callback gets a pointer to it.
  mixer_ = std::make_unique<VoiceMixer>();
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &AudioDevice::Callback;
  want.userdata = mixer_.get();
  // Only the frequency may differ from the request. SDL converts the rest, so the callback can
  // rely on stereo floats.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!device_) {
    error = std::string("no audio device: ") + SDL_GetError();
    Release();
    return false;
  }
  rate_ = have.freq;
  // The device opens paused, so the rate is set before the first Mix can run.
  mixer_->SetRate(rate_);
  loader_ = std::make_unique<ClipLoader>();
  deferredSeen_ = 0;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioDevice::OpenInBackground() {
  if (opener_.joinable() || device_) return;
  // Set before the thread starts, so Submit and isOpen leave the device fields alone from here on.
  opening_.store(true, std::memory_order_release);
  opener_ = std::thread([this] {
    std::string error;
    // A plain string is enough: Submit and Close read or clear it only after joining the thread.
    if (!Open(error)) openError_ = error.empty() ? "no audio device" : error;
    opening_.store(false, std::memory_order_release);
    SDL_TLSCleanup();
  });
}

void AudioDevice::Close() {
  // The opener writes the fields that Release clears, so it has to finish first.
  if (opener_.joinable()) opener_.join();
  opening_.store(false, std::memory_order_release);
  openError_.clear();
  Release();
}

void AudioDevice::Release() {
  // The device goes first: SDL lets a running callback finish before this returns, and only then
  // may the mixer be destroyed. Open also calls Release after a failure, on the opener thread, so
  // it must not join opener_.
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
  mixer_.reset();
  loader_.reset();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
}

void AudioDevice::Submit(const engine::AudioSystem& system) {
  if (opening_.load(std::memory_order_acquire)) return;
  if (opener_.joinable()) {
    opener_.join();
    if (!openError_.empty()) engine::Log::Info("Sound is silent: " + std::exchange(openError_, {}));
  }
  if (!device_) return;
  if (system.paused() != paused_) {
    paused_ = system.paused();
    // A paused device stops calling Mix, so the cursors stay where they are.
    SDL_PauseAudioDevice(device_, paused_ ? 1 : 0);
  }
  std::vector<VoiceSnapshot> voices;
  voices.reserve(system.voices().size());
  for (const engine::Voice& v : system.voices()) {
    if (!v.clip) continue;
    // Urgent, because the voice is already playing in the engine. It is still handed over below,
    // and Merge skips it until the clip is loaded.
    if (!v.clip->loaded()) loader_->Want(v.clip, true);
    voices.push_back({v.id, v.clip, v.position, v.gain, v.pitch, v.loop, v.paused});
  }
  mixer_->Submit(std::move(voices));
  // Clips opened since the last look are prepared ahead of their first play.
  if (const uint64_t opened = engine::AudioClip::deferredOpened(); opened != deferredSeen_) {
    // The counter saves asking for the list of unloaded clips in frames where none was opened.
    deferredSeen_ = opened;
    for (auto& clip : engine::AudioClip::Unloaded()) loader_->Want(std::move(clip), false);
  }
  for (const std::string& error : loader_->TakeErrors()) engine::Log::Warning(error);
}

void AudioDevice::Callback(void* self, Uint8* stream, int len) {
  // `len` is in bytes and a stereo frame takes 8, so 8192 bytes are 1024 frames.
  static_cast<VoiceMixer*>(self)->Mix(reinterpret_cast<float*>(stream), len / int(sizeof(float) * 2));
}

}  // namespace render
