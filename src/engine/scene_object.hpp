// Scene objects: a named node with a tag, an active flag, a transform, ordered children and
// ordered components. Objects belong to a scene; roots kept across scenes live in the
// persistent scene.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/component_index.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"

namespace engine {

class SceneObject;
class Runtime;
struct Scene;

// Position, rotation and scale relative to the parent.
//
// The world pose is remembered, and forgotten for this transform and everything below it when a
// local pose changes or the object moves to another parent: a read of a pose nothing changed
// costs a flag test, and a read after a change works out again only what is forgotten, with the
// same arithmetic as from scratch. (A transform that forgot its pose has forgotten it below too,
// so forgetting stops at the first transform that has already.)
class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}

  const Vec3& localPosition() const { return localPosition_; }
  const Quat& localRotation() const { return localRotation_; }
  const Vec3& localScale() const { return localScale_; }
  // A write of the value already held (bit for bit) changes nothing.
  void SetLocalPosition(const Vec3& v) { WriteLocal(localPosition_, v); }
  void SetLocalRotation(const Quat& q) { WriteLocal(localRotation_, q); }
  void SetLocalScale(const Vec3& v) { WriteLocal(localScale_, v); }

  // Grows with every write that changed a local pose (for code that remembers one).
  uint64_t poseVersion() const { return poseVersion_; }

  SceneObject& gameObject() const { return owner_; }
  Transform* parent() const;

  Vec3 position() const;  // world
  void SetPosition(const Vec3& world);
  Quat rotation() const;  // world
  void SetRotation(const Quat& world);
  Vec3 eulerAngles() const { return EulerAngles(rotation()); }
  void SetEulerAngles(const Vec3& degrees) { SetRotation(Euler(degrees)); }
  Vec3 localEulerAngles() const { return EulerAngles(localRotation_); }
  void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(Euler(degrees)); }
  Vec3 lossyScale() const;

  Vec3 right() const { return rotation() * kRight; }
  Vec3 up() const { return rotation() * kUp; }
  Vec3 forward() const { return rotation() * kForward; }

  enum class Space { Self, World };
  // Inline: a turn in its own frame is most objects' every frame.
  void Rotate(const Vec3& eulerDegrees, Space space = Space::Self) {
    const Quat q = Euler(eulerDegrees);
    if (space == Space::Self)
      SetLocalRotation(glm::normalize(localRotation_ * q));
    else
      SetRotation(q * rotation());
  }
  void Rotate(const Vec3& axis, float degrees, Space space = Space::Self);
  void Translate(const Vec3& delta, Space space = Space::Self);
  void LookAt(const Vec3& worldPoint, const Vec3& up = kUp);

  Mat4 localToWorld() const;
  // Names the world pose as it is now: equal stamps mean the same pose (nothing in this
  // transform or above it changed in between). Never 0.
  uint64_t worldStamp() const { return Validate(); }
  // localToWorld() and the stamp of the pose it belongs to, from one check.
  const Mat4& localToWorld(uint64_t& stamp) const {
    stamp = Validate();
    return CachedMatrix();
  }
  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;

  // Children, in sibling order.
  size_t childCount() const;
  Transform& GetChild(size_t i) const;
  Transform* Find(const std::string& childName) const;  // direct child by name

 private:
  struct WorldCache {
    bool forgotten = true;  // the pose changed here or above since the values below were kept
    uint8_t have = 0;       // which of the values below are worked out
    uint64_t stamp = 0;     // names the pose they belong to, unique in the process
    Mat4 matrix{1};
    Mat4 inverse{1};
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    Vec3 scale{1, 1, 1};
  };
  friend class SceneObject;
  template <typename T>
  void WriteLocal(T& field, const T& value) {
    if (SameBits(value, field)) return;
    field = value;
    ++poseVersion_;
    Moved();
  }
  // Forgets the world pose of this transform and of everything below it.
  void Moved() {
    if (!world_.forgotten) Forget();  // else so is everything below
  }
  void Forget();
  // Returns the stamp of this transform's pose, starting afresh (with a new stamp and nothing
  // worked out) where it was forgotten. The accessors below need it called first.
  uint64_t Validate() const { return world_.forgotten ? Renew() : world_.stamp; }
  uint64_t Renew() const;
  const Mat4& CachedMatrix() const;
  const Quat& CachedRotation() const;
  const Vec3& CachedScale() const;

  SceneObject& owner_;
  Vec3 localPosition_{0, 0, 0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1, 1, 1};
  uint64_t poseVersion_ = 0;
  mutable WorldCache world_;
};

