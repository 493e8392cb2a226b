// The level's framing: what is still to play, the free part of the screen, and the focus and lens
// that put the one inside the other.
#include "game/level/camera_framing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "engine/backend.hpp"
#include "engine/render_components.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "football/ai.hpp"
#include "football/camera_parent.hpp"
#include "football/player_controller.hpp"
#include "football/top_down_camera.hpp"

namespace game {
namespace {

using engine::Vec2;
using engine::Vec3;

constexpr float kBodyHeight = 2.0f;   // a player's head above the pitch
constexpr float kBodyHalfWidth = 0.7f;
constexpr float kGoalHalfWidth = 3.2f;
constexpr float kGoalHeight = 2.5f;
constexpr float kMarginFraction = 0.03f;  // of the free area's size, kept clear around the framed points

float Radians(float degrees) { return degrees * 3.14159265f / 180.0f; }
float Degrees(float radians) { return radians * 180.0f / 3.14159265f; }

void AddBody(std::vector<Vec3>& out, Vec3 at, float halfWidth, float height) {
  for (float dx : {-halfWidth, halfWidth})
    for (float y : {0.0f, height}) out.push_back(at + Vec3(dx, y, 0));
}

// Where the points fall for one focus: their view directions (x / depth, y / depth) and the
// lens that frames them.
struct Spread {
  float uMin = 1e9f, uMax = -1e9f, wMin = 1e9f, wMax = -1e9f;
  bool ok = false;
};

}  // namespace

void CameraFraming::Awake() {
  engine::SceneObject* f = engine::SceneObject::Create("CameraFocus", &gameObject());
  focus_ = f;
}

void CameraFraming::Follow(PlayerController* chain) {
  chain_ = chain;
  snapUntil_ = engine::Time::unscaledTime() + 0.5;
  TopDownCamera* cam = camera.get();
  if (!cam || !focus_) return;
  if (chain && chain->ballRig) focus_->transform().SetPosition(chain->ballRig->transform().position());
  cam->target = focus_.get();
  if (cam->controller) cam->controller->target = focus_.get();
}

engine::Rect CameraFraming::FreeArea() const {
  const Vec2 screen = engine::Runtime::Current().backend().screenSize();
  float top = screen.y, bottom = 0;
  for (const auto& r : above)
    if (r) top = std::min(top, r->screenRect().yMin());
  for (const auto& r : below)
    if (r) bottom = std::max(bottom, r->screenRect().yMax());
  for (const auto& r : belowWhileShown)
    if (r && r->gameObject().activeInHierarchy()) bottom = std::max(bottom, r->screenRect().yMax());
  if (top - bottom < screen.y * 0.3f) {  // a layout that leaves almost nothing: use the middle
    bottom = screen.y * 0.2f;
    top = screen.y * 0.8f;
  }
  const float mx = screen.x * kMarginFraction, my = (top - bottom) * kMarginFraction;
  return {mx, bottom + my, screen.x - 2 * mx, top - bottom - 2 * my};
}

void CameraFraming::PointsToFrame(std::vector<Vec3>& out) const {
  out.clear();
  PlayerController* pc = chain_.get();
  if (!pc || pc->players.empty()) return;
  out.reserve(4 * pc->players.size() + 2);
  const size_t first = size_t(std::clamp<int32_t>(pc->currentPlayerIndex, 0, int32_t(pc->players.size()) - 1));
  const Vec3 kicker = pc->players[first] ? pc->players[first]->transform().position() : Vec3(0);
  const Vec3 goal = pc->players.back() ? pc->players.back()->transform().position() : kicker;
  Vec3 ahead = goal - kicker;
  ahead.y = 0;
  ahead = glm::length(ahead) > 1e-3f ? glm::normalize(ahead) : Vec3(0, 0, -1);

  for (size_t i = first; i < pc->players.size(); ++i) {
    if (!pc->players[i]) continue;
    const Vec3 p = pc->players[i]->transform().position();
    if (i + 1 == pc->players.size())
      AddBody(out, p, kGoalHalfWidth, kGoalHeight);
    else
      AddBody(out, p, kBodyHalfWidth, kBodyHeight);
  }
  // Room behind the kicker, so the player with the ball is not on the edge.
  out.push_back(kicker - ahead * 1.5f);
  if (pc->ballRig) out.push_back(pc->ballRig->transform().position());

  // The defenders still in the way, over the whole of their walk.
  engine::SceneObject* content = pc->gameObject().parent();
  if (!content) return;
  if (defenderSearch_.Stale(*content)) {
    defenders_.clear();
    for (Ai* ai : content->GetComponentsInSubtree<Ai>()) defenders_.emplace_back(ai);
  }
  out.reserve(out.size() + 12 * defenders_.size());
  // In any order: the framing takes only the extremes of the points.
  for (const engine::Ref<Ai>& ref : defenders_) {
    Ai* ai = ref.get();
    if (!ai || ai->destroying()) continue;  // a component destroyed on its own since
    Vec3 spots[3] = {ai->transform().position()};
    size_t count = 1;
    if (ai->canMoveLeftRight) {
      if (ai->LeftMovePoint) spots[count++] = ai->LeftMovePoint->transform().position();
      if (ai->RightMovePoint) spots[count++] = ai->RightMovePoint->transform().position();
    }
    for (const Vec3& s : std::span(spots, count)) {
      if (glm::dot(s - kicker, ahead) < 1.0f) continue;  // passed already
      AddBody(out, Vec3(s.x, 0, s.z), kBodyHalfWidth, kBodyHeight);
    }
  }
}

std::optional<CameraFraming::Framing> CameraFraming::Solve(const std::vector<Vec3>& points, const engine::Rect& area,
                                                           Vec3 from) const {
  TopDownCamera* cam = camera.get();
  if (!cam || !cam->controller || points.empty()) return std::nullopt;
  const Vec2 screen = engine::Runtime::Current().backend().screenSize();
  if (screen.x < 1 || screen.y < 1 || area.width < 1 || area.height < 1) return std::nullopt;
  const float aspect = screen.x / screen.y;
  // The camera hangs at a fixed offset in the rig, which sits above the focus and turns with it.
  const engine::Quat rigTurn = cam->controller->transform().rotation();
  const Vec3 rigAbove(0, cam->yTargetOffset, 0);
  const Vec3 offset = rigTurn * Vec3(0, cam->height, -cam->depth);
  const engine::Quat look = engine::LookRotation(-offset, Vec3(0, 1, 0));
  const engine::Quat toView = glm::inverse(look);
  // The free area in the view's slopes at a lens of tan(half angle) = 1.
  const float ax0 = (area.xMin() / screen.x) * 2 - 1, ax1 = (area.xMax() / screen.x) * 2 - 1;
  const float ay0 = (area.yMin() / screen.y) * 2 - 1, ay1 = (area.yMax() / screen.y) * 2 - 1;

  auto spread = [&](Vec3 f) {
    Spread s;
    const Vec3 eye = f + rigAbove + offset;
    for (const Vec3& p : points) {
      const Vec3 d = toView * (p - eye);
      if (d.z < 1.0f) return s;  // behind the lens: this focus cannot work
      const float u = d.x / d.z, w = d.y / d.z;
      s.uMin = std::min(s.uMin, u);
      s.uMax = std::max(s.uMax, u);
      s.wMin = std::min(s.wMin, w);
      s.wMax = std::max(s.wMax, w);
    }
    s.ok = true;
    return s;
  };
  // The narrowest lens that holds the spread, as tan(half angle).
  auto lens = [&](const Spread& s) {
    return std::max((s.uMax - s.uMin) / ((ax1 - ax0) * aspect), (s.wMax - s.wMin) / (ay1 - ay0));
  };
  // How far the spread's middle is from the area's middle, in slopes, for a lens.
  auto error = [&](const Spread& s, float t) {
    return Vec2((s.uMin + s.uMax) * 0.5f - (ax0 + ax1) * 0.5f * t * aspect, (s.wMin + s.wMax) * 0.5f - (ay0 + ay1) * 0.5f * t);
  };

  const float tMin = std::tan(Radians(minFieldOfView) * 0.5f), tMax = std::tan(Radians(maxFieldOfView) * 0.5f);
  Vec3 f(from.x, 0, from.z);
  // Sideways and forward along the rig's turn: the two ways the focus can move on the pitch.
  const Vec3 side = rigTurn * Vec3(1, 0, 0), forward = rigTurn * Vec3(0, 0, 1);
  float t = tMax;
  for (int round = 0; round < 12; ++round) {
    Spread s = spread(f);
    if (!s.ok) {
      f -= forward * 5.0f;  // points behind the camera: step back
      continue;
    }
    t = std::clamp(lens(s), tMin, tMax);
    const Vec2 e = error(s, t);
    if (std::abs(e.x) < 1e-4f && std::abs(e.y) < 1e-4f) break;
    // Newton step on the two moves, with the lens held.
    constexpr float h = 0.05f;
    const Spread sx = spread(f + side * h), sz = spread(f + forward * h);
    if (!sx.ok || !sz.ok) break;
    const Vec2 dx = (error(sx, t) - e) / h, dz = (error(sz, t) - e) / h;
    const float det = dx.x * dz.y - dz.x * dx.y;
    if (std::abs(det) < 1e-9f) break;
    const float mx = (-e.x * dz.y + dz.x * e.y) / det;
    const float mz = (-dx.x * e.y + dx.y * e.x) / det;
    f += side * std::clamp(mx, -30.0f, 30.0f) + forward * std::clamp(mz, -30.0f, 30.0f);
    f.y = 0;
  }
  return Framing{f, Degrees(2 * std::atan(t))};
}

void CameraFraming::Apply(const Framing& f) {
  TopDownCamera* cam = camera.get();
  engine::Camera* lensOwner = cam ? cam->GetComponent<engine::Camera>() : nullptr;
  if (!lensOwner || !focus_) return;
  // The wheel changed the lens since this component last set it: keep that as the player's zoom.
  if (lastWritten_) zoomOffset_ = std::clamp(zoomOffset_ + lensOwner->fieldOfView - *lastWritten_, -20.0f, 20.0f);
  Vec3 at = f.focus;
  if (engine::Time::unscaledTime() <= snapUntil_ || !lens_) {
    lens_ = f.fieldOfView;
  } else {
    const float k = 1 - std::exp(-engine::Time::unscaledDelta() / std::max(0.01f, glideSeconds));
    const Vec3 was = focus_->transform().position();
    at = was + (at - was) * k;
    *lens_ += (f.fieldOfView - *lens_) * k;
  }
  focus_->transform().SetPosition(at);
  lensOwner->fieldOfView = std::clamp(*lens_ + zoomOffset_, 10.0f, 100.0f);
  lastWritten_ = lensOwner->fieldOfView;
}

void CameraFraming::PitchForWindow() {
  TopDownCamera* cam = camera.get();
  if (!cam) return;
  if (!setUp_) setUp_ = Vec2(cam->height, cam->depth);
  const Vec2 screen = engine::Runtime::Current().backend().screenSize();
  float height = setUp_->x, depth = setUp_->y;
  if (screen.x > screen.y) {
    // The same distance from the rig, turned to the flatter angle (never steeper than set up).
    const float distance = std::sqrt(height * height + depth * depth);
    const float pitch = std::min(Radians(wideWindowPitch), std::atan2(height, std::abs(depth)));
    height = distance * std::sin(pitch);
    depth = (depth < 0 ? -1.0f : 1.0f) * distance * std::cos(pitch);
  }
  cam->height = height;
  cam->depth = depth;
}

void CameraFraming::Update() {
  // A new level (or the same one built anew) brings its own chain.
  if (!chain_ || !chain_->isLive())
    if (PlayerController* live = engine::SceneObject::FindComponent<PlayerController>()) Follow(live);
  PlayerController* pc = chain_.get();
  // A lost level holds the view where the loss happened.
  if (!pc || pc->isGameOver || !pc->gameObject().activeInHierarchy()) return;
  TopDownCamera* cam = camera.get();
  if (!cam || !cam->controller) return;
  // The rig follows the focus only while it tracks its target; a pan moves the view itself.
  if (!cam->controller->trackPlayer) return;
  PitchForWindow();
  PointsToFrame(points_);
  const std::optional<Framing> f = Solve(points_, FreeArea(), focus_->transform().position());
  if (f) Apply(*f);
}

}  // namespace game
