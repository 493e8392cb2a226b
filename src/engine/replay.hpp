// Replay of a recording (recorder.hpp): the recording's frame times, input, web replies and bot
// actions drive the run, and its state hashes are compared as the frames go. The first state that
// differs ends the replay with a divergence naming the frame and the part of the state.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/backend.hpp"
#include "engine/component.hpp"
#include "engine/record_format.hpp"
#include "engine/recorder.hpp"

namespace engine {

class Input;
class WebRequest;
class WebRequestPump;

class Replay {
 public:
  explicit Replay(rec::Recording recording);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // The replay that drives the running game; nullptr when none does.
  static Replay* Active();

  const rec::Recording& recording() const { return rec_; }
  // The game's hash of its progress record (as the recorder's).
  std::function<uint64_t()> saveHash;

  // The frame time of frame (counted from 1).
  double DeltaOf(uint64_t frame);
  // The device events of this frame: input, focus (through runtime) and the screen size.
  void ApplyPoll(Runtime& runtime, Input& input, Vec2& size);
  // The bot's actions of this frame: input, clicks and random draws, in their order.
  void ApplyInjected(Input& input);
  // Web: a request sent (checked against the recording; false when it diverges) and the replies
  // delivered on this frame.
  bool OnWebSend(WebRequest& request, WebRequestPump& pump);
  void DeliverWeb(WebRequestPump& pump);
  // End of the frame: the outcomes the bot counted and the state hash.
  void EndFrame(Runtime& runtime);

  bool diverged() const { return !divergence_.empty(); }
  const std::string& divergence() const { return divergence_; }  // "frame N ...: what differs"
  bool finished(uint64_t frame) const { return frame >= rec_.frameCount(); }
  int wins() const { return wins_; }
  int losses() const { return losses_; }
  uint64_t hashesChecked() const { return checked_; }

 private:
  // The events of frame, or an empty range.
  const rec::Recording::FrameEvents* EventsOf(uint64_t frame);
  void Diverge(uint64_t frame, const std::string& what);
  static void Apply(WebRequest& r, const rec::RecEvent& e);

  rec::Recording rec_;
  size_t frameCursor_ = 0, deltaCursor_ = 0, hashCursor_ = 0;
  std::unordered_map<uint64_t, uint32_t> sends_;       // seq -> event index
  std::unordered_map<uint64_t, uint32_t> atSend_;      // seq -> reply given as it was sent
  uint64_t nextSeq_ = 1;
  std::string divergence_;
  int wins_ = 0, losses_ = 0;
  uint64_t checked_ = 0;
};

// Applies the bot's recorded actions at the point of the frame where the bot acted: it stands in
// the bot's place (the same object, made at the same moment).
class ReplayDriver : public Component {
 public:
  // What the bot's look-ups do to the game before it acts (the game sets it).
  std::function<void()> lookUps;
  void Update() override;
};

// The recording's clock and devices around another backend (headless, or a window that shows the
// replay at the recorded pace). The inner backend's own input is read and dropped. It answers
// headless() as the recorded run's backend did, since the game asks (an ad waits for its close
// button in a window and closes by itself without one).
class ReplayBackend : public Backend {
 public:
  ReplayBackend(Replay& replay, std::unique_ptr<Backend> inner, bool paced, bool recordedHeadless);
  bool headless() const override { return recordedHeadless_; }
  bool Open(Runtime& runtime) override;
  void Close() override { inner_->Close(); }
  double NextFrameSeconds() override;
  void PollInput(Input& input) override;
  void Present(Runtime& runtime) override { inner_->Present(runtime); }
  Vec2 screenSize() const override { return size_.x > 0 ? size_ : inner_->screenSize(); }
  bool Screenshot(const std::string& path) override { return inner_->Screenshot(path); }
  bool quitRequested() const override { return inner_->quitRequested(); }
  void Rumble(float strength, float seconds) override { inner_->Rumble(strength, seconds); }
  Backend& inner() { return *inner_; }

 private:
  Replay& replay_;
  std::unique_ptr<Backend> inner_;
  bool paced_;
  bool recordedHeadless_;
  Runtime* runtime_ = nullptr;
  Vec2 size_{0, 0};
  double recordedTime_ = 0;
  std::chrono::steady_clock::time_point start_{};
  bool started_ = false;
};

}  // namespace engine
