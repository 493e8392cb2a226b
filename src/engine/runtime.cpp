// The frame loop, object destruction, routines and scene loading.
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

struct Runtime::RoutineEntry {
  Routine routine;
  Component* owner = nullptr;
  std::shared_ptr<LifeToken> ownerLife;
  RoutineId id = 0;
  bool running = false;
  bool stopped = false;
  bool finished() const { return stopped || routine.done(); }
};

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
  routines_.clear();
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

  // 1. Input: device events, then the pointer against the UI (button clicks).
  backend_->PollInput(*input_);
  ui_->ProcessPointer(*input_, backend_->screenSize());

  // 2. Clock. A frame time that is not a number would poison every clock after it.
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

  // 3. Web requests advance; finished ones are marked done for the routines below.
  web_->Poll();

  // 4. Fixed steps.
  RunFixedSteps();

  // 5. Start, for components that became live in an earlier frame: one added or enabled during
  // this frame (in a fixed step or a physics callback too) starts in the next one.
  RunStarts();

  // 6. Update. (A component created during the frame has not started, so it is not updated.)
  updates_.Pass([this](Component* c) {
    inCover_ = suspended_ && UnderCover(c);
    c->Update();
  });
  inCover_ = false;

  // 7. Routines and delayed calls whose wait is over.
  RunRoutines();

  // 8. LateUpdate.
  lateUpdates_.Pass([this](Component* c) {
    inCover_ = suspended_ && UnderCover(c);
    c->LateUpdate();
  });
  inCover_ = false;

  // 9. Sound and picture.
  audio_->Update(unscaledDelta_);
  backend_->Present(*this);

  // 10. Deferred destroys, then a pending scene load. This comes last so that everything
  // destroyed during the frame is still there for the code that ran before.
  EndOfFrame();
  input_->EndFrame();
}

template <typename Visit>
void Runtime::CallbackList::Pass(Visit visit) {
  // Checked at the visit, as callbacks before it may have changed anything.
  for (cursor = 0; cursor < items.size(); ++cursor) {
    Component* c = items[cursor];
    if (c->live_ && c->started_ && !c->destroying() && !c->object_->destroying() && !(c->kind_->plainCallbacks & plain))
      visit(c);
  }
  cursor = kIdle;
}

void Runtime::CallbackList::Insert(Component* c) {
  auto at = std::upper_bound(items.begin(), items.end(), c,
                             [](const Component* a, const Component* b) { return a->order_ < b->order_; });
  const size_t index = size_t(at - items.begin());
  items.insert(at, c);
  c->listed_ |= plain;
  // Before the one being visited: the pass has gone past its place, as it would have.
  if (cursor != kIdle && index <= cursor) ++cursor;
}

void Runtime::ListLive(Component* c) {
  const uint8_t plain = c->kind_->plainCallbacks;
  for (CallbackList* list : {&fixedUpdates_, &updates_, &lateUpdates_})
    if (!(plain & list->plain) && !(c->listed_ & list->plain)) list->Insert(c);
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
    fixedUpdates_.Pass([](Component* c) { c->FixedUpdate(); });
    physics_->Step(float(kFixedStep));
    inFixedStep_ = false;
  }
}

void Runtime::RunStarts() {
  if (toStart_.empty()) return;
  // In creation order, as a visit of every component would meet them. What becomes live while
  // these run joins the list for a later frame.
  std::vector<Component*> waiting = std::move(toStart_);
  toStart_.clear();
  std::sort(waiting.begin(), waiting.end(), [](const Component* a, const Component* b) { return a->order_ < b->order_; });
  size_t kept = 0;
  for (size_t i = 0; i < waiting.size(); ++i) {
    Component* c = waiting[i];
    // Started, dead, or no longer live (it is listed again when it becomes live again); a
    // pending destroy is final.
    if (c->started_ || !c->live_ || c->destroying() || c->object_->destroying()) {
      c->queuedToStart_ = false;
      continue;
    }
    if (c->liveFrame_ >= frame_) {  // became live in this frame: starts in the next one
      waiting[kept++] = c;
      continue;
    }
    c->started_ = true;
    c->queuedToStart_ = false;
    c->Start();
  }
  waiting.resize(kept);
  if (toStart_.empty()) {
    toStart_ = std::move(waiting);
  } else {
    toStart_.insert(toStart_.end(), waiting.begin(), waiting.end());
  }
}

void Runtime::EndOfFrame() {
  lifetime_->HonourRequests();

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

  lifetime_->FreeDead();
}

