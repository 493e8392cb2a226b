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
  const std::vector<Camera*> cams = SceneObject::FindComponents<Camera>();
  for (Camera* c : cams)
    if (c->gameObject().tag() == "MainCamera") return c;
  return cams.empty() ? nullptr : cams.front();
}

// ---- LineRenderer ----

void LineRenderer::SetPosition(size_t i, const Vec3& p) {
  // New slots are filled with p, so a gap has no stray origin points: with 2 points, index 4 sets
  // 2, 3 and 4 to p.
  if (i >= positions.size()) positions.resize(i + 1, p);
  positions[i] = p;
}

std::vector<Vec3> LineRenderer::WorldPositions() const {
  if (useWorldSpace) return positions;
  std::vector<Vec3> out;
  out.reserve(positions.size());
  const Mat4 m = transform().localToWorld();
  for (const Vec3& p : positions) out.push_back(Vec3(m * Vec4(p, 1)));
  return out;
}

float LineRenderer::WidthAt(float t) const {
  t = Clamp01(t);
  if (widthCurve.empty()) return LerpUnclamped(startWidth, endWidth, t);
  if (widthCurve.size() == 1) return widthCurve.front();
  // With 3 widths and t = 0.75, x is 1.5, so the result lies halfway between widths 1 and 2. At t
  // = 1 the cap on i keeps i + 1 inside the list and the fraction becomes 1, giving the last
  // width.
  const float x = t * float(widthCurve.size() - 1);
  const size_t i = std::min(size_t(x), widthCurve.size() - 2);
  return LerpUnclamped(widthCurve[i], widthCurve[i + 1], x - float(i));
}

Color LineRenderer::ColorAt(float t) const { return Lerp(startColor, endColor, t); }

// ---- TrailRenderer ----

float TrailRenderer::AgeOf(const TrailPoint& p) const { return float(Time::time() - p.birth); }

void TrailRenderer::LateUpdate() {
  const double now = Time::time();
  std::erase_if(points_, [&](const TrailPoint& p) { return now - p.birth > double(time) + 1e-9; });
  if (!emitting || time <= 0) return;
  const Vec3 pos = transform().position();
  // With fewer than two points one is appended even if the object stands still, so the first stays
  // as an anchor while the second becomes the moving head. Moving the head also renews its birth
  // time.
  const size_t n = points_.size();
  // The head follows the object until it is far enough from the point before it.
  if (n >= 2 && Distance(points_[n - 2].position, pos) < minVertexDistance)
    points_.back() = {pos, now};
  else
    points_.push_back({pos, now});
}

// ---- ParticleEffect ----

void ParticleEffect::Play() {
  // Clearing this keeps the next Update from playing a second time after an explicit call.
  autoPlay_ = false;
  streamCarry_ = 0;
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

void ParticleEffect::Emit(int count) {
  const Vec3 origin = transform().position();
  const Vec3 up = transform().up();
  // A basis around up for the cone of directions.
  const Vec3 side = glm::normalize(std::abs(up.y) < 0.99f ? glm::cross(up, kUp) : glm::cross(up, kRight));
  const Vec3 side2 = glm::cross(up, side);
  const float cosSpread = std::cos(glm::radians(std::clamp(spreadAngle, 0.0f, 180.0f)));
  for (int i = 0; i < count && int(particles_.size()) < maxParticles; ++i) {
    // Drawing the cosine evenly, not the angle, spreads directions evenly over the cone's solid
    // angle. A spread of 180 gives -1..1, the full sphere; 0 gives straight up.
    const float cosT = Random::Range(cosSpread, 1.0f);
    const float sinT = std::sqrt(std::max(0.0f, 1 - cosT * cosT));
    const float phi = Random::Range(0.0f, 2.0f * std::numbers::pi_v<float>);
    const Vec3 dir = up * cosT + side * (sinT * std::cos(phi)) + side2 * (sinT * std::sin(phi));
    Particle p;
    p.position = origin;
    p.velocity = dir * speed * (1 + Random::Range(-1.0f, 1.0f) * Clamp01(speedJitter));
    p.startColor = p.color = useColor2 ? Lerp(color, color2, Random::Value()) : color;
    p.size = size;
    // The floor keeps the fade in Update from dividing by zero.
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
  // A burst started here is already in the list when the loop below runs, so it moves and ages in
  // this same frame; stream particles are emitted after the loop and first move next Update.
  if (std::exchange(autoPlay_, false)) Play();
  const float dt = Time::delta();
  const Vec3 g(0, -9.81f * gravity, 0);
  for (Particle& p : particles_) {
    p.velocity += g * dt;
    p.position += p.velocity * dt;
    p.age += dt;
    p.color = p.startColor;
    if (fadeOut) p.color.a *= Clamp01(1 - p.age / p.lifetime);
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  if (emitting_) {
    // The carry keeps the rate right across frames: at rate 20 and dt 0.08, 1.6 emits 1 and keeps
    // 0.6, then 2.2 emits 2. Particles refused by maxParticles are not owed later.
    streamCarry_ += std::max(0.0f, rate) * dt;
    const int n = int(streamCarry_);
    streamCarry_ -= float(n);
    Emit(n);
  }
}

}  // namespace engine
