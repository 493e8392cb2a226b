// UI layout: rectangles placed by their anchors in their parents, canvases scaled to the
// screen, and the UI system's pass that lays out only what changed since the last frame.
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_internal.hpp"

namespace engine {
namespace {

using ui_detail::RootCanvasOn;

Vec2 LerpVec(Vec2 a, Vec2 b, Vec2 t) { return a + (b - a) * t; }

UIRect* ParentRect(const SceneObject& o) {
  for (SceneObject* a = o.parent(); a; a = a->parent())
    if (UIRect* r = a->GetComponent<UIRect>()) return r;
  return nullptr;
}

}  // namespace

// ---- UIRect ----

// This rectangle's size and bottom-left corner in canvas units; one walk up the parents.
struct UIRect::Box {
  Vec2 size;
  Vec2 worldMin;
};

UIRect::Box UIRect::Measure() const {
  const SceneObject& o = gameObject();
  if (Canvas* c = RootCanvasOn(o)) return {c->size(), {0, 0}};
  Box p{};
  if (UIRect* pr = ParentRect(o))
    p = pr->Measure();
  else
    p = {Runtime::Current().ui().screenSize(), {0, 0}};
  const Vec2 sz = p.size * (anchorMax - anchorMin) + sizeDelta;
  const Vec2 pivotAt = p.worldMin + p.size * LerpVec(anchorMin, anchorMax, pivot) + anchoredPosition;
  return {sz, pivotAt - pivot * sz};
}

Vec2 UIRect::size() const {
  RefreshChain();
  return Measure().size;
}

Rect UIRect::rect() const {
  const Vec2 sz = size();
  return {-pivot.x * sz.x, -pivot.y * sz.y, sz.x, sz.y};
}

Rect UIRect::worldRect() const {
  RefreshChain();
  const Box g = Measure();
  return {g.worldMin.x, g.worldMin.y, g.size.x, g.size.y};
}

Canvas* UIRect::canvas() const {
  Canvas* found = nullptr;
  for (const SceneObject* o = &gameObject(); o; o = o->parent())
    if (Canvas* c = o->GetComponent<Canvas>()) found = c;
  return found;
}

std::array<Vec2, 4> UIRect::screenCorners() const {
  Chain chain;
  RefreshChain(&chain);
  // With the chain as the last layout left it, the corners change only with this transform's
  // pose or with a layout of the chain since they were worked out.
  const bool memo = chain.settled && chain.n <= CornersMemo::kMax;
  uint64_t stamp = 0;
  if (memo) {
    stamp = transform().worldStamp();
    CornersMemo& m = corners_;
    bool same = m.stamp == stamp && m.n == chain.n;
    for (int i = 0; same && i < chain.n; ++i)
      same = m.chain[i] == chain.rects[i] && m.versions[i] == chain.rects[i]->laidVersion_;
    if (same) return m.corners;
  }
  const std::array<Vec2, 4> corners = WorkOutCorners();
  if (memo) {
    CornersMemo& m = corners_;
    m.stamp = stamp;
    m.n = chain.n;
    for (int i = 0; i < chain.n; ++i) {
      m.chain[i] = chain.rects[i];
      m.versions[i] = chain.rects[i]->laidVersion_;
    }
    m.corners = corners;
  }
  return corners;
}

std::array<Vec2, 4> UIRect::WorkOutCorners() const {
  if (!canvas()) {
    const Box g = Measure();
    const Rect w{g.worldMin.x, g.worldMin.y, g.size.x, g.size.y};
    return {Vec2{w.xMin(), w.yMin()}, Vec2{w.xMin(), w.yMax()}, Vec2{w.xMax(), w.yMax()}, Vec2{w.xMax(), w.yMin()}};
  }
  // Laid out just above: measured without laying out the chain a second time.
  const Vec2 sz = Measure().size;
  const Rect r{-pivot.x * sz.x, -pivot.y * sz.y, sz.x, sz.y};
  const Mat4 m = transform().localToWorld();
  auto at = [&](float x, float y) { return Vec2(m * Vec4(x, y, 0, 1)); };
  return {at(r.xMin(), r.yMin()), at(r.xMin(), r.yMax()), at(r.xMax(), r.yMax()), at(r.xMax(), r.yMin())};
}

Rect UIRect::screenRect() const {
  const auto c = screenCorners();
  Vec2 lo = c[0], hi = c[0];
  for (const Vec2& p : c) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return Rect::MinMax(lo, hi);
}

bool UIRect::ContainsScreenPoint(Vec2 pixel) const {
  RefreshChain();
  if (!canvas()) return worldRect().Contains(pixel);
  const Vec3 local = transform().InverseTransformPoint(Vec3(pixel, 0));
  if (!std::isfinite(local.x) || !std::isfinite(local.y)) return false;  // scaled to nothing
  return rect().Contains(Vec2(local));
}

void UIRect::SetStretch(float left, float bottom, float right, float top) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  sizeDelta = {-(left + right), -(bottom + top)};
  // With stretched anchors the pivot sits at its fraction of the inset rectangle.
  anchoredPosition = {left * (1 - pivot.x) - right * pivot.x, bottom * (1 - pivot.y) - top * pivot.y};
}