class SceneObject : public Object {
 public:
  // Creates an active object under parent, or as a root of the active scene.
  static SceneObject* Create(std::string name, SceneObject* parent = nullptr);
  ~SceneObject() override;

  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  int layer = 0;

  void SetActive(bool active);
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Grows whenever any object's activeInHierarchy() changes (for code that remembers it).
  static uint64_t activityChanges();

  SceneObject* parent() const { return parent_; }
  // Moves this object under parent (nullptr: a root of its scene); keeps the world pose if asked.
  void SetParent(SceneObject* parent, bool keepWorldPose = true);
  size_t childCount() const { return children_.size(); }
  SceneObject* child(size_t i) const { return children_[i].get(); }
  SceneObject* FindChild(const std::string& name) const;  // direct child, active or not
  // Descendant by slash path ("Panel/Title"), active or not.
  SceneObject* FindPath(const std::string& path) const;
  size_t siblingIndex() const;
  void SetSiblingIndex(size_t index);
  Scene* scene() const;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  // Changes whenever something in this object's subtree (the object included) is added,
  // removed, renamed, reordered or starts being destroyed: a search of the subtree by name
  // finds the same object for as long as this stays the same.
  uint64_t structureStamp() const { return structureStamp_; }

  template <typename T, typename... Args>
  T* AddComponent(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    Attach(std::move(owned), Component::PlainCallbacksOf<T>());
    return raw;
  }
  // Look-ups. One rule for all of them, from GetComponent to Find and FindComponent: what
  // Destroy() or DestroyImmediate() was asked for is not found from the moment it was asked,
  // though its memory lasts until the frame ends. That is a component destroyed on its own, and
  // every component of an object being destroyed (the object itself, or one above it), even
  // when asked of the object itself, from its own OnDisable and OnDestroy too. Code that needs
  // such a component in its teardown keeps a Ref to it instead.
  template <typename T>
  T* GetComponent() const {
    if (destroying()) return nullptr;
    for (auto& c : components_)
      if (!c->destroying())
        if (auto* t = ComponentAs<T>(c.get())) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    if (destroying()) return out;
    for (auto& c : components_)
      if (!c->destroying())
        if (auto* t = ComponentAs<T>(c.get())) out.push_back(t);
    return out;
  }
  // Depth first, this object first; inactive objects only when asked.
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_)
      if (!ch->destroying())
        if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  // The components GetComponentsInChildren<T>(includeInactive) finds, in creation order instead
  // of depth first, picked from the runtime's components of type T: for a large subtree with few
  // of them in it.
  template <typename T>
  std::vector<T*> GetComponentsInSubtree(bool includeInactive = false) const;
  // This object, then its ancestors.
  template <typename T>
  T* GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
      if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Active object with this name in any loaded scene, or nullptr.
  static SceneObject* Find(const std::string& name);
  static SceneObject* FindWithTag(const std::string& tag);
  static std::vector<SceneObject*> FindAllWithTag(const std::string& tag);
  // Live component of type T on an active object, in creation order.
  template <typename T>
  static T* FindComponent();
  template <typename T>
  static std::vector<T*> FindComponents();

  // Moves this root object (and its subtree) into the persistent scene.
  void KeepAcrossScenes();

 private:
  friend class Runtime;
  friend class Scheduler;
  friend class Lifetime;
  friend class Transform;
  friend class Component;
  SceneObject(std::string name);

  // plain: the Component::kPlain... callbacks c's exact type leaves to Component's own.
  void Attach(std::unique_ptr<Component> c, uint8_t plain);
  void Renamed(const std::string& oldName) override;
  // This object and each of its ancestors get a new structure stamp.
  void NoteStructureChange();
  void RefreshActive(bool parentActive);
  void WalkSubtree(const std::function<void(SceneObject&)>& fn);
  template <typename T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto* t : GetComponents<T>()) out.push_back(t);
    for (auto& ch : children_)
      if (!ch->destroying()) ch->CollectInChildren<T>(out, includeInactive);
  }

  std::string tag_ = "Untagged";
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool deferred_ = false;  // built inside a batch; lifecycle waits for the batch's end
  SceneObject* parent_ = nullptr;
  Scene* scene_ = nullptr;
  Runtime* runtime_ = nullptr;  // the one that made it; it counts the names of its objects
  uint64_t structureStamp_ = 0;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Transform transform_;
};

