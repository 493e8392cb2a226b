// Sound output: the engine's voices mixed into the SDL audio callback. The engine keeps every
// voice's position, gain and loop flag; each frame the backend hands a snapshot of them to the
// mixer, which plays each voice from where it began and follows the engine when it jumps
// (SetTime), stops (a cut-off effect) or changes its gain (mixer groups). Without a device
// nothing is heard and the engine's timing is unchanged. Deferred clips (sound files opened by
// their header) are decoded by the device's loader thread, never on the frame path: a voice
// whose clip is not loaded yet is silent and joins where the engine has it once it is. A
// streamed clip (music) is read by the mixer from its file, kStreamBlockFrames at a time.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio.hpp"

namespace render {

// One engine voice as the mixer sees it.
struct VoiceSnapshot {
  uint64_t id = 0;
  std::shared_ptr<const engine::AudioClip> clip;
  double position = 0;  // seconds into the clip, as the engine has it
  float gain = 1;       // effective gain, mixer group included
  float pitch = 1;
  bool loop = false;
  bool paused = false;
};

// Mixes voice snapshots to interleaved stereo floats. Submit runs on the game thread, Mix on
// the audio thread; they share only a hand-over slot guarded by a mutex.
class VoiceMixer {
 public:
  static constexpr double kResyncSeconds = 0.25;  // engine jumps larger than this move the voice
  static constexpr double kRampSeconds = 0.008;   // gain changes and cut-offs glide over this
  static constexpr size_t kStreamBlockFrames = 4096;  // frames of a streamed clip read at once

  explicit VoiceMixer(int deviceRate = 48000) : rate_(deviceRate) {}
  void SetRate(int deviceRate) { rate_ = deviceRate; }
  // Replaces the set of voices; voices missing from `voices` fade out within kRampSeconds.
  void Submit(std::vector<VoiceSnapshot> voices);
  // Writes `frames` stereo frames (2 × frames floats) to out.
  void Mix(float* out, int frames);
  size_t playingVoices() const { return active_.size(); }  // audio thread's view

 private:
  struct Playing {
    VoiceSnapshot snap;
    double cursor = 0;  // clip frames
    float gain = 0;     // current, ramping toward snap.gain (or 0 when stopping)
    bool stopping = false;
    bool ended = false;
    double lastEnginePosition = 0;
    // A streamed clip's frames [blockFirst, blockFirst + blockFrames), and its first frame for
    // the step across a loop's end.
    std::vector<float> block;
    size_t blockFirst = 0, blockFrames = 0;
    float head[2] = {0, 0};
  };
  // The frame at i of p's clip, one value a channel.
  static void FrameAt(Playing& p, size_t i, float* v);
  void Merge(std::vector<VoiceSnapshot>& incoming);

  int rate_;
  std::mutex mutex_;
  std::vector<VoiceSnapshot> pending_;
  bool pendingReady_ = false;
  std::vector<VoiceSnapshot> incoming_;  // audio thread scratch
  std::vector<Playing> active_;          // audio thread only
};

// Decodes deferred clips on its own thread: the clips voices play first, then every other
// deferred clip opened, so that an effect is usually ready before it is first played.
class ClipLoader {
 public:
  ClipLoader();
  ~ClipLoader();  // finishes the clip being decoded, drops the rest
  ClipLoader(const ClipLoader&) = delete;
  ClipLoader& operator=(const ClipLoader&) = delete;

  // Queues a clip that is not loaded: first in line when `urgent`, else last. A clip already
  // queued, loaded or failed is left as it is.
  void Want(std::shared_ptr<engine::AudioClip> clip, bool urgent);
  // Messages of the loads that failed since the last call (for the game thread's log).
  std::vector<std::string> TakeErrors();
  // Blocks until nothing is queued or being decoded (tests).
  void WaitIdle();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::shared_ptr<engine::AudioClip>> queue_;
  std::vector<std::string> errors_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// The SDL audio device around a VoiceMixer.
class AudioDevice {
 public:
  AudioDevice() = default;
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Opens the default output; false (and silent operation) with `error` set when there is none.
  bool Open(std::string& error);
  // Opens it on a thread of its own: finding a device can take a tenth of a second, which the
  // start of the game does not wait for. Until it is open Submit hands nothing over (voices that
  // started meanwhile join where the engine has them); its outcome is logged by the first Submit
  // after it.
  void OpenInBackground();
  void Close();  // waits for a background open first
  bool isOpen() const { return !opening_.load(std::memory_order_acquire) && device_ != 0; }
  // Hands this frame's voices to the mixer and follows the system's pause; asks the loader for
  // the deferred clips not loaded yet.
  void Submit(const engine::AudioSystem& system);
  int sampleRate() const { return rate_; }

 private:
  static void Callback(void* self, Uint8* stream, int len);
  void Release();  // closes the device and the subsystem it started

  SDL_AudioDeviceID device_ = 0;
  int rate_ = 48000;
  bool paused_ = false;
  bool subsystem_ = false;
  std::unique_ptr<VoiceMixer> mixer_;
  std::unique_ptr<ClipLoader> loader_;
  uint64_t deferredSeen_ = 0;  // AudioClip::deferredOpened() when last handed to the loader
  std::thread opener_;
  std::atomic<bool> opening_{false};  // the opener runs; it alone touches the fields above then
  std::string openError_;             // the opener's failure, to log on the game thread
};

}  // namespace render
