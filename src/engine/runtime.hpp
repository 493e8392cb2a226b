// The frame loop. Runtime owns the scenes, the clock, the backend and the services, and the
// scheduler (what runs when) and lifetime (what goes when) that Step calls into; one Runtime is
// current at a time and the class-wide engine calls (Time, Input, SceneObject::Find,
// Resources, ...) reach it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/backend.hpp"
#include "engine/component_index.hpp"
#include "engine/routine.hpp"
#include "engine/scene_object.hpp"
#include "engine/scheduler.hpp"

namespace engine {

class Input;
class PhysicsWorld;
class WebRequestPump;
class AudioSystem;
class UISystem;
class KeyValueStore;
class SceneLoadOperation;
class Lifetime;

struct RuntimeDesc {
  std::string assetsDir = "assets";  // holds resources/, levels/, ...
  std::string dataDir;               // persistent data folder; empty: a temporary folder
  uint64_t seed = 1;                 // random generator seed
  double fixedDt = 1.0 / 60.0;       // frame time of the default headless backend
  std::unique_ptr<Backend> backend;  // default: HeadlessBackend(fixedDt)
  // Repeatable runs (headless, not paced in real time): each web reply is delivered on the first
  // frame whose unscaled time is webLatencySeconds past its sending, the frame waiting in wall
  // time for a reply not yet there, and worker results waited on are taken on the frame that
  // first asks. Two runs with the same seed against the same server then end alike.
  bool ioOnGameClock = false;
  double webLatencySeconds = 0.1;
};

class Runtime {
 public:
  static constexpr double kFixedStep = 0.02;      // scaled seconds per physics step
  static constexpr double kMaxFrameSeconds = 1.0 / 3.0;
  static constexpr float kMaxTimeScale = 100.0f;  // larger time scales are taken as this
  // Fixed steps one frame may run; scaled time beyond them is dropped from the frame's clock and
  // the fixed one alike, so a huge time scale slows the whole game down instead of stalling the
  // frame, and the two clocks agree again as soon as the frames are short enough.
  static constexpr int kMaxFixedStepsPerFrame = 64;

