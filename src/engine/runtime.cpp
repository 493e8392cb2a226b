// The frame loop, the clock, suspension and scene loading.
#include "engine/runtime.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "engine/audio.hpp"
#include "engine/headless_backend.hpp"
#include "engine/input.hpp"
#include "engine/key_value_store.hpp"
#include "engine/lifetime.hpp"
#include "engine/log.hpp"
#include "engine/physics.hpp"
#include "engine/random.hpp"
#include "engine/recorder.hpp"
#include "engine/replay.hpp"
#include "engine/scene_loader.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "engine/web_request.hpp"

namespace engine {
namespace {
Runtime* g_current = nullptr;

// A time scale the clock can use: not a number is 1, negatives are 0, and nothing is above the cap.
float SaneTimeScale(float scale) {
  if (std::isnan(scale)) return 1.0f;
  return std::clamp(scale, 0.0f, Runtime::kMaxTimeScale);
}
}  // namespace

// ---- construction ----

Runtime::Runtime(RuntimeDesc desc)
    : assetsDir_(std::move(desc.assetsDir)), dataDir_(std::move(desc.dataDir)) {
  previous_ = g_current;
  g_current = this;
  lifetime_ = std::make_unique<Lifetime>(*this);
  backend_ = desc.backend ? std::move(desc.backend) : std::make_unique<HeadlessBackend>(desc.fixedDt);
  input_ = std::make_unique<Input>();
  physics_ = std::make_unique<PhysicsWorld>();
  web_ = std::make_unique<WebRequestPump>();
  ioOnGameClock_ = desc.ioOnGameClock;
  // Unscaled time: it runs on under a pause or a suspending cover, as a device's network does.
  if (ioOnGameClock_) web_->DeliverOnGameClock([this] { return unscaledTime_; }, desc.webLatencySeconds);
  audio_ = std::make_unique<AudioSystem>();
  ui_ = std::make_unique<UISystem>();
  if (dataDir_.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "passchain-XXXXXX").string();
    if (char* made = mkdtemp(tmpl.data())) {
      dataDir_ = made;
      ownsTempDataDir_ = true;
    }
  } else {
    std::error_code ec;
    std::filesystem::create_directories(dataDir_, ec);
    if (ec) Log::Error("Cannot create data folder " + dataDir_ + ": " + ec.message());
  }
  Random::Seed(desc.seed);
  auto persistent = std::make_unique<Scene>();
  persistent->name = "DontDestroyOnLoad";
  persistent->persistent = true;
  scenes_.push_back(std::move(persistent));
  auto first = std::make_unique<Scene>();
  first->name = "Untitled";
  scenes_.push_back(std::move(first));
}

Runtime::~Runtime() {
  g_current = this;
  // Everything gets its OnDisable/OnDestroy while the runtime is still whole.
  for (auto& scene : scenes_) lifetime_->UnloadScene(*scene);
  lifetime_->HonourRequests();
  scheduler_.DropRoutines();
  lifetime_->FreeDead();
  if (opened_) backend_->Close();
  kvs_.reset();
  ui_.reset();
  audio_.reset();
  web_.reset();
  physics_.reset();
  lifetime_.reset();
  if (ownsTempDataDir_) {
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }
  g_current = previous_;
}

Runtime& Runtime::Current() {
  if (!g_current) {
    Log::Error("No engine runtime exists; create an engine::Runtime first");
    std::abort();
  }
  return *g_current;
}
bool Runtime::HasCurrent() { return g_current != nullptr; }

KeyValueStore& Runtime::keyValueStore() {
  if (!kvs_) kvs_ = std::make_unique<KeyValueStore>((std::filesystem::path(dataDir_) / "prefs.json").string());
  return *kvs_;
}

void Runtime::SetDataDir(std::string dir) {
  dataDir_ = std::move(dir);
  ownsTempDataDir_ = false;
  kvs_.reset();
}

