// Camera look-up, line helpers, trail recording and particle simulation.
#include "engine/render_components.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/random.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"

namespace engine {

// ---- Camera ----

Camera* Camera::main() {
  // A tagged camera wins wherever it stands in the list; the first one found is the fallback. With
  // no live camera the result is nullptr, which callers must handle.
  const std::vector<Camera*> cams = SceneObject::FindComponents<Camera>();
  for (Camera* c : cams)
    if (c->gameObject().tag() == "MainCamera") return c;
  return cams.empty() ? nullptr : cams.front();
}

float Camera::ViewPush::At(double time) const {
  if (start < 0 || distance == 0) return 0;
  const float t = float(time - start);
  if (t < 0) return 0;
  const auto ease = [](float x) { x = Clamp01(x); return x * x * (3 - 2 * x); };
  if (t < rise) return distance * ease(t / rise);
  if (t < rise + hold) return distance;
  if (t < rise + hold + fall) return distance * (1 - ease((t - rise - hold) / fall));
  return 0;
}

// ---- MeshRenderer ----

float MeshRenderer::RippleAt(double time) const {
  if (ripple == 0 || rippleStart < 0 || rippleTime <= 0) return 0;
  const float t = float(time - rippleStart);
  if (t < 0 || t >= rippleTime) return 0;
  const float fade = 1 - t / rippleTime;
  // Four swings a second, starting from 0 at the moment of impact; the squared fade takes the
  // swing smoothly down to 0 at rippleTime.
  return ripple * fade * fade * std::sin(t * 2 * std::numbers::pi_v<float> * 4.0f);
}

// ---- LineRenderer ----

void LineRenderer::SetPosition(size_t i, const Vec3& p) {
  // Growing past the end fills the gap with p as well, so no new point is left at the origin.
  if (i >= positions.size()) positions.resize(i + 1, p);
  positions[i] = p;
}

std::vector<Vec3> LineRenderer::WorldPositions() const {
  if (useWorldSpace) return positions;
  std::vector<Vec3> out;
  out.reserve(positions.size());
  const Mat4 m = transform().localToWorld();
  // A w of 1 makes the matrix's translation count, as points need.
  for (const Vec3& p : positions) out.push_back(Vec3(m * Vec4(p, 1)));
  return out;
}

float LineRenderer::WidthAt(float t) const {
  t = Clamp01(t);
  if (widthCurve.empty()) return LerpUnclamped(startWidth, endWidth, t);
  if (widthCurve.size() == 1) return widthCurve.front();
  const float x = t * float(widthCurve.size() - 1);
  // Stops at the last pair so that t = 1 reads no width past the end. With 3 widths, t = 0.75
  // gives x = 1.5, halfway from the second to the third; t = 1 gives i = 1 and a fraction of 1,
  // the third itself.
  const size_t i = std::min(size_t(x), widthCurve.size() - 2);
  return LerpUnclamped(widthCurve[i], widthCurve[i + 1], x - float(i));
}

Color LineRenderer::ColorAt(float t) const { return Lerp(startColor, endColor, t); }

// ---- TrailRenderer ----

float TrailRenderer::AgeOf(const TrailPoint& p) const { return float(Time::time() - p.birth); }

void TrailRenderer::LateUpdate() {
  const double now = Time::time();
  // Old points go even while not emitting, so a stopped trail still fades away.
  std::erase_if(points_, [&](const TrailPoint& p) { return now - p.birth > double(time) + 1e-9; });
  if (!emitting || time <= 0) return;
  const Vec3 pos = transform().position();
  const size_t n = points_.size();
  // The head follows the object until it is far enough from the point before it.
  if (n >= 2 && Distance(points_[n - 2].position, pos) < minVertexDistance)
    points_.back() = {pos, now};
  else
    points_.push_back({pos, now});
}

// ---- ParticleEffect ----

void ParticleEffect::Play() {
  // Cancels a pending automatic start, so a Play called before the first Update does not run a
  // second time there.
  autoPlay_ = false;
  streamCarry_ = 0;
  randomState_ = randomSeed;
  if (mode == Mode::Burst) {
    emitting_ = false;
    Emit(burstCount);
  } else {
    emitting_ = true;
  }
}

void ParticleEffect::Stop(bool clear) {
  autoPlay_ = false;
  emitting_ = false;
  if (clear) particles_.clear();
}

float ParticleEffect::Draw(float min, float max) {
  if (!ownRandom) return Random::Range(min, max);
  // splitmix64: small, and good enough for the look of a puff.
  uint64_t z = (randomState_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 24 bits fit a float exactly, and dividing by 2^24 - 1 makes both ends, min and max,
  // reachable.
  const float u = float(z >> 40) / float((1u << 24) - 1);
  return min + (max - min) * u;
}

void ParticleEffect::Emit(int count) {
  const Vec3 origin = transform().position();
  const Vec3 up = transform().up();
  // A basis around up for the cone of directions.
  const Vec3 side = glm::normalize(std::abs(up.y) < 0.99f ? glm::cross(up, kUp) : glm::cross(up, kRight));
  const Vec3 side2 = glm::cross(up, side);
  // Drawing the cosine evenly between this and 1 spreads directions evenly over the cone's cap. A
  // spread of 60 degrees draws from 0.5 to 1, and 180 from -1 to 1, the full sphere.
  const float cosSpread = std::cos(glm::radians(std::clamp(spreadAngle, 0.0f, 180.0f)));
  // At maxParticles the rest of the count is dropped, not owed. The draws below come in a fixed
  // order, and without ownRandom they advance the game's random sequence, so adding or moving one
  // changes what the game draws later.
  for (int i = 0; i < count && int(particles_.size()) < maxParticles; ++i) {
    const float cosT = Draw(cosSpread, 1.0f);
    const float sinT = std::sqrt(std::max(0.0f, 1 - cosT * cosT));
    const float phi = Draw(0.0f, 2.0f * std::numbers::pi_v<float>);
    const Vec3 dir = up * cosT + side * (sinT * std::cos(phi)) + side2 * (sinT * std::sin(phi));
    Particle p;
    p.position = origin;
    p.velocity = dir * speed * (1 + Draw(-1.0f, 1.0f) * Clamp01(speedJitter));
    p.startColor = p.color = useColor2 ? Lerp(color, color2, Draw(0.0f, 1.0f)) : color;
    p.size = size;
    // The floor keeps Update's division by lifetime away from 0.
    p.lifetime = std::max(1e-3f, lifetime);
    particles_.push_back(p);
  }
}

void ParticleEffect::OnEnable() { autoPlay_ = playOnAwake; }

void ParticleEffect::OnDisable() {
  autoPlay_ = false;
  Stop(true);
}

void ParticleEffect::Update() {
  // The flag is cleared as it is read, so one enable starts one Play. A burst started here is
  // moved by the loop below in this same frame.
  if (std::exchange(autoPlay_, false)) Play();
  const float dt = Time::delta();
  const Vec3 g(0, -9.81f * gravity, 0);
  for (Particle& p : particles_) {
    p.velocity += g * dt;
    p.position += p.velocity * dt;
    p.age += dt;
    // The fade starts again from the birth colour, since scaling last frame's alpha would compound
    // it.
    p.color = p.startColor;
    if (fadeOut) p.color.a *= Clamp01(1 - p.age / p.lifetime);
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  if (emitting_) {
    // Whole particles are thrown out and the fraction is kept: at a rate of 50 and frames of 0.05
    // s, 2.5 are owed, so 2 come now and 3 on the next frame.
    streamCarry_ += std::max(0.0f, rate) * dt;
    const int n = int(streamCarry_);
    streamCarry_ -= float(n);
    Emit(n);
  }
}

}  // namespace engine
