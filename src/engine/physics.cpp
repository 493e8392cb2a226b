// The physics step: body integration, the ground rest, swept overlap search and the delivery of
// enter callbacks.
#include "engine/physics.hpp"

#include <algorithm>
#include <cmath>

#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"

namespace engine {
namespace {

constexpr float kSlop = 1e-4f;  // touching volumes count as overlapping

bool Usable(const Component* c) {
  return c->alive() && c->isLive() && !c->destroying() && !c->gameObject().destroying();
}

bool Integrates(const PhysicsBody* b) { return b && !b->isKinematic && Usable(b); }

}  // namespace

// ---- Collider ----

Collider::~Collider() {
  if (world_) world_->Remove(this);
}

void Collider::OnEnable() {
  if (Runtime::HasCurrent()) Runtime::Current().physics().Add(this);
}

void Collider::OnDisable() {
  if (world_) world_->Remove(this);
}

PhysicsBody* Collider::attachedBody() const { return gameObject().GetComponentInParent<PhysicsBody>(); }

Volume Collider::worldVolume() const {
  const Mat4 m = transform().localToWorld();
  Vec3 axis[3];
  float scale[3];
  for (int i = 0; i < 3; ++i) {
    const Vec3 col(m[i]);
    scale[i] = glm::length(col);
    axis[i] = scale[i] > 1e-9f ? col / scale[i] : Vec3(i == 0, i == 1, i == 2);
  }
  const Vec3 c(m * Vec4(center, 1));
  switch (shape) {
    case Shape::Sphere:
      return Volume::Sphere(c, std::abs(radius) * std::max({scale[0], scale[1], scale[2]}));
    case Shape::Box: {
      // A skewing parent scale can leave the axes slightly off square; square them up.
      Obb box;
      box.center = c;
      box.axis[0] = axis[0];
      Vec3 y = axis[1] - axis[0] * glm::dot(axis[1], axis[0]);
      box.axis[1] = glm::length(y) > 1e-6f ? glm::normalize(y) : axis[1];
      box.axis[2] = glm::cross(box.axis[0], box.axis[1]);
      box.half = glm::abs(size) * 0.5f * Vec3(scale[0], scale[1], scale[2]);
      return Volume::Box(box);
    }
    case Shape::Capsule: {
      const int k = (direction >= 0 && direction <= 2) ? direction : 1;
      const float across = std::max(scale[(k + 1) % 3], scale[(k + 2) % 3]);
      const float r = std::abs(radius) * across;
      const float half = std::max(0.0f, std::abs(height) * scale[k] * 0.5f - r);
      return Volume::Capsule(c - axis[k] * half, c + axis[k] * half, r);
    }
  }
  return Volume::Sphere(c, 0);
}

// ---- PhysicsBody ----

void PhysicsBody::OnEnable() {
  if (Runtime::HasCurrent()) Runtime::Current().physics().Add(this);
}

void PhysicsBody::OnDisable() {
  if (world_) world_->Remove(this);
}

// ---- PhysicsWorld ----

PhysicsWorld::PhysicsWorld() {
  entries_.reserve(128);
  overlaps_.reserve(64);
  current_.reserve(64);
  broad_.reserve(128);
}

PhysicsWorld::~PhysicsWorld() {
  for (auto& e : entries_)
    if (e.collider && e.life->alive) e.collider->world_ = nullptr;
  for (auto& b : bodies_)
    if (b.body && b.life->alive) b.body->world_ = nullptr;
}

bool PhysicsWorld::Entry::Usable() const { return collider && life->alive && engine::Usable(collider); }

void PhysicsWorld::Add(Collider* c) {
  if (!c || c->world_ == this) return;
  if (c->world_) c->world_->Remove(c);
  c->world_ = this;
  Entry e;
  e.collider = c;
  e.life = c->token();
  e.serial = nextSerial_++;
  entries_.push_back(std::move(e));
}

void PhysicsWorld::Remove(Collider* c) {
  if (!c || c->world_ != this) return;
  c->world_ = nullptr;
  for (auto& e : entries_)
    if (e.collider == c) {
      e.collider = nullptr;
      break;
    }
}

void PhysicsWorld::Add(PhysicsBody* b) {
  if (!b || b->world_ == this) return;
  if (b->world_) b->world_->Remove(b);
  b->world_ = this;
  bodies_.push_back({b, b->token()});
}

void PhysicsWorld::Remove(PhysicsBody* b) {
  if (!b || b->world_ != this) return;
  b->world_ = nullptr;
  for (auto& e : bodies_)
    if (e.body == b) {
      e.body = nullptr;
      break;
    }
}

size_t PhysicsWorld::colliderCount() const {
  return size_t(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.Usable(); }));
}

