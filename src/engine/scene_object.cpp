// Scene objects, transforms and component activation.
#include "engine/scene_object.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/lifetime.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"

namespace engine {

// ---- Transform ----

Transform* Transform::parent() const {
  return owner_.parent_ ? &owner_.parent_->transform_ : nullptr;
}

namespace {
// Raised before it is handed out, so the first stamp is 1 and 0 stays free to mean that no pose
// was ever worked out.
uint64_t g_worldStamp = 0;  // every worked-out state gets the next one

// Bits of WorldCache::have. A value is worked out on its first read after Renew, so a caller that
// reads only rotations never pays for a matrix.
enum : uint8_t { kMatrix = 1, kInverse = 2, kPosition = 4, kRotation = 8, kScale = 16 };
}  // namespace

// This transform is marked before its children, and Moved() ends the descent at a child already
// marked. That relies on the rule that nothing below a forgotten transform still holds a pose.
void Transform::Forget() {
  world_.forgotten = true;
  for (auto& child : owner_.children_) child->transform_.Moved();
}

// Validating the parent recurses up to the root. If the parent stayed forgotten while this one
// became valid, a later move higher up would stop at the parent and this transform would go on
// returning its old pose.
uint64_t Transform::Renew() const {
  // The parents first: a transform that holds its pose has parents that hold theirs.
  if (const Transform* p = parent()) p->Validate();
  WorldCache& w = world_;
  w.forgotten = false;
  w.stamp = ++g_worldStamp;
  // The old values stay in the cache but count for nothing until their bits are set again.
  w.have = 0;
  return w.stamp;
}

// Needs Validate() first. That has validated the ancestors too, so the parent's cached matrix can
// be used here without another check.
const Mat4& Transform::CachedMatrix() const {
  WorldCache& w = world_;
  if (!(w.have & kMatrix)) {
    Mat4 m = TrsMatrix(localPosition_, localRotation_, localScale_);
    if (auto* p = parent()) m = p->CachedMatrix() * m;
    w.matrix = m;
    w.have |= kMatrix;
  }
  return w.matrix;
}

// The parent's rotation goes on the left, so the local turn applies first. It is built from the
// rotations alone, not taken out of the matrix, where scale would be mixed in.
const Quat& Transform::CachedRotation() const {
  WorldCache& w = world_;
  if (!(w.have & kRotation)) {
    auto* p = parent();
    w.rotation = p ? p->CachedRotation() * localRotation_ : localRotation_;
    w.have |= kRotation;
  }
  return w.rotation;
}

// Multiplies axis by axis: a parent scale of (2, 1, 1) and a local one of (3, 1, 1) give (6, 1,
// 1). A turn between the two is not taken into account, hence "lossy".
const Vec3& Transform::CachedScale() const {
  WorldCache& w = world_;
  if (!(w.have & kScale)) {
    auto* p = parent();
    w.scale = p ? p->CachedScale() * localScale_ : localScale_;
    w.have |= kScale;
  }
  return w.scale;
}

Mat4 Transform::localToWorld() const {
  Validate();
  return CachedMatrix();
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
  Validate();
  return Vec3(CachedMatrix() * Vec4(local, 1));
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
  Validate();
  WorldCache& w = world_;
  // The inverse is kept with the pose, so converting many points against an unmoved transform
  // inverts the matrix once.
  if (!(w.have & kInverse)) {
    w.inverse = glm::inverse(CachedMatrix());
    w.have |= kInverse;
  }
  return Vec3(w.inverse * Vec4(world, 1));
}

Vec3 Transform::position() const {
  auto* p = parent();
  // For a root, local and world are the same, so the cache is neither read nor renewed.
  if (!p) return localPosition_;
  Validate();
  WorldCache& w = world_;
  if (!(w.have & kPosition)) {
    // Only the parent's matrix is needed to place this origin, so this transform's own matrix is
    // not built for a position read.
    w.position = Vec3(p->CachedMatrix() * Vec4(localPosition_, 1));
    w.have |= kPosition;
  }
  return w.position;
}

// The world point is brought into the parent's space, scale included: under an unrotated parent at
// (10, 0, 0) with scale 2, the world point (14, 0, 0) becomes the local position (2, 0, 0).
void Transform::SetPosition(const Vec3& world) {
  if (auto* p = parent())
    SetLocalPosition(p->InverseTransformPoint(world));
  else
    SetLocalPosition(world);
}

Quat Transform::rotation() const {
  if (!parent()) return localRotation_;
  Validate();
  return CachedRotation();
}

void Transform::SetRotation(const Quat& world) {
  // World rotation is parent * local, so local is inverse(parent) * world. Normalizing keeps
  // rounding errors from building up over repeated turns.
  if (auto* p = parent())
    SetLocalRotation(glm::normalize(glm::inverse(p->rotation()) * world));
  else
    SetLocalRotation(glm::normalize(world));
}

Vec3 Transform::lossyScale() const {
  if (!parent()) return localScale_;
  Validate();
  return CachedScale();
}

void Transform::Rotate(const Vec3& axis, float degrees, Space space) {
  // An axis this short has no usable direction, and normalizing it would divide by almost zero, so
  // the rotation is left as it is.
  if (glm::length(axis) < 1e-9f) return;
  const Quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
  if (space == Space::Self)
    SetLocalRotation(glm::normalize(localRotation_ * q));
  else
    SetRotation(q * rotation());
}

void Transform::Translate(const Vec3& delta, Space space) {
  // For Space::Self the delta is turned but not scaled, so the object moves by the delta's length
  // in world units even under a scaled parent.
  SetPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

void Transform::LookAt(const Vec3& worldPoint, const Vec3& up) {
  const Vec3 d = worldPoint - position();
  // A target at the object's own position gives no direction to face, so the rotation stays.
  if (glm::length(d) < 1e-6f) return;
  SetRotation(LookRotation(d, up));
}

size_t Transform::childCount() const { return owner_.children_.size(); }
// at() throws std::out_of_range for a bad index, unlike SceneObject::child(), which does not
// check.
Transform& Transform::GetChild(size_t i) const { return owner_.children_.at(i)->transform_; }
Transform* Transform::Find(const std::string& childName) const {
  auto* c = owner_.FindChild(childName);
  return c ? &c->transform_ : nullptr;
}

// ---- SceneObject ----

SceneObject::SceneObject(std::string name) : Object(std::move(name)), transform_(*this) {}
SceneObject::~SceneObject() {
  // Balances the count made in Create, under the current name because Renamed moves the count
  // along.
  if (runtime_) runtime_->CountObjectName(name(), -1);
}

namespace {
uint64_t g_structureStamp = 0;
}

void SceneObject::NoteStructureChange() {
  const uint64_t stamp = ++g_structureStamp;
  // The change shows in the stamp of this object and its ancestors only. With A/B/C, a change
  // noted on B restamps A and B, while a search remembered for C still holds.
  for (SceneObject* o = this; o; o = o->parent_) o->structureStamp_ = stamp;
}

void SceneObject::Renamed(const std::string& oldName) {
  if (runtime_) {
    // name() already gives the new name here, so the old one has to be passed in for its count to
    // drop.
    runtime_->CountObjectName(oldName, -1);
    runtime_->CountObjectName(name(), +1);
  }
  NoteStructureChange();
}

SceneObject* SceneObject::Create(std::string name, SceneObject* parent) {
  Runtime& rt = Runtime::Current();
  std::unique_ptr<SceneObject> owned(new SceneObject(std::move(name)));
  SceneObject* raw = owned.get();
  raw->runtime_ = &rt;
  rt.CountObjectName(raw->name(), +1);
  // Fixed at creation. While it is set, Attach queues new components for the batch's end and
  // SetEnabled only records the flag, so no callback runs on a half-built object.
  raw->deferred_ = rt.inBatch();
  if (parent) {
    raw->parent_ = parent;
    raw->scene_ = parent->scene_;
    raw->activeInHierarchy_ = parent->activeInHierarchy_;
    parent->children_.push_back(std::move(owned));
  } else {
    raw->scene_ = &rt.activeScene();
    raw->activeInHierarchy_ = true;
    rt.activeScene().roots.push_back(std::move(owned));
  }
  // Under a parent that is going (created from its teardown, say) it is going too.
  if (parent && parent->destroying()) rt.lifetime().NoteBornGoing(*raw);
  // Must follow the linking above, because the new stamp travels up through parent_.
  raw->NoteStructureChange();
  if (raw->deferred_) rt.NoteBatchObject(raw);
  return raw;
}

void SceneObject::Attach(std::unique_ptr<Component> c, uint8_t plain) {
  Runtime& rt = Runtime::Current();
  Component* raw = c.get();
  // The owner is set and the component stored before the scheduler hears of it, since Refresh may
  // run callbacks that use the object.
  raw->object_ = this;
  components_.push_back(std::move(c));
  rt.scheduler().Register(raw);
  raw->kind_->plainCallbacks = plain;  // the same for every component of its exact type
  // A dead object gets no activation: the component is handed to Lifetime and never reaches
  // Refresh here.
  if (lifeStage() == LifeStage::Dead) {
    rt.lifetime().NoteAddedToDead(*raw);
    return;
  }
  if (deferred_)
    rt.NoteBatchComponent(raw);
  else
    rt.scheduler().Refresh(raw);
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active || destroying()) return;
  activeSelf_ = active;
  // Under an inactive parent only activeSelf_ changes. RefreshActive then finds the hierarchy
  // state unchanged and runs no callbacks, and the new flag takes effect once the parent is
  // switched on.
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

namespace {
uint64_t g_activityChanges = 0;
}

uint64_t SceneObject::activityChanges() { return g_activityChanges; }

bool SubtreeSearch::Stale(const SceneObject& root) {
  const uint64_t additions = AllComponentsByType().additions();
  // The address alone would not do: a new object could reuse it, but its structure stamp would
  // differ. The additions are compared separately because Attach does not change the structure
  // stamp.
  if (root_ == &root && structure_ == root.structureStamp() && activity_ == g_activityChanges &&
      additions_ == additions)
    return false;
  root_ = &root;
  structure_ = root.structureStamp();
  activity_ = g_activityChanges;
  additions_ = additions;
  return true;
}

void SceneObject::RefreshActive(bool parentActive) {
  const bool now = activeSelf_ && parentActive && !destroying();
  // An unchanged state ends the walk here, since the objects below depend on this one only through
  // that state.
  if (now == activeInHierarchy_) return;
  // Set before any callback runs, so callbacks see the new state and a nested SetActive compares
  // against it.
  activeInHierarchy_ = now;
  ++g_activityChanges;
  Runtime& rt = Runtime::Current();
  // Snapshot: callbacks may add or destroy components and children.
  std::vector<Component*> comps;
  comps.reserve(components_.size());
  for (auto& c : components_) comps.push_back(c.get());
  if (!now) {
    // Routines stop once the component's OnDisable has run and left the object switched off: a
    // callback that switches it back on undoes the switch-off for what it has not reached.
    for (Component* c : comps) {
      if (activeInHierarchy_) break;  // a callback activated us again
      if (!c->alive()) continue;
      rt.scheduler().Refresh(c);
      if (!activeInHierarchy_ && c->alive()) rt.scheduler().StopRoutinesOf(c);
    }
  } else {
    for (Component* c : comps) {
      if (!activeInHierarchy_) break;  // a callback deactivated us again
      if (c->alive()) rt.scheduler().Refresh(c);
    }
  }
  std::vector<SceneObject*> kids;
  for (auto& ch : children_) kids.push_back(ch.get());
  for (SceneObject* ch : kids)
    if (ch->alive() && ch->parent_ == this) ch->RefreshActive(activeInHierarchy_);
}

void SceneObject::SetParent(SceneObject* newParent, bool keepWorldPose) {
  if (newParent == parent_ || destroying()) return;
  // The walk starts at newParent itself, so making an object its own parent is refused too. A
  // cycle would make the upward walks endless.
  for (SceneObject* p = newParent; p; p = p->parent_) {
    if (p == this) {
      Log::Error("SetParent: cannot move '" + name() + "' under its own descendant");
      return;
    }
  }
  // The world pose is read while the old parent still applies; after the relinking these calls
  // would give the pose under the new one.
  const Vec3 wp = transform_.position();
  const Quat wr = transform_.rotation();
  const Vec3 ws = transform_.lossyScale();

  auto& from = parent_ ? parent_->children_ : scene_->roots;
  auto it = std::find_if(from.begin(), from.end(), [this](auto& u) { return u.get() == this; });
  if (it == from.end()) return;  // its scene is being unloaded
  // Runs while parent_ still points to the old parent; the second call below reaches the new
  // ancestors.
  NoteStructureChange();  // the old parents lose it
  std::unique_ptr<SceneObject> owned = std::move(*it);
  from.erase(it);

  Scene* newScene = newParent ? newParent->scene_ : scene_;
  parent_ = newParent;
  transform_.Moved();     // its pose now hangs from the new parent
  NoteStructureChange();  // the new ones gain it
  if (newParent)
    newParent->children_.push_back(std::move(owned));
  else
    newScene->roots.push_back(std::move(owned));
  // The new parent may belong to another scene, and the whole subtree goes with it. With no new
  // parent the scene stays the same.
  WalkSubtree([newScene](SceneObject& o) { o.scene_ = newScene; });

  if (keepWorldPose) {
    transform_.SetPosition(wp);
    transform_.SetRotation(wr);
    // Undoes the axis-by-axis product of lossyScale: a world scale of 6 under a parent scale of 2
    // becomes a local 3. On an axis where the parent's scale is 0 the world value is taken as it
    // is, avoiding a division by zero.
    const Vec3 ps = newParent ? newParent->transform_.lossyScale() : Vec3(1);
    transform_.SetLocalScale(Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                                  ps.z != 0 ? ws.z / ps.z : ws.z));
  }
  // Comes last because it may run callbacks, which then find the links, scene and pose already
  // settled.
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

// Iterates over the child lists directly, so fn must not add, remove or reorder children.
void SceneObject::WalkSubtree(const std::function<void(SceneObject&)>& fn) {
  fn(*this);
  for (auto& ch : children_) ch->WalkSubtree(fn);
}

SceneObject* SceneObject::FindChild(const std::string& childName) const {
  for (auto& ch : children_)
    if (!ch->destroying() && ch->name() == childName) return ch.get();
  return nullptr;
}

SceneObject* SceneObject::FindPath(const std::string& path) const {
  const SceneObject* cur = this;
  size_t start = 0;
  // For "Panel/Title" the first pass takes "Panel" and moves start to 6, and the second finds no
  // slash, takes "Title" and stops. A missing part makes cur null and ends the search.
  while (cur && start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    cur = cur->FindChild(part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<SceneObject*>(cur);
}

size_t SceneObject::siblingIndex() const {
  auto& sibs = parent_ ? parent_->children_ : scene_->roots;
  for (size_t i = 0; i < sibs.size(); ++i)
    if (sibs[i].get() == this) return i;
  return 0;
}

void SceneObject::SetSiblingIndex(size_t index) {
  auto& sibs = parent_ ? parent_->children_ : scene_->roots;
  const size_t cur = siblingIndex();
  // An index past the end means the last place.
  index = std::min(index, sibs.size() - 1);
  if (cur == index) return;
  NoteStructureChange();
  std::unique_ptr<SceneObject> owned = std::move(sibs[cur]);
  // Removing first makes index the final position: moving A to 2 in A, B, C, D leaves B, C, D and
  // then gives B, C, A, D.
  sibs.erase(sibs.begin() + long(cur));
  sibs.insert(sibs.begin() + long(index), std::move(owned));
}

Scene* SceneObject::scene() const { return scene_; }

static SceneObject* FindIn(SceneObject& o, const std::function<bool(SceneObject&)>& match) {
  // An inactive or going object hides its whole subtree, so nothing below it is tested.
  if (!o.activeInHierarchy() || o.destroying()) return nullptr;
  if (match(o)) return &o;
  for (size_t i = 0; i < o.childCount(); ++i)
    if (auto* f = FindIn(*o.child(i), match)) return f;
  return nullptr;
}

static void FindAllIn(SceneObject& o, const std::function<bool(SceneObject&)>& match,
                      std::vector<SceneObject*>& out) {
  if (!o.activeInHierarchy() || o.destroying()) return;
  if (match(o)) out.push_back(&o);
  for (size_t i = 0; i < o.childCount(); ++i) FindAllIn(*o.child(i), match, out);
}

SceneObject* SceneObject::Find(const std::string& objName) {
  // The count includes inactive objects, so it can only rule a name out; a name that is present
  // still needs the walk.
  if (!Runtime::Current().MayHaveObjectNamed(objName)) return nullptr;
  for (Scene* s : Runtime::Current().scenes())
    for (auto& r : s->roots)
      if (auto* f = FindIn(*r, [&](SceneObject& o) { return o.name() == objName; })) return f;
  return nullptr;
}

SceneObject* SceneObject::FindWithTag(const std::string& t) {
  for (Scene* s : Runtime::Current().scenes())
    for (auto& r : s->roots)
      if (auto* f = FindIn(*r, [&](SceneObject& o) { return o.tag() == t; })) return f;
  return nullptr;
}

std::vector<SceneObject*> SceneObject::FindAllWithTag(const std::string& t) {
  std::vector<SceneObject*> out;
  for (Scene* s : Runtime::Current().scenes())
    for (auto& r : s->roots) FindAllIn(*r, [&](SceneObject& o) { return o.tag() == t; }, out);
  return out;
}

void SceneObject::KeepAcrossScenes() {
  if (parent_) {
    Log::Warning("KeepAcrossScenes only works on root objects: '" + name() + "' has a parent");
    return;
  }
  Scene& persistent = Runtime::Current().persistentScene();
  if (scene_ == &persistent) return;
  auto& from = scene_->roots;
  auto it = std::find_if(from.begin(), from.end(), [this](auto& u) { return u.get() == this; });
  if (it == from.end()) return;  // its scene is being unloaded
  std::unique_ptr<SceneObject> owned = std::move(*it);
  from.erase(it);
  persistent.roots.push_back(std::move(owned));
  // The descendants keep their own scene pointers, so these must follow the root. Parent, pose and
  // activity do not change, so no callbacks or new stamps are needed.
  WalkSubtree([&persistent](SceneObject& o) { o.scene_ = &persistent; });
}

const std::vector<Component*>& AllComponents() { return Runtime::Current().scheduler().components(); }
ComponentIndex& AllComponentsByType() { return Runtime::Current().scheduler().index(); }

void Destroy(Object* obj) {
  if (obj) Runtime::Current().lifetime().RequestDestroy(obj);
}
void DestroyImmediate(Object* obj) {
  if (obj) Runtime::Current().lifetime().DestroyNow(obj);
}

// ---- Component ----

Component::Component() = default;
Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }

// The owner is checked as well, because a request to destroy the object makes its components count
// as gone.
bool Component::isLive() const { return live_ && !destroying() && object_ && !object_->destroying(); }

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // For an object still in a batch the flag is only stored, to be looked at when the batch ends.
  if (object_ && !object_->deferred_) Runtime::Current().scheduler().Refresh(this);
}

RoutineId Component::StartRoutine(Routine routine) {
  return Runtime::Current().scheduler().StartRoutine(this, std::move(routine));
}
void Component::StopRoutine(RoutineId id) { Runtime::Current().scheduler().StopRoutine(id); }
void Component::StopAllRoutines() { Runtime::Current().scheduler().StopRoutinesOf(this); }

// fn is taken by value so that the coroutine holds its own copy; a reference would dangle once
// Invoke has returned.
static Routine DelayedCall(std::function<void()> fn, float seconds) {
  co_await WaitSeconds(seconds);
  fn();
}

RoutineId Component::Invoke(std::function<void()> fn, float seconds) {
  if (!std::isfinite(seconds)) {
    Log::Error("Invoke on '" + (object_ ? object_->name() : std::string("?")) + "': a delay of " +
               std::to_string(seconds) + " is not a finite number of seconds; the call comes in the next frame");
    seconds = 0;
  }
  // The delayed call is an ordinary routine of this component: StopRoutine with the returned id
  // cancels it, and so do StopAllRoutines and switching the object off.
  return StartRoutine(DelayedCall(std::move(fn), seconds));
}

}  // namespace engine