std::vector<Scene*> Runtime::scenes() const {
  std::vector<Scene*> out;
  // Loaded scenes first, then the persistent one, as a search order.
  for (size_t i = 1; i < scenes_.size(); ++i) out.push_back(scenes_[i].get());
  out.push_back(scenes_.front().get());
  return out;
}

bool Runtime::quitRequested() const { return quitRequested_ || backend_->quitRequested(); }

// ---- the frame ----

void Runtime::StepFrame() { Step(backend_->NextFrameSeconds()); }

void Runtime::Run(double seconds) {
  const double end = unscaledTime_ + seconds;
  while (unscaledTime_ + 1e-9 < end && !quitRequested()) StepFrame();
}

void Runtime::RunUntilQuit() {
  while (!quitRequested()) StepFrame();
}

void Runtime::Step(double realSeconds) {
  g_current = this;
  if (!opened_) {
    opened_ = true;
    if (!backend_->Open(*this)) Log::Error("The backend failed to open");
  }
  ++frame_;
  // A recorder notes the frame's time and the outside input as it comes in.
  Recorder* recorder = Recorder::Active();
  if (recorder) realSeconds = recorder->BeginFrame(frame_, realSeconds);

  // Input: device events, then the pointer against the UI (button clicks).
  if (recorder) recorder->BeginPoll();
  backend_->PollInput(*input_);
  if (recorder) recorder->EndPoll(backend_->screenSize());
  ui_->ProcessPointer(*input_, backend_->screenSize());

  // The clock. A frame time that is not a number would poison every clock after it.
  unscaledDelta_ = std::isnan(realSeconds) ? 0.0 : std::clamp(realSeconds, 0.0, kMaxFrameSeconds);
  timeScale = SaneTimeScale(timeScale);
  scaledDelta_ = unscaledDelta_ * timeScale;
  unscaledTime_ += unscaledDelta_;
  // Under a full-screen cover the game's clocks stand still (the cover's own ones run on).
  suspended_ = CoversLive();
  if (!suspended_) {
    scaledTime_ += scaledDelta_;
    waitRealTime_ += unscaledDelta_;
  }

  // Web requests advance; finished ones are marked done for the routines below.
  web_->Poll();

  // Fixed steps: FixedUpdate, then the physics.
  RunFixedSteps();

  // Start, for components that became live in an earlier frame: one added or enabled during
  // this frame (in a fixed step or a physics callback too) starts in the next one.
  scheduler_.RunStarts();

  // Update. (A component created during the frame has not started, so it is not updated.) What
  // the recorder's injector (the bot) writes into the input in its update is outside input.
  const Component* injector = recorder ? recorder->injector() : nullptr;
  scheduler_.Updates([this, recorder, injector](Component* c) {
    inCover_ = suspended_ && UnderCover(c);
    if (c == injector) {
      recorder->BeginInjected();
      c->Update();
      recorder->EndInjected();
    } else {
      c->Update();
    }
  });
  inCover_ = false;

  // Routines and delayed calls whose wait is over.
  scheduler_.RunRoutines();

  // LateUpdate.
  scheduler_.LateUpdates([this](Component* c) {
    inCover_ = suspended_ && UnderCover(c);
    c->LateUpdate();
  });
  inCover_ = false;

  // Sound and picture.
  audio_->Update(unscaledDelta_);
  backend_->Present(*this);

  // End of frame: the deferred destroys, then a pending scene load and the background loads,
  // then the freeing of what was torn down. This comes last so that everything destroyed during
  // the frame is still there for the code that ran before.
  lifetime_->HonourRequests();
  RunSceneLoads();
  lifetime_->FreeDead();
  input_->EndFrame();

  // The frame is over: its state is what a recording hashes and a replay checks.
  if (recorder) recorder->EndFrame(*this);
  if (Replay* replay = Replay::Active()) replay->EndFrame(*this);
}