void UIRect::ApplyLayout() {
  SceneObject& o = gameObject();
  Transform& t = o.transform();
  if (Canvas* c = RootCanvasOn(o)) {
    // The canvas maps canvas units to pixels: world positions below it are screen pixels.
    const Rect area = c->screenArea();
    t.SetPosition(Vec3(area.min() + pivot * area.size(), 0));
    t.SetRotation(Quat(1, 0, 0, 0));
    const float s = c->scaleFactor();
    const Vec3 ps = o.parent() ? o.parent()->transform().lossyScale() : Vec3(1);
    t.SetLocalScale(Vec3(ps.x != 0 ? s / ps.x : s, ps.y != 0 ? s / ps.y : s, ps.z != 0 ? s / ps.z : s));
    lastWritten_ = t.localPosition();
    return;
  }
  SceneObject* parentObj = o.parent();
  UIRect* pr = parentObj ? parentObj->GetComponent<UIRect>() : nullptr;
  if (!pr) return;  // the transform is not relative to a rectangle: leave it alone
  const Box pg = pr->Measure();
  const Vec2 anchorPoint = -pr->pivot * pg.size + pg.size * LerpVec(anchorMin, anchorMax, pivot);
  // Code moved the transform since the last layout: the move becomes the new position.
  if (t.localPosition() != lastWritten_) anchoredPosition = Vec2(t.localPosition()) - anchorPoint;
  const Vec3 lp(anchorPoint + anchoredPosition, t.localPosition().z);
  t.SetLocalPosition(lp);
  lastWritten_ = lp;
}

void UIRect::Awake() { RefreshChain(); }

UIRect::UIRect() : system_(&Runtime::Current().ui()) { system_->Register(this); }
UIRect::~UIRect() { system_->Unregister(this); }

void UIRect::RememberLayout(bool laidOut) {
  const SceneObject& o = gameObject();
  const Transform& t = o.transform();
  Seen& s = seen_;
  static uint64_t versions = 0;
  laidOut_ = laidOut;
  laidVersion_ = ++versions;
  s.valid = true;
  s.active = o.activeInHierarchy();
  s.anchorMin = anchorMin;
  s.anchorMax = anchorMax;
  s.pivot = pivot;
  s.anchoredPosition = anchoredPosition;
  s.sizeDelta = sizeDelta;
  s.localPosition = t.localPosition();
  s.localRotation = t.localRotation();
  s.localScale = t.localScale();
  const Canvas* c = RootCanvasOn(o);
  s.rootCanvas = c != nullptr;
  s.canvas = c;
  if (c) {
    s.reference = c->referenceResolution;
    s.match = c->matchWidthOrHeight;
    s.scaleMode = int(c->scaleMode);
    s.parentWorld = o.parent() ? o.parent()->transform().localToWorld() : Mat4(1);
  }
  // A root canvas depends on every object above it (none may carry a canvas, their transforms
  // place it); any other rectangle on the objects up to the nearest rectangle.
  int n = 0;
  bool tooDeep = false;
  s.chainEndsAtRect = false;
  for (const SceneObject* a = o.parent(); a; a = a->parent()) {
    if (n == Seen::kMaxChain) {
      tooDeep = true;
      break;
    }
    s.chain[n++] = a;
    if (!c)
      if (const UIRect* pr = a->GetComponent<UIRect>()) {
        s.chainEndsAtRect = true;
        s.parentVersion = pr->laidVersion_;
        break;
      }
  }
  s.chainLength = tooDeep ? -1 : n;
}

bool UIRect::LayoutChanged() const {
  const Seen& s = seen_;
  const SceneObject& o = gameObject();
  if (!s.valid || o.activeInHierarchy() != s.active) return true;
  if (!s.active) return false;  // nothing is laid out below an inactive object
  return InputsChanged();
}