  explicit Runtime(RuntimeDesc desc = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The runtime that class-wide engine calls reach; the most recently constructed one.
  static Runtime& Current();
  static bool HasCurrent();

  // One frame of realSeconds real time (capped at 1/3 s; a value that is not a number counts as 0).
  void Step(double realSeconds);
  // One frame timed by the backend.
  void StepFrame();
  // Frames timed by the backend until `seconds` of unscaled time have passed or quit is asked.
  void Run(double seconds);
  // Frames until quit is asked (the window closed, App::Quit).
  void RunUntilQuit();
  void RequestQuit() { quitRequested_ = true; }
  bool quitRequested() const;

  // Sends OnApplicationPause(paused) to every live component.
  void SendApplicationPause(bool paused);

  // Services.
  Backend& backend() { return *backend_; }
  Input& input() { return *input_; }
  PhysicsWorld& physics() { return *physics_; }
  WebRequestPump& web() { return *web_; }
  // Whether web replies and worker results arrive on frames the game clock fixes (RuntimeDesc).
  bool ioOnGameClock() const { return ioOnGameClock_; }
  AudioSystem& audio() { return *audio_; }
  UISystem& ui() { return *ui_; }
  KeyValueStore& keyValueStore();
  Lifetime& lifetime() { return *lifetime_; }  // destroy requests, teardown and freeing
  const std::string& assetsDir() const { return assetsDir_; }
  const std::string& dataDir() const { return dataDir_; }
  void SetDataDir(std::string dir);

  // Scenes: the persistent scene first, then the loaded ones; new roots go to the active one.
  Scene& persistentScene() { return *scenes_.front(); }
  Scene& activeScene() { return *scenes_.back(); }
  std::vector<Scene*> scenes() const;

  // Construction batches: objects created inside get Awake/OnEnable when the outermost batch
  // ends, in creation order (scene builds and template instantiation use this).
  void BeginBatch();
  void EndBatch();
  bool inBatch() const { return batchDepth_ > 0; }

  // Clock state (read through Time). A time scale that is not a number, negative or above
  // kMaxTimeScale is taken as 1, 0 or kMaxTimeScale when the frame begins.
  float timeScale = 1.0f;
  float deltaTime() const { return inFixedStep_ ? float(kFixedStep) : held() ? 0.0f : float(scaledDelta_); }
  float unscaledDeltaTime() const { return held() ? 0.0f : float(unscaledDelta_); }
  double time() const { return inFixedStep_ ? fixedTime_ : scaledTime_; }
  double unscaledTime() const { return unscaledTime_; }
  uint64_t frame() const { return frame_; }

  // Suspension under full-screen covers (see Time::SuspendUnder).
  void SuspendUnder(SceneObject& cover);
  bool suspended() const { return suspended_; }

  // Routines that have not finished (they are started through Component).
  size_t routineCount() const { return scheduler_.routineCount(); }

 private:
  // The engine's own classes keep their books here; game code goes through them.
  friend class SceneObject;
  friend class Component;
  friend class Lifetime;
  friend class SceneLoader;
  friend const std::vector<Component*>& AllComponents();
  friend ComponentIndex& AllComponentsByType();
  friend uint64_t CurrentFrameForWaits();
  friend double ScaledTimeForWaits();
  friend double UnscaledTimeForWaits();

  Scheduler& scheduler() { return scheduler_; }
  double frameTime() const { return scaledTime_; }  // scaled time of this frame, also inside fixed steps
  // The real time that routines' real-time waits measure: unscaled time less the suspensions.
  double waitRealTime() const { return waitRealTime_; }
  void NoteBatchComponent(Component* c) { batchComponents_.push_back(c); }
  void NoteBatchObject(SceneObject* o) { batchObjects_.push_back(o); }
  // How many scene objects of this runtime bear each name, so that a search by a name that no
  // object has ends at once.
  void CountObjectName(const std::string& name, int delta);
  bool MayHaveObjectNamed(const std::string& name) const { return objectNames_.count(name) > 0; }
  // Scene loading (reached through SceneLoader).
  void SetPendingLoad(std::string name, std::shared_ptr<SceneLoadOperation> op);
  void TrackAsyncLoad(std::shared_ptr<SceneLoadOperation> op);

  // The phases of Step that are the runtime's own.
  void RunFixedSteps();
  // Drops the covers that have died; true while one lives.
  bool CoversLive();
  bool UnderCover(const Component* c) const;
  // The running code is held by a suspension: it sees no time pass.
  bool held() const { return suspended_ && !inCover_; }
  // A pending scene load (its destroys honoured in the same frame), then the background loads.
  void RunSceneLoads();
  void DoSceneLoad(const std::string& name);

  std::string assetsDir_;
  std::string dataDir_;
  bool ownsTempDataDir_ = false;
  // Declared before everything that owns scene objects, so it outlives them.
  std::unordered_map<std::string, uint32_t> objectNames_;
  std::unique_ptr<Lifetime> lifetime_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<PhysicsWorld> physics_;
  std::unique_ptr<WebRequestPump> web_;
  std::unique_ptr<AudioSystem> audio_;
  std::unique_ptr<UISystem> ui_;
  std::unique_ptr<KeyValueStore> kvs_;

  std::vector<std::unique_ptr<Scene>> scenes_;
  Scheduler scheduler_{*this};

  int batchDepth_ = 0;
  std::vector<Component*> batchComponents_;
  std::vector<SceneObject*> batchObjects_;

  std::string pendingLoad_;
  // Every operation the pending load answers: a load that replaces another answers its
  // operations too, so each one ends.
  std::vector<std::shared_ptr<SceneLoadOperation>> pendingLoadOps_;
  std::vector<std::shared_ptr<SceneLoadOperation>> asyncLoads_;

  double scaledDelta_ = 0, unscaledDelta_ = 0;
  double scaledTime_ = 0, unscaledTime_ = 0, fixedTime_ = 0, fixedAccumulator_ = 0;
  bool inFixedStep_ = false;
  double waitRealTime_ = 0;
  std::vector<Ref<SceneObject>> covers_;
  bool suspended_ = false;  // a cover lived at this frame's start
  bool inCover_ = false;    // a callback of a cover's component is running
  uint64_t frame_ = 0;
  bool quitRequested_ = false;
  bool opened_ = false;
  bool ioOnGameClock_ = false;
  Runtime* previous_ = nullptr;
};

}  // namespace engine
