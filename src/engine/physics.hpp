// Physics volumes: colliders (sphere, box, capsule), bodies that fall under gravity and rest on
// the ground plane y = 0, and the world that finds which volumes start to overlap each fixed
// step and tells the components of both objects (OnTriggerEnter / OnCollisionEnter).
//
// Promises: a pair enters once until it separates; no callback runs inside the overlap search
// (new pairs are collected first, then delivered in the order they were found, the collider
// registered first hearing first); before every call both colliders and the receiver are
// checked to be live, so a callback may destroy or deactivate anything. A volume that moved
// since the last step (by its body or by code) is tested over its straight path relative to
// the other, so a fast ball cannot jump a thin wall; two boxes are tested where they end.
// Volumes only report overlaps; they do not push each other apart.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/component.hpp"
#include "engine/geometry.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"

namespace engine {

class PhysicsWorld;
class PhysicsBody;
class SceneObject;

// A volume on a scene object. Its world shape follows the object's world position, rotation and
// scale (boxes are oriented boxes). It takes part in the world while it is live.
class Collider : public Component {
 public:
  enum class Shape { Sphere, Box, Capsule };

  Collider() = default;
  explicit Collider(Shape s) : shape(s) {}
  ~Collider() override;

  Shape shape = Shape::Sphere;
  Vec3 center{0, 0, 0};  // offset from the object's origin, in its local space
  float radius = 0.5f;   // sphere and capsule; scaled by the largest relevant scale axis
  Vec3 size{1, 1, 1};    // box: full extents in local space
  float height = 2.0f;   // capsule: total length along its axis, caps included
  int direction = 1;     // capsule axis: 0 = x, 1 = y, 2 = z (anything else counts as y)
  bool isTrigger = false;

  // The body this volume moves with: on this object or its nearest ancestor; nullptr if none.
  PhysicsBody* attachedBody() const;
  // The volume in world space now.
  Volume worldVolume() const;
  // Forgets where the volume was at the last step, so the next step sweeps it only from where
  // it is now (call after a teleport that should not touch what lies in between).
  void ResetSweep() { sweepReset_ = true; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;  // the world this collider is registered with
  bool sweepReset_ = false;
  // The last world volume, with the pose and the shape it was worked out from.
  struct ShapeInputs {
    Shape shape = Shape::Sphere;
    Vec3 center{0, 0, 0}, size{0, 0, 0};
    float radius = 0, height = 0;
    int direction = 0;
    bool Same(const ShapeInputs& o) const;  // bit for bit
  };
  struct VolumeCache {
    uint64_t pose = 0;  // Transform::worldStamp(); 0: none
    ShapeInputs inputs;
    Volume volume;
  };
  mutable VolumeCache volumeCache_;
  Volume WorkOutWorldVolume(const Mat4& m) const;
};

class SphereCollider : public Collider {
 public:
  explicit SphereCollider(float r = 0.5f) : Collider(Shape::Sphere) { radius = r; }
};

class BoxCollider : public Collider {
 public:
  explicit BoxCollider(Vec3 extents = {1, 1, 1}) : Collider(Shape::Box) { size = extents; }
};

class CapsuleCollider : public Collider {
 public:
  explicit CapsuleCollider(float r = 0.5f, float h = 2.0f, int axis = 1) : Collider(Shape::Capsule) {
    radius = r;
    height = h;
    direction = axis;
  }
};

// Makes its object (and the colliders on it and below it) a moving body. Non-kinematic bodies
// are integrated by the world each fixed step; kinematic ones are moved by code.
class PhysicsBody : public Component {
 public:
  PhysicsBody();

  bool useGravity = true;
  bool isKinematic = false;
  Vec3 velocity{0, 0, 0};  // units per second, world space
  float drag = 0;          // fraction of the velocity lost per second (0: none)

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
  // Per-step scratch of the ground rest.
  float lowestSolid_ = 0, lowestAny_ = 0;
  bool hasSolid_ = false, hasAny_ = false;
  float lift_ = 0;
};

struct RaycastHit {
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 1, 0};
  float distance = 0;
  Collider* collider = nullptr;  // nullptr: the ground plane; valid until the end of the frame
};

class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  Vec3 gravity{0, -9.81f, 0};  // units per second squared
  // Finds candidate pairs by sorting the volumes' bounds along one axis and sweeping (true), or
  // by testing every pair (false: the reference the sweep is checked against). Same result.
  bool useBroadPhase = true;