bool UIRect::InputsChanged() const {
  const Seen& s = seen_;
  const SceneObject& o = gameObject();
  if (s.chainLength < 0) return true;
  const Transform& t = o.transform();
  // The rectangle's fields and the local position, compared as floats (so -0 matches 0 and a
  // NaN matches nothing).
  if (anchorMin != s.anchorMin || anchorMax != s.anchorMax || pivot != s.pivot ||
      anchoredPosition != s.anchoredPosition || sizeDelta != s.sizeDelta || t.localPosition() != s.localPosition)
    return true;
  const SceneObject* a = o.parent();
  for (int i = 0; i < s.chainLength; ++i, a = a->parent())
    if (a != s.chain[i]) return true;
  // The walk above stopped at a rectangle (still there: none came or went since, or the layout
  // would be of everything) or at the root, which must still be one.
  if (!s.chainEndsAtRect && a != nullptr) return true;
  if (s.rootCanvas) {
    if (t.localRotation() != s.localRotation || t.localScale() != s.localScale ||
        s.canvas->referenceResolution != s.reference || s.canvas->matchWidthOrHeight != s.match ||
        int(s.canvas->scaleMode) != s.scaleMode)
      return true;
    if (o.parent() && o.parent()->transform().localToWorld() != s.parentWorld) return true;
  }
  return false;
}

bool UIRect::ParentAsSeen() const {
  const Seen& s = seen_;
  if (!s.chainEndsAtRect) return true;
  const UIRect* pr = s.chain[s.chainLength - 1]->GetComponent<UIRect>();
  return pr && pr->laidVersion_ == s.parentVersion;
}

bool UIRect::Settled() const {
  // Hidden since its last layout, a rectangle holds that layout while nothing it reads changed:
  // its own inputs, and the parent's size (a layout of the parent passes over it while hidden).
  return laidOut_ && seen_.valid && gameObject().activeInHierarchy() == seen_.active && !InputsChanged() &&
         ParentAsSeen();
}

void UIRect::RefreshChain(Chain* found) const {
  Chain local;
  Chain& c = found ? *found : local;
  UIRect** chain = c.rects;
  int n = 0;
  for (SceneObject* o = &gameObject(); o && n < Chain::kMax; o = o->parent())
    if (UIRect* r = o->GetComponent<UIRect>()) chain[n++] = r;
  c.n = n;
  // From the top, the rectangles the last layout wrote and that nothing changed since would be
  // written what they hold: the layout starts below them.
  int top = n - 1;
  if (system_->LaidSurroundingsStand())
    while (top >= 0 && chain[top]->Settled()) --top;
  c.settled = top < 0;
  for (int i = top; i >= 0; --i) chain[i]->ApplyLayout();
}

// ---- Canvas ----

Canvas::Canvas() : system_(&Runtime::Current().ui()) { system_->Register(this); }
Canvas::~Canvas() { system_->Unregister(this); }

Rect Canvas::screenArea() const {
  if (keepsClearOfReserved) return system_->freeArea();
  const Vec2 screen = system_->screenSize();
  return {0, 0, screen.x, screen.y};
}

Vec2 Canvas::screenSize() const { return screenArea().size(); }

float Canvas::scaleFactor() const {
  const Vec2 screen = glm::max(screenSize(), Vec2(1, 1));
  const Vec2 ref = glm::max(referenceResolution, Vec2(1, 1));
  if (scaleMode == ScaleMode::Expand) return std::min(screen.x / ref.x, screen.y / ref.y);
  const float lw = std::log2(screen.x / ref.x);
  const float lh = std::log2(screen.y / ref.y);
  return std::exp2(lw + (lh - lw) * Clamp01(matchWidthOrHeight));
}

Vec2 Canvas::size() const { return glm::max(screenSize(), Vec2(1, 1)) / scaleFactor(); }

bool Canvas::isRootCanvas() const {
  for (SceneObject* a = gameObject().parent(); a; a = a->parent())
    if (a->GetComponent<Canvas>()) return false;
  return true;
}

void Canvas::Awake() {
  UIRect* r = GetComponent<UIRect>();
  if (!r) r = gameObject().AddComponent<UIRect>();
  r->ApplyLayout();
}

// ---- UISystem ----

Vec2 UISystem::screenSize() const { return Runtime::Current().backend().screenSize(); }

void UISystem::SetReservedArea(std::function<Rect(Vec2 screen)> area) { reserved_ = std::move(area); }

Rect UISystem::reservedArea() const {
  if (!reserved_) return {};
  const Vec2 screen = screenSize();
  const Rect r = reserved_(screen);
  // Clipped to the screen: what lies outside takes nothing from it.
  const Vec2 lo = glm::clamp(r.min(), Vec2(0), screen);
  const Vec2 hi = glm::clamp(r.max(), Vec2(0), screen);
  if (!(hi.x > lo.x && hi.y > lo.y)) return {};
  return Rect::MinMax(lo, hi);
}

Rect UISystem::freeArea() const {
  const Vec2 screen = screenSize();
  const Rect all{0, 0, screen.x, screen.y};
  const Rect r = reservedArea();
  if (r.width <= 0 || r.height <= 0) return all;
  // The larger of the strips above and below the reserved part (a banner spans the width);
  // never less than a pixel high, so a canvas always has a shape.
  const float below = r.yMin(), above = screen.y - r.yMax();
  if (above >= below) return {0, r.yMax(), screen.x, std::max(1.0f, above)};
  return {0, 0, screen.x, std::max(1.0f, below)};
}