void Runtime::RunFixedSteps() {
  if (suspended_) return;  // the physics waits with the rest of the game
  fixedAccumulator_ += scaledDelta_;
  if (fixedAccumulator_ > kFixedStep * kMaxFixedStepsPerFrame) {
    // Time past the steps one frame may take is dropped from the frame's clock as well as from
    // the fixed one, so the two keep agreeing: the whole game slows down, not just the physics.
    const double kept = std::fmod(fixedAccumulator_, kFixedStep) + kFixedStep * kMaxFixedStepsPerFrame;
    const double dropped = fixedAccumulator_ - kept;
    fixedAccumulator_ = kept;
    scaledDelta_ -= dropped;
    scaledTime_ -= dropped;
  }
  while (fixedAccumulator_ + 1e-9 >= kFixedStep) {
    fixedAccumulator_ -= kFixedStep;
    fixedTime_ += kFixedStep;
    inFixedStep_ = true;
    scheduler_.FixedUpdates([](Component* c) { c->FixedUpdate(); });
    physics_->Step(float(kFixedStep));
    inFixedStep_ = false;
  }
}

void Runtime::RunSceneLoads() {
  if (!pendingLoad_.empty()) {
    const std::string name = std::move(pendingLoad_);
    pendingLoad_.clear();
    const auto ops = std::move(pendingLoadOps_);
    pendingLoadOps_.clear();
    DoSceneLoad(name);
    for (const auto& op : ops) {
      op->progress_ = 1.0f;
      op->done_ = true;
      op->completed.Invoke();
    }
    // What the unloaded scene's callbacks asked to destroy elsewhere goes in this frame too.
    lifetime_->HonourRequests();
    if (opened_) backend_->SceneLoaded(*this);
  }

  // Background loads: progress rises over a few frames, then waits for activation.
  auto loads = asyncLoads_;
  for (auto& op : loads) {
    if (op->done_ || op->queued_) continue;
    op->progress_ = std::min(0.9f, op->progress_ + 0.15f);
    if (op->progress_ >= 0.9f && op->allow_) {
      op->queued_ = true;
      SetPendingLoad(op->scene_, op);
    }
  }
  std::erase_if(asyncLoads_, [](auto& op) { return op->done_; });
}

void Runtime::SendApplicationPause(bool paused) {
  if (Recorder* recorder = Recorder::Active()) recorder->NoteFocus(paused);  // a window's focus
  const std::vector<Component*>& components = scheduler_.components();
  const size_t count = components.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = components[i];
    if (c->live_ && !c->destroying() && !c->object_->destroying()) c->OnApplicationPause(paused);
  }
}

// ---- lifecycle ----

void Runtime::CountObjectName(const std::string& name, int delta) {
  if (delta > 0) {
    objectNames_[name] += uint32_t(delta);
    return;
  }
  auto it = objectNames_.find(name);
  if (it == objectNames_.end()) return;
  if (it->second <= uint32_t(-delta))
    objectNames_.erase(it);
  else
    it->second -= uint32_t(-delta);
}

void Runtime::BeginBatch() { ++batchDepth_; }

void Runtime::EndBatch() {
  if (batchDepth_ == 0 || --batchDepth_ > 0) return;
  auto objects = std::move(batchObjects_);
  auto comps = std::move(batchComponents_);
  batchObjects_.clear();
  batchComponents_.clear();
  for (SceneObject* o : objects) o->deferred_ = false;
  for (Component* c : comps)
    if (c->alive()) scheduler_.Refresh(c);
}

// ---- routines ----

uint64_t CurrentFrameForWaits() { return Runtime::Current().frame(); }
// Waits measure the frame clock, so one begun in a fixed step is not shortened by the fixed
// clock's lag behind the frame.
double ScaledTimeForWaits() { return Runtime::Current().frameTime(); }
double UnscaledTimeForWaits() { return Runtime::Current().waitRealTime(); }

// ---- suspension ----

void Runtime::SuspendUnder(SceneObject& cover) {
  for (const auto& c : covers_)
    if (c.get() == &cover) return;
  covers_.emplace_back(&cover);
}

bool Runtime::CoversLive() {
  std::erase_if(covers_, [](const Ref<SceneObject>& c) { return !c; });
  return !covers_.empty();
}

