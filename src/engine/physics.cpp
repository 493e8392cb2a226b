// The physics step: body integration, the ground rest, swept overlap search and the delivery of
// enter callbacks.
#include "engine/physics.hpp"

#include <algorithm>
#include <bit>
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
  // Worked out again only when the pose or the shape changed since the last time.
  VolumeCache& c = volumeCache_;
  uint64_t pose = 0;
  const Mat4& m = transform().localToWorld(pose);
  const ShapeInputs now{shape, center, size, radius, height, direction};
  if (c.pose == pose && c.inputs.Same(now)) return c.volume;
  c.volume = WorkOutWorldVolume(m);
  c.pose = pose;
  c.inputs = now;
  return c.volume;
}

bool Collider::ShapeInputs::Same(const ShapeInputs& o) const {
  return shape == o.shape && SameBits(center, o.center) && SameBits(size, o.size) &&
         std::bit_cast<uint32_t>(radius) == std::bit_cast<uint32_t>(o.radius) &&
         std::bit_cast<uint32_t>(height) == std::bit_cast<uint32_t>(o.height) && direction == o.direction;
}

Volume Collider::WorkOutWorldVolume(const Mat4& m) const {
  Vec3 axis[3];
  float scale[3];
  for (int i = 0; i < 3; ++i) {
    const Vec3 col(m[i]);
    scale[i] = glm::length(col);
    // A sphere needs only the scales.
    if (shape != Shape::Sphere) axis[i] = scale[i] > 1e-9f ? col / scale[i] : Vec3(i == 0, i == 1, i == 2);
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

namespace {
// Bodies made so far in the process: a new one may be the nearest body of any collider.
uint64_t g_bodiesMade = 0;
}  // namespace

PhysicsBody::PhysicsBody() { ++g_bodiesMade; }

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

const Volume& PhysicsWorld::StartOf(Entry& e) {
  if (e.startStep != steps_) {
    e.start = e.volume.Translated(-e.motion);
    e.startStep = steps_;
  }
  return e.start;
}

bool PhysicsWorld::Overlaps(Entry& a, Entry& b) {
  // Both moved in a straight line over the step: test the motion of one relative to the other
  // from where both started, so a fast volume cannot jump over a thin one.
  const Vec3 rel = a.motion - b.motion;
  if (glm::dot(rel, rel) > 1e-12f) {
    if (a.volume.sweepable()) return VolumesOverlap(StartOf(a).Swept(rel), StartOf(b), kSlop);
    if (b.volume.sweepable()) return VolumesOverlap(StartOf(b).Swept(-rel), StartOf(a), kSlop);
  }
  return VolumesOverlap(a.volume, b.volume, kSlop);
}

PhysicsBody* PhysicsWorld::BodyOf(Entry& e) const {
  // Collider::attachedBody() is a search by type up the parents; this answers the same from
  // what it found last time, while that still holds.
  BodyCache& cache = e.bodyCache;
  const SceneObject* self = &e.collider->gameObject();
  if (cache.depth > 0 && cache.bodiesMade == g_bodiesMade) {
    PhysicsBody* body = cache.body.get();
    bool same = !cache.body || (body && !body->destroying());
    // The chain may have got shorter (an object on it moved up or to the root): it ends early.
    const SceneObject* o = self;
    for (int i = 0; same && i < cache.depth; ++i) {
      same = o != nullptr && o == cache.chain[i];
      if (same) o = o->parent();
    }
    // Without a body the walk went to the root, which must still be one.
    if (same && (cache.body || o == nullptr)) return body;
  }
  PhysicsBody* found = nullptr;
  int depth = 0;
  const SceneObject* o = self;
  for (; o; o = o->parent()) {
    if (depth < BodyCache::kMaxDepth) cache.chain[depth] = o;
    ++depth;
    if ((found = o->GetComponent<PhysicsBody>())) break;
  }
  cache.body = found;
  cache.depth = depth <= BodyCache::kMaxDepth ? depth : 0;  // deeper chains are looked up every time
  cache.bodiesMade = g_bodiesMade;
  return found;
}

void PhysicsWorld::TestPair(uint32_t i, uint32_t j) {
  const Broad& ba = broad_[i];
  const Broad& bb = broad_[j];
  if (ba.body == bb.body) return;  // two static volumes, or two volumes of one body
  const Vec3 d = ba.centre - bb.centre;
  const float reach = ba.radius + bb.radius + kSlop;
  if (glm::dot(d, d) > reach * reach) return;
  if (!Overlaps(entries_[ba.entry], entries_[bb.entry])) return;
  hits_.emplace_back(i, j);
}

void PhysicsWorld::EveryPair() {
  const uint32_t n = uint32_t(broad_.size());
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = i + 1; j < n; ++j) TestPair(i, j);
}

void PhysicsWorld::SweepPairs() {
  // Sort the bounds along the axis on which their centres spread most, then test only the
  // pairs whose extents on it meet. The extents are widened past the bounding test's own
  // rounding, so every pair that test would pass is still tested; bounds that are not finite
  // are tested against everything, as the search of every pair would.
  const uint32_t n = uint32_t(broad_.size());
  Vec3 mean(0), meanSq(0);
  unbounded_.clear();
  for (uint32_t i = 0; i < n; ++i) {
    const Broad& b = broad_[i];
    if (!std::isfinite(b.centre.x) || !std::isfinite(b.centre.y) || !std::isfinite(b.centre.z) ||
        !std::isfinite(b.radius)) {
      unbounded_.push_back(i);
      continue;
    }
    mean += b.centre;
    meanSq += b.centre * b.centre;
  }
  const float counted = float(n - unbounded_.size());
  const int lastAxis = sweepAxis_;
  if (counted > 0) {
    const Vec3 spread = meanSq / counted - (mean / counted) * (mean / counted);
    int widest = spread.y > spread.x ? 1 : 0;
    if (spread.z > spread[widest]) widest = 2;
    // A clearly better axis only, so two similar ones do not take turns (each turn sorts afresh).
    if (spread[widest] > 1.25f * spread[sweepAxis_]) sweepAxis_ = widest;
  }
  const int axis = sweepAxis_;

  // Keys in the order of the last step's sweep, newcomers after them: bodies move little in a
  // step, so an insertion sort has little left to do.
  slots_.assign(sweptLastStep_, UINT32_MAX);
  sweep_.clear();
  size_t u = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (u < unbounded_.size() && unbounded_[u] == i) {
      ++u;
      continue;
    }
    const uint32_t rank = entries_[broad_[i].entry].sweepRank;
    if (rank < sweptLastStep_ && slots_[rank] == UINT32_MAX)
      slots_[rank] = i;
    else
      sweep_.push_back({0, 0, i});
  }
  const size_t newcomers = sweep_.size();
  for (uint32_t i : slots_)
    if (i != UINT32_MAX) sweep_.push_back({0, 0, i});
  std::rotate(sweep_.begin(), sweep_.begin() + std::ptrdiff_t(newcomers), sweep_.end());
  for (SweepKey& k : sweep_) {
    const Broad& b = broad_[k.broad];
    const float c = b.centre[axis];
    const float half = b.radius * (1 + 1e-5f) + kSlop + 1e-5f * (1 + std::abs(c));
    k.lo = c - half;
    k.hi = c + half;
  }
  const size_t m = sweep_.size();
  auto byLo = [](const SweepKey& a, const SweepKey& b) { return a.lo < b.lo; };
  bool sorted = axis == lastAxis;
  size_t budget = 8 * m + 64;  // moves the insertion sort may make before a full sort is cheaper
  for (size_t k = 1; sorted && k < m; ++k) {
    const SweepKey key = sweep_[k];
    size_t l = k;
    for (; l > 0 && key.lo < sweep_[l - 1].lo; --l) {
      sweep_[l] = sweep_[l - 1];
      if (--budget == 0) break;
    }
    sweep_[l] = key;
    sorted = budget > 0;
  }
  if (!sorted) std::sort(sweep_.begin(), sweep_.end(), byLo);
  for (size_t k = 0; k < m; ++k) entries_[broad_[sweep_[k].broad].entry].sweepRank = uint32_t(k);
  sweptLastStep_ = uint32_t(m);

  for (size_t k = 0; k < m; ++k) {
    const SweepKey& a = sweep_[k];
    for (size_t l = k + 1; l < m && sweep_[l].lo <= a.hi; ++l) {
      const uint32_t b = sweep_[l].broad;
      if (a.broad < b)
        TestPair(a.broad, b);
      else
        TestPair(b, a.broad);
    }
  }
  for (size_t k = 0; k < unbounded_.size(); ++k)
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t i = unbounded_[k];
      // A pair of two unbounded entries is tested once, from the lower of them.
      if (j == i || (j < i && std::binary_search(unbounded_.begin(), unbounded_.end(), j))) continue;
      if (i < j)
        TestPair(i, j);
      else
        TestPair(j, i);
    }

  // The pairs in the order the search of every pair finds them: by first, then second entry
  // (a counting sort by the first; the runs of one first entry are short).
  counts_.assign(size_t(n) + 1, 0);
  for (const auto& h : hits_) ++counts_[h.first + 1];
  for (uint32_t i = 0; i < n; ++i) counts_[i + 1] += counts_[i];
  sortedHits_.resize(hits_.size());
  for (const auto& h : hits_) sortedHits_[counts_[h.first]++] = h;
  for (size_t a = 0; a < sortedHits_.size();) {
    size_t b = a + 1;
    while (b < sortedHits_.size() && sortedHits_[b].first == sortedHits_[a].first) ++b;
    std::sort(sortedHits_.begin() + std::ptrdiff_t(a), sortedHits_.begin() + std::ptrdiff_t(b));
    a = b;
  }
  std::swap(hits_, sortedHits_);
}

void PhysicsWorld::Step(float dt) {
  if (stepping_) {
    Log::Error("PhysicsWorld::Step called from inside a physics callback; ignored");
    return;
  }
  stepping_ = true;
  ++steps_;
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
    e.body = BodyOf(e);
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
  hits_.clear();
  if (useBroadPhase)
    SweepPairs();
  else
    EveryPair();
  for (const auto& [i, j] : hits_) {
    const Entry& a = entries_[broad_[i].entry];
    const Entry& b = entries_[broad_[j].entry];
    const PairKey key{a.serial, b.serial};
    current_.push_back(key);
    if (!std::binary_search(overlaps_.begin(), overlaps_.end(), key))
      newPairs_.push_back({a.collider, b.collider, a.life, b.life, a.collider->isTrigger || b.collider->isTrigger});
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