  // One fixed step of dt seconds: integrate bodies, rest them on the ground, find the pairs
  // that started to overlap, then deliver their enter callbacks.
  void Step(float dt);

  // Nearest live collider (triggers too when asked) or the ground plane y = 0 hit by the ray
  // within maxDist; dir need not be unit length. Volumes the ray starts inside are not hit.
  bool Raycast(Vec3 origin, Vec3 dir, float maxDist, RaycastHit* hit, bool hitTriggers = true);

  // Registration, done by the components themselves while they are live.
  void Add(Collider* c);
  void Remove(Collider* c);
  void Add(PhysicsBody* b);
  void Remove(PhysicsBody* b);

  size_t colliderCount() const;    // live registered colliders
  size_t overlapCount() const { return overlaps_.size(); }  // pairs overlapping after the last step

 private:
  // The body a collider moves with, as last found, and the objects from the collider's up to
  // the body's (or to the root when there was none). Still right while no body has been made
  // since, the body lives, and the parents are the same objects.
  struct BodyCache {
    static constexpr int kMaxDepth = 8;
    Ref<PhysicsBody> body;
    const SceneObject* chain[kMaxDepth] = {};
    int depth = 0;          // objects in chain; 0: nothing cached
    uint64_t bodiesMade = 0;
  };
  struct Entry {
    Collider* collider = nullptr;  // nullptr once removed
    std::shared_ptr<LifeToken> life;
    uint64_t serial = 0;  // registration order; a re-enabled collider gets a new one
    Vec3 prevCentre{0, 0, 0};
    bool hasPrev = false;
    BodyCache bodyCache;
    uint32_t sweepRank = UINT32_MAX;  // place in the last step's sorted sweep
    // Scratch of the current step.
    Volume volume;
    Vec3 motion{0, 0, 0};  // centre displacement since the last step
    // The volume moved back by motion, where it started the step: worked out in the step
    // numbered startStep, when an overlap test first needs it.
    Volume start;
    uint64_t startStep = 0;
    Vec3 boundCentre{0, 0, 0};
    float boundRadius = 0;
    PhysicsBody* body = nullptr;
    bool active = false;
    bool Usable() const;
  };
  struct BodyEntry {
    PhysicsBody* body = nullptr;
    std::shared_ptr<LifeToken> life;
  };
  struct NewPair {
    Collider* a;
    Collider* b;
    std::shared_ptr<LifeToken> lifeA, lifeB;
    bool trigger;
  };
  struct Broad {
    Vec3 centre;
    float radius;
    const PhysicsBody* body;
    uint32_t entry;
  };
  struct SweepKey {
    float lo, hi;   // the bound's extent along the sweep axis, widened a little
    uint32_t broad;  // index into broad_
  };
  using PairKey = std::pair<uint64_t, uint64_t>;

  void Compact();
  void Integrate(float dt);
  void Deliver(const NewPair& p, bool toA);
  bool Overlaps(Entry& a, Entry& b);
  const Volume& StartOf(Entry& e);
  PhysicsBody* BodyOf(Entry& e) const;
  void TestPair(uint32_t i, uint32_t j);  // broad_ indices, i < j
  void SweepPairs();
  void EveryPair();

  std::vector<Entry> entries_;
  std::vector<BodyEntry> bodies_;
  std::vector<PairKey> overlaps_;     // sorted; pairs overlapping after the last step
  std::vector<PairKey> current_;      // scratch of the step being run
  std::vector<Broad> broad_;          // scratch: bounds of the active entries
  std::vector<SweepKey> sweep_;       // scratch: broad_ sorted along the sweep axis
  std::vector<uint32_t> unbounded_;   // scratch: broad_ entries whose bounds are not finite
  std::vector<std::pair<uint32_t, uint32_t>> hits_;  // scratch: overlapping broad_ pairs
  std::vector<std::pair<uint32_t, uint32_t>> sortedHits_;
  std::vector<uint32_t> slots_, counts_;  // scratch of the sort by last step's order, of the hits
  uint32_t sweptLastStep_ = 0;  // keys in the last step's sweep
  int sweepAxis_ = 2;
  std::vector<NewPair> newPairs_;
  std::vector<Ref<Component>> receivers_;
  uint64_t nextSerial_ = 1;
  bool stepping_ = false;
  uint64_t steps_ = 0;  // steps begun
};

}  // namespace engine