// A loaded scene: its roots in order.
struct Scene {
  std::string name;
  bool persistent = false;
  std::vector<std::unique_ptr<SceneObject>> roots;
};

// What a search of an object's subtree for components depends on: the subtree's structure, every
// object's activity and the components made so far. While none of it changed, the search finds
// the same components, bar any destroyed on its own since (the caller skips those).
class SubtreeSearch {
 public:
  // True when the search of `root` must run again (another root, or something it depends on
  // changed), remembering how things stand now; false while the last search still holds.
  bool Stale(const SceneObject& root);

 private:
  const SceneObject* root_ = nullptr;
  uint64_t structure_ = 0, activity_ = 0, additions_ = 0;
};

// Destroys obj (object or component) at the end of the current frame.
void Destroy(Object* obj);
// Destroys obj now: OnDisable (if live) then OnDestroy, children first.
void DestroyImmediate(Object* obj);

}  // namespace engine

namespace engine {

// Every component created in this runtime, in creation order (destroyed ones are pruned at
// the end of each frame; test destroying() before use).
const std::vector<Component*>& AllComponents();
// The runtime's components by type (see engine/component_index.hpp).
ComponentIndex& AllComponentsByType();

// The first component of type T, in creation order, that keep(c) accepts; only components of
// type T are visited. keep sees destroyed ones too (until the end of their frame).
template <typename T, typename Keep>
T* FirstComponentOfType(Keep keep) {
  return AllComponentsByType().First<T>(keep);
}
// Every component of type T that keep(c) accepts, in creation order.
template <typename T, typename Keep>
std::vector<T*> AllComponentsOfType(Keep keep) {
  return AllComponentsByType().All<T>(keep);
}

// isLive() is false for a component whose object (or itself) is waiting to be destroyed, so
// these skip what Destroy() was asked for, as Find does.
template <typename T>
T* SceneObject::FindComponent() {
  return FirstComponentOfType<T>([](const Component* c) { return c->isLive(); });
}

template <typename T>
std::vector<T*> SceneObject::FindComponents() {
  return AllComponentsOfType<T>([](const Component* c) { return c->isLive(); });
}

template <typename T>
std::vector<T*> SceneObject::GetComponentsInSubtree(bool includeInactive) const {
  if (destroying()) return {};
  return AllComponentsOfType<T>([this, includeInactive](const Component* c) {
    if (!c->alive() || c->destroying()) return false;
    const SceneObject* o = &c->gameObject();
    if (!includeInactive && !o->activeInHierarchy_) return false;
    // Below this object, through no object that is going (as the depth-first walk skips them).
    for (; o != this; o = o->parent_)
      if (!o || o->destroying()) return false;
    return true;
  });
}

template <typename T>
T* Component::GetComponent() const {
  return object_->GetComponent<T>();
}

}  // namespace engine