void PhysicsWorld::Compact() {
  std::erase_if(entries_, [](const Entry& e) { return !e.collider || !e.life->alive; });
  std::erase_if(bodies_, [](const BodyEntry& b) { return !b.body || !b.life->alive; });
}

void PhysicsWorld::Integrate(float dt) {
  for (auto& be : bodies_) {
    if (!be.body || !be.life->alive) continue;
    PhysicsBody& b = *be.body;
    b.hasSolid_ = b.hasAny_ = false;
    b.lift_ = 0;
    if (!Integrates(&b)) continue;
    if (b.useGravity) b.velocity += gravity * dt;
    if (b.drag > 0) b.velocity *= std::max(0.0f, 1.0f - b.drag * dt);
    // A body at rest is left alone: rewriting a child's pose every step would drift it.
    if (b.velocity == Vec3(0)) continue;
    Transform& t = b.transform();
    t.SetPosition(t.position() + b.velocity * dt);
  }
}

bool PhysicsWorld::Overlaps(const Entry& a, const Entry& b) const {
  // Both moved in a straight line over the step: test the motion of one relative to the other
  // from where both started, so a fast volume cannot jump over a thin one.
  const Vec3 rel = a.motion - b.motion;
  if (glm::dot(rel, rel) > 1e-12f) {
    if (a.volume.sweepable())
      return VolumesOverlap(a.volume.Translated(-a.motion).Swept(rel), b.volume.Translated(-b.motion), kSlop);
    if (b.volume.sweepable())
      return VolumesOverlap(b.volume.Translated(-b.motion).Swept(-rel), a.volume.Translated(-a.motion), kSlop);
  }
  return VolumesOverlap(a.volume, b.volume, kSlop);
}