void UISystem::Register(Canvas* c) {
  canvases_.push_back(c);
  ++generation_;
}

void UISystem::Unregister(Canvas* c) {
  std::erase(canvases_, c);
  ++generation_;
}

void UISystem::Register(UIRect* r) {
  rects_.push_back(r);
  ++generation_;
}

void UISystem::Unregister(UIRect* r) {
  // From the back: a scene is destroyed children first, newest last.
  for (size_t i = rects_.size(); i-- > 0;)
    if (rects_[i] == r) {
      rects_.erase(rects_.begin() + std::ptrdiff_t(i));
      break;
    }
  ++generation_;
}

std::vector<Canvas*> UISystem::canvases() const {
  std::vector<Canvas*> out;
  for (Canvas* c : canvases_)
    if (c->isLive() && !c->gameObject().destroying() && c->isRootCanvas()) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  return out;
}

bool UISystem::SameLiveCanvases() const {
  size_t k = 0;
  for (const Canvas* c : canvases_) {
    if (!c->isLive() || c->gameObject().destroying() || !c->isRootCanvas()) continue;
    if (k >= laidCanvases_.size() || laidCanvases_[k] != c) return false;
    ++k;
  }
  return k == laidCanvases_.size();
}

void UISystem::Layout() {
  std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
    if (!o.activeInHierarchy() || o.destroying()) return;
    if (UIRect* r = o.GetComponent<UIRect>()) {
      r->ApplyLayout();
      r->RememberLayout(true);
    }
    for (size_t i = 0; i < o.childCount(); ++i) walk(*o.child(i));
  };
  const bool everything = layoutEveryFrame || generation_ != laidGeneration_ || screenSize() != laidScreen_ ||
                          freeArea() != laidFree_ || !SameLiveCanvases();
  if (everything) {
    ++layoutPasses_;
    laidCanvases_.clear();
    for (UIRect* r : rects_) r->laidOut_ = false;  // the walk marks the ones it writes
    for (Canvas* c : canvases()) walk(c->gameObject());
    for (const Canvas* c : canvases_)
      if (c->isLive() && !c->gameObject().destroying() && c->isRootCanvas()) laidCanvases_.push_back(c);
    // Rectangles the walk did not reach are remembered as they are, so that a change that brings
    // one into a live canvas (its activity, its parents) is seen.
    for (UIRect* r : rects_)
      if (!r->seen_.valid || r->LayoutChanged()) r->RememberLayout();
    laidGeneration_ = generation_;
    laidGoing_ = going_;
    laidScreen_ = screenSize();
    laidFree_ = freeArea();
    laidActivity_ = SceneObject::activityChanges();
    NoteActiveRects();
    return;
  }
  // Only rectangles whose inputs changed, with everything below them: every other rectangle
  // would be written what it holds. One found first, all laid out after. A rectangle last seen
  // inactive can only have changed if some object's activity did.
  const bool activityChanged = laidActivity_ != SceneObject::activityChanges();
  laidActivity_ = SceneObject::activityChanges();
  std::vector<UIRect*> changed;
  for (UIRect* r : activityChanged ? rects_ : activeRects_)
    if (!r->destroying() && r->LayoutChanged()) changed.push_back(r);
  if (changed.empty()) {
    if (activityChanged) NoteActiveRects();
    return;
  }
  ++layoutPasses_;
  for (UIRect* r : changed) {
    // Laid out only where a full layout reaches: below a live root canvas, on an active path.
    SceneObject& o = r->gameObject();
    bool reached = o.activeInHierarchy();
    const Canvas* root = nullptr;
    for (const SceneObject* a = &o; reached && a; a = a->parent()) {
      if (a->destroying()) reached = false;
      else if (const Canvas* c = RootCanvasOn(*a)) root = c;
    }
    reached = reached && root && std::find(laidCanvases_.begin(), laidCanvases_.end(), root) != laidCanvases_.end();
    if (reached)
      walk(o);
    else
      // Hidden since, it still holds its layout while neither it nor its parent's size changed.
      r->RememberLayout(r->laidOut_ && !r->InputsChanged() && r->ParentAsSeen());
  }
  if (activityChanged) NoteActiveRects();
}

bool UISystem::LaidSurroundingsStand() const {
  return !layoutEveryFrame && generation_ == laidGeneration_ && going_ == laidGoing_ && screenSize() == laidScreen_ &&
         freeArea() == laidFree_;
}

void UISystem::NoteActiveRects() {
  activeRects_.clear();
  for (UIRect* r : rects_)
    if (r->seen_.valid && r->seen_.active) activeRects_.push_back(r);
}

}  // namespace engine