bool Runtime::UnderCover(const Component* c) const {
  for (const SceneObject* o = c->object_; o; o = o->parent())
    for (const auto& cover : covers_)
      if (cover.get() == o) return true;
  return false;
}

// ---- scenes ----

namespace {
std::string Lower(std::string s) {
  for (auto& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}
struct SceneEntry {
  std::string name;
  SceneLoader::Builder builder;
};
std::map<std::string, SceneEntry>& Registry() {
  static std::map<std::string, SceneEntry> r;
  return r;
}
}  // namespace

void SceneLoader::Register(const std::string& name, Builder builder) {
  Registry()[Lower(name)] = SceneEntry{name, std::move(builder)};
}
bool SceneLoader::Exists(const std::string& name) { return Registry().count(Lower(name)) > 0; }
std::string SceneLoader::CanonicalName(const std::string& name) {
  auto it = Registry().find(Lower(name));
  return it == Registry().end() ? std::string() : it->second.name;
}
const SceneLoader::Builder* SceneLoader::FindBuilder(const std::string& name) {
  auto it = Registry().find(Lower(name));
  return it == Registry().end() ? nullptr : &it->second.builder;
}

void SceneLoader::Load(const std::string& name) {
  if (!Exists(name)) {
    Log::Error("Scene '" + name + "' is not registered");
    return;
  }
  Runtime::Current().SetPendingLoad(name, nullptr);
}

std::shared_ptr<SceneLoadOperation> SceneLoader::LoadAsync(const std::string& name) {
  auto op = std::make_shared<SceneLoadOperation>(name);
  if (!Exists(name)) {
    Log::Error("Scene '" + name + "' is not registered");
    op->done_ = true;
    return op;
  }
  Runtime::Current().TrackAsyncLoad(op);
  return op;
}

std::string SceneLoader::ActiveSceneName() { return Runtime::Current().activeScene().name; }

void Runtime::SetPendingLoad(std::string name, std::shared_ptr<SceneLoadOperation> op) {
  if (!pendingLoad_.empty() && !pendingLoadOps_.empty())
    Log::Warning("Scene load of '" + pendingLoad_ + "' replaced by a load of '" + name + "'");
  pendingLoad_ = std::move(name);
  if (op) pendingLoadOps_.push_back(std::move(op));
}

void Runtime::TrackAsyncLoad(std::shared_ptr<SceneLoadOperation> op) { asyncLoads_.push_back(std::move(op)); }

void Runtime::DoSceneLoad(const std::string& name) {
  const SceneLoader::Builder* builder = SceneLoader::FindBuilder(name);
  if (!builder) {
    Log::Error("Scene '" + name + "' is not registered");
    return;
  }
  const SceneLoader::Builder build = *builder;  // the registry may change while building
  // Unload every loaded scene; the persistent one stays.
  while (scenes_.size() > 1) {
    lifetime_->UnloadScene(*scenes_.back());
    scenes_.pop_back();
  }
  auto scene = std::make_unique<Scene>();
  scene->name = SceneLoader::CanonicalName(name);
  scenes_.push_back(std::move(scene));
  BeginBatch();
  build();
  EndBatch();
}

// ---- Time ----

float Time::scale() { return Runtime::Current().timeScale; }
void Time::SetScale(float s) {
  if (std::isnan(s)) {
    Log::Warning("Time scale not changed: it must be a number");
    return;
  }
  Runtime::Current().timeScale = SaneTimeScale(s);
}
float Time::delta() { return Runtime::Current().deltaTime(); }
float Time::unscaledDelta() { return Runtime::Current().unscaledDeltaTime(); }
float Time::fixedDelta() { return float(Runtime::kFixedStep); }
double Time::time() { return Runtime::Current().time(); }
double Time::unscaledTime() { return Runtime::Current().unscaledTime(); }
uint64_t Time::frame() { return Runtime::Current().frame(); }
void Time::SuspendUnder(SceneObject& cover) { Runtime::Current().SuspendUnder(cover); }
bool Time::suspended() { return Runtime::Current().suspended(); }

}  // namespace engine