void PhysicsWorld::Step(float dt) {
  if (stepping_) {
    Log::Error("PhysicsWorld::Step called from inside a physics callback; ignored");
    return;
  }
  stepping_ = true;
  Compact();
  // Volumes new to the world, or reset after a teleport, start this step where they are now,
  // so the integration below is still swept.
  for (auto& e : entries_) {
    if (!e.Usable() || (e.hasPrev && !e.collider->sweepReset_)) continue;
    e.prevCentre = e.collider->worldVolume().centroid();
    e.hasPrev = true;
    e.collider->sweepReset_ = false;
  }
  Integrate(dt);

  // World volumes now, and the lowest point of every integrated body.
  for (auto& e : entries_) {
    e.active = e.Usable();
    if (!e.active) continue;
    e.volume = e.collider->worldVolume();
    e.body = e.collider->attachedBody();
    if (!Integrates(e.body)) continue;
    const float low = e.volume.lowestY();
    PhysicsBody& b = *e.body;
    if (!e.collider->isTrigger) {
      b.lowestSolid_ = b.hasSolid_ ? std::min(b.lowestSolid_, low) : low;
      b.hasSolid_ = true;
    }
    b.lowestAny_ = b.hasAny_ ? std::min(b.lowestAny_, low) : low;
    b.hasAny_ = true;
  }

  // Rest integrated bodies on the ground plane: solid volumes decide, else triggers, else the
  // object's origin.
  for (auto& be : bodies_) {
    if (!be.body || !be.life->alive || !Integrates(be.body)) continue;
    PhysicsBody& b = *be.body;
    Transform& t = b.transform();
    const Vec3 pos = t.position();
    const float low = b.hasSolid_ ? b.lowestSolid_ : (b.hasAny_ ? b.lowestAny_ : pos.y);
    if (low < 0) {
      b.lift_ = -low;
      t.SetPosition(pos + Vec3(0, b.lift_, 0));
      if (b.velocity.y < 0) b.velocity.y = 0;
    }
  }

  for (auto& e : entries_) {
    if (!e.active) continue;
    if (e.body && e.body->lift_ > 0 && Integrates(e.body)) e.volume = e.volume.Translated(Vec3(0, e.body->lift_, 0));
    const Vec3 c = e.volume.centroid();
    e.motion = c - e.prevCentre;
    e.boundCentre = c - e.motion * 0.5f;
    e.boundRadius = e.volume.boundingRadius() + 0.5f * glm::length(e.motion);
  }

  // Overlap search over a packed copy of the bounds, cheap to scan. Entries are in serial
  // order, so the keys come out sorted.
  broad_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.active) broad_.push_back({e.boundCentre, e.boundRadius, e.body, uint32_t(i)});
  }
  current_.clear();
  const size_t n = broad_.size();
  for (size_t i = 0; i < n; ++i) {
    const Broad& ba = broad_[i];
    for (size_t j = i + 1; j < n; ++j) {
      const Broad& bb = broad_[j];
      if (ba.body == bb.body) continue;  // two static volumes, or two volumes of one body
      const Vec3 d = ba.centre - bb.centre;
      const float reach = ba.radius + bb.radius + kSlop;
      if (glm::dot(d, d) > reach * reach) continue;
      const Entry& a = entries_[ba.entry];
      const Entry& b = entries_[bb.entry];
      if (!Overlaps(a, b)) continue;
      const PairKey key{a.serial, b.serial};
      current_.push_back(key);
      if (!std::binary_search(overlaps_.begin(), overlaps_.end(), key))
        newPairs_.push_back({a.collider, b.collider, a.life, b.life, a.collider->isTrigger || b.collider->isTrigger});
    }
  }
  std::swap(overlaps_, current_);
  for (auto& e : entries_)
    if (e.active) {
      e.prevCentre = e.volume.centroid();
      e.hasPrev = true;
    }

  // Delivery, after the search: callbacks may change anything from here on.
  for (size_t k = 0; k < newPairs_.size(); ++k) {
    Deliver(newPairs_[k], true);
    Deliver(newPairs_[k], false);
  }
  newPairs_.clear();
  receivers_.clear();
  stepping_ = false;
}

void PhysicsWorld::Deliver(const NewPair& p, bool toA) {
  auto pairLive = [&p] { return p.lifeA->alive && p.lifeB->alive && Usable(p.a) && Usable(p.b); };
  if (!pairLive()) return;
  Collider* self = toA ? p.a : p.b;
  Collider* other = toA ? p.b : p.a;
  // Walk a copy: a callback may add or destroy components.
  receivers_.clear();
  for (auto& c : self->gameObject().components()) receivers_.emplace_back(c.get());
  for (size_t k = 0; k < receivers_.size(); ++k) {
    if (!pairLive()) return;
    Component* c = receivers_[k].get();
    if (!c || !Usable(c)) continue;
    if (p.trigger)
      c->OnTriggerEnter(*other);
    else
      c->OnCollisionEnter(*other);
  }
}

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 dir, float maxDist, RaycastHit* hit, bool hitTriggers) {
  const float len = glm::length(dir);
  if (!(len > 1e-9f) || !(maxDist >= 0)) return false;
  const Vec3 d = dir / len;
  bool found = false;
  float best = maxDist;
  RaycastHit result;
  for (auto& e : entries_) {
    if (!e.Usable() || (!hitTriggers && e.collider->isTrigger)) continue;
    float t;
    Vec3 normal;
    if (RayVolume(origin, d, best, e.collider->worldVolume(), t, normal)) {
      found = true;
      best = t;
      result = {origin + d * t, normal, t, e.collider};
    }
  }
  if (d.y < 0 && origin.y >= 0) {
    const float t = -origin.y / d.y;
    if (t <= best && (!found || t < best)) {
      found = true;
      result = {Vec3(origin.x + d.x * t, 0, origin.z + d.z * t), kUp, t, nullptr};
    }
  }
  if (found && hit) *hit = result;
  return found;
}

}  // namespace engine