void Runtime::PruneDeadComponents() {
  if (!componentsDirty_ && !listsDirty_) return;
  for (CallbackList* list : {&fixedUpdates_, &updates_, &lateUpdates_}) {
    const uint8_t plain = list->plain;
    std::erase_if(list->items, [plain](Component* c) {
      if (c->alive() && c->live_ && !(c->kind_->plainCallbacks & plain)) return false;
      c->listed_ &= uint8_t(~plain);
      return true;
    });
  }
  listsDirty_ = false;
  if (!componentsDirty_) return;
  std::erase_if(components_, [](Component* c) { return !c->alive(); });
  std::erase_if(toStart_, [](Component* c) { return !c->alive(); });
  index_.Prune();
  componentsDirty_ = false;
}

void Runtime::SendApplicationPause(bool paused) {
  const size_t count = components_.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = components_[i];
    if (c->live_ && !c->destroying() && !c->object_->destroying()) c->OnApplicationPause(paused);
  }
}

// ---- lifecycle ----

void Runtime::RegisterComponent(Component* c) {
  static uint64_t order = 0;
  c->order_ = ++order;
  components_.push_back(c);
  ComponentKind& kind = index_.Add(c);
  c->kind_ = &kind;
}

void Runtime::RefreshComponent(Component* c) {
  if (c->destroying()) return;
  SceneObject& o = *c->object_;
  if (o.deferred_ || o.destroying()) return;
  if (o.activeInHierarchy_ && !c->awoken_) {
    c->awoken_ = true;
    c->Awake();
    // A component that destroys its object (or itself) in Awake gets nothing more.
    if (c->destroying() || o.destroying()) return;
  }
  const bool shouldLive = c->awoken_ && c->enabled_ && o.activeInHierarchy_;
  if (shouldLive && !c->live_) {
    c->live_ = true;
    c->liveFrame_ = frame_;
    if (!c->started_ && !c->queuedToStart_) {
      c->queuedToStart_ = true;
      toStart_.push_back(c);
    }
    ListLive(c);
    c->OnEnable();
  } else if (!shouldLive && c->live_) {
    c->live_ = false;
    listsDirty_ = true;  // it leaves the callback lists at the end of the frame
    c->OnDisable();
  }
}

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
    if (c->alive()) RefreshComponent(c);
}

// ---- routines ----

RoutineId Runtime::StartRoutine(Component* owner, Routine routine) {
  if (!routine.valid() || routine.done()) return 0;
  if (!owner || owner->destroying() || !owner->gameObject().activeInHierarchy()) {
    Log::Warning("Routine not started: '" + (owner ? owner->gameObject().name() : std::string("?")) +
                 "' is inactive or destroyed");
    return 0;
  }
  auto e = std::make_shared<RoutineEntry>();
  e->routine = std::move(routine);
  e->owner = owner;
  e->ownerLife = owner->token();
  e->id = nextRoutineId_++;
  routines_.push_back(e);
  const RoutineId id = e->id;
  ResumeEntry(*e);
  if (e->finished()) std::erase(routines_, e);
  return id;
}

void Runtime::ResumeEntry(RoutineEntry& e) {
  e.running = true;
  Routine::Handle leaf = e.routine.Leaf();
  leaf.resume();
  e.running = false;
  if (e.stopped || e.routine.done()) {
    e.stopped = true;
    Routine dead = std::move(e.routine);  // frame destroyed here, after the resume returned
  }
}

void Runtime::RunRoutines() {
  auto snapshot = routines_;
  for (auto& e : snapshot) {
    if (e->finished()) continue;
    Routine::Handle leaf = e->routine.Leaf();
    auto& p = leaf.promise();
    if (!p.ready || p.waitFrame >= frame_) continue;
    e->running = true;  // a stop from inside the predicate waits, as one during a resume does
    const bool over = p.ready();
    e->running = false;
    if (!over || e->finished()) continue;  // (the predicate may have stopped it)
    ResumeEntry(*e);
    // It waits again from now: later than every routine still waiting.
    auto it = std::find(routines_.begin(), routines_.end(), e);
    if (it != routines_.end()) {
      routines_.erase(it);
      if (!e->finished()) routines_.push_back(e);
    }
  }
  std::erase_if(routines_, [](auto& e) { return e->finished(); });
}

void Runtime::StopRoutine(RoutineId id) {
  for (auto it = routines_.begin(); it != routines_.end(); ++it) {
    auto e = *it;
    if (e->id != id) continue;
    e->stopped = true;
    if (e->running) return;  // destroyed once it suspends
    routines_.erase(it);
    Routine dead = std::move(e->routine);  // locals released here
    return;
  }
}

void Runtime::StopRoutinesOf(const Component* owner) {
  std::vector<RoutineId> ids;
  for (auto& e : routines_)
    if (e->owner == owner && !e->stopped) ids.push_back(e->id);
  for (RoutineId id : ids) StopRoutine(id);
}

size_t Runtime::routineCount() const {
  size_t n = 0;
  for (auto& e : routines_)
    if (!e->finished()) ++n;
  return n;
}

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
