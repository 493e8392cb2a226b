// UI layout, controls, draw order and pointer routing.
#include "engine/ui.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/input.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"

namespace engine {
namespace {

// Lays out rectangles below root canvases, gathers what is drawn and routes the pointer to
// controls. Layout writes transforms from parent to child and remembers the inputs of each
// rectangle, so a later pass can start at the rectangles whose inputs changed. Queries between
// passes bring their own parents up to date through RefreshChain. Drawing and hit tests share the
// walk in Collect, so both agree on what lies on top. ProcessPointer lays out first, then sends
// press, drag and release to one captured control. Canvases and rectangles register themselves on
// construction, and each arrival or departure bumps generation_, which forces a full pass.
Vec2 LerpVec(Vec2 a, Vec2 b, Vec2 t) { return a + (b - a) * t; }

Canvas* RootCanvasOn(const SceneObject& o) {
  Canvas* c = o.GetComponent<Canvas>();
  return c && c->isRootCanvas() ? c : nullptr;
}

// Looks strictly above o and passes over objects that carry no rectangle.
UIRect* ParentRect(const SceneObject& o) {
  for (SceneObject* a = o.parent(); a; a = a->parent())
    if (UIRect* r = a->GetComponent<UIRect>()) return r;
  return nullptr;
}

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Calls fn for each component of type T on o (as GetComponents<T> lists them, without making
// the list) until fn returns true; true if it did. fn must not add or remove components.
template <typename T, typename Fn>
bool UntilComponent(const SceneObject& o, Fn fn) {
  for (const auto& c : o.components())
    if (!c->destroying())
      if (T* t = ComponentAs<T>(c.get()))
        if (fn(t)) return true;
  return false;
}

}  // namespace

// ---- UIRect ----

// This rectangle's size and bottom-left corner in canvas units; one walk up the parents.
struct UIRect::Box {
  Vec2 size;
  Vec2 worldMin;
};

// Works from the anchors, offsets and pivots alone, without the rotation or scale of any
// transform.
UIRect::Box UIRect::Measure() const {
  const SceneObject& o = gameObject();
  if (Canvas* c = RootCanvasOn(o)) return {c->size(), {0, 0}};
  Box p{};
  if (UIRect* pr = ParentRect(o))
    p = pr->Measure();
  else
    p = {Runtime::Current().ui().screenSize(), {0, 0}};
  // With a parent of 800 x 600 at (0, 0), anchors (0, 0) to (1, 1), sizeDelta (-20, -20), a
  // centred pivot and no offset, the size is 780 x 580, the pivot lands on (400, 300) and the
  // corner on (10, 10).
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
  // The pivot is the origin of local space: 100 x 40 with a centred pivot gives (-50, -20, 100,
  // 40).
  return {-pivot.x * sz.x, -pivot.y * sz.y, sz.x, sz.y};
}

Rect UIRect::worldRect() const {
  // Must come before Measure: a transform moved by code is turned into anchoredPosition there, and
  // Measure reads only the latter.
  RefreshChain();
  const Box g = Measure();
  return {g.worldMin.x, g.worldMin.y, g.size.x, g.size.y};
}

// Each canvas found higher up replaces the one before, so the result is the outermost, not the
// nearest.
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
    // A hit needs the same rectangles in the same order with the same versions. RememberLayout
    // gives a new version each time, so corners from an older layout cannot match.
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
  // With no canvas above there is no mapping to pixels, so the measured units are used as they
  // are. Both branches give the corners in the order bottom left, top left, top right, bottom
  // right.
  if (!canvas()) {
    const Box g = Measure();
    const Rect w{g.worldMin.x, g.worldMin.y, g.size.x, g.size.y};
    return {Vec2{w.xMin(), w.yMin()}, Vec2{w.xMin(), w.yMax()}, Vec2{w.xMax(), w.yMax()}, Vec2{w.xMax(), w.yMin()}};
  }
  // Laid out just above: measured without laying out the chain a second time.
  const Vec2 sz = Measure().size;
  const Rect r{-pivot.x * sz.x, -pivot.y * sz.y, sz.x, sz.y};
  // The root canvas's scale is part of this matrix, so the results are screen pixels and follow
  // any rotation.
  const Mat4 m = transform().localToWorld();
  auto at = [&](float x, float y) { return Vec2(m * Vec4(x, y, 0, 1)); };
  return {at(r.xMin(), r.yMin()), at(r.xMin(), r.yMax()), at(r.xMax(), r.yMax()), at(r.xMax(), r.yMin())};
}

// The upright box around the four corners; for a rotated rectangle it is larger than the rectangle
// itself.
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
  // The point is taken into local space instead of testing screenRect, so a rotated rectangle is
  // hit only inside its real outline.
  const Vec3 local = transform().InverseTransformPoint(Vec3(pixel, 0));
  if (!std::isfinite(local.x) || !std::isfinite(local.y)) return false;  // scaled to nothing
  return rect().Contains(Vec2(local));
}

void UIRect::SetStretch(float left, float bottom, float right, float top) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  // Insets of 10 left and 30 right with pivot 0.5 give a width delta of -40 and an offset of 10 *
  // 0.5 - 30 * 0.5 = -10. In a parent 200 wide that is 160 wide, starting at 10.
  sizeDelta = {-(left + right), -(bottom + top)};
  // With stretched anchors the pivot sits at its fraction of the inset rectangle.
  anchoredPosition = {left * (1 - pivot.x) - right * pivot.x, bottom * (1 - pivot.y) - top * pivot.y};
}

// Writes this object's transform only; Layout and RefreshChain call it from the top of the tree
// downwards.
void UIRect::ApplyLayout() {
  SceneObject& o = gameObject();
  Transform& t = o.transform();
  if (Canvas* c = RootCanvasOn(o)) {
    // The canvas maps canvas units to pixels: world positions below it are screen pixels.
    const Vec2 screen = c->screenSize();
    t.SetPosition(Vec3(pivot * screen, 0));
    t.SetRotation(Quat(1, 0, 0, 0));
    const float s = c->scaleFactor();
    const Vec3 ps = o.parent() ? o.parent()->transform().lossyScale() : Vec3(1);
    // Dividing by the parent's world scale cancels it: under a parent scaled by 2, a factor of 1.5
    // is written as 0.75. A parent axis scaled to 0 cannot be cancelled, so the plain factor is
    // used there.
    t.SetLocalScale(Vec3(ps.x != 0 ? s / ps.x : s, ps.y != 0 ? s / ps.y : s, ps.z != 0 ? s / ps.z : s));
    lastWritten_ = t.localPosition();
    return;
  }
  SceneObject* parentObj = o.parent();
  UIRect* pr = parentObj ? parentObj->GetComponent<UIRect>() : nullptr;
  if (!pr) return;  // the transform is not relative to a rectangle: leave it alone
  const Box pg = pr->Measure();
  // Measured from the parent's pivot, the origin of the child's local position: in a 200 x 100
  // parent with a centred pivot, anchors at (0, 0) give (-100, -50). If both the transform and
  // anchoredPosition were changed, the transform wins below.
  const Vec2 anchorPoint = -pr->pivot * pg.size + pg.size * LerpVec(anchorMin, anchorMax, pivot);
  // Code moved the transform since the last layout: the move becomes the new position.
  if (t.localPosition() != lastWritten_) anchoredPosition = Vec2(t.localPosition()) - anchorPoint;
  // Layout decides x and y only; z keeps what code gave it.
  const Vec3 lp(anchorPoint + anchoredPosition, t.localPosition().z);
  t.SetLocalPosition(lp);
  lastWritten_ = lp;
}

void UIRect::Awake() { RefreshChain(); }

UIRect::UIRect() : system_(&Runtime::Current().ui()) { system_->Register(this); }
UIRect::~UIRect() { system_->Unregister(this); }

// Takes the snapshot that LayoutChanged, InputsChanged and ParentAsSeen compare against. laidOut
// tells whether the transform now holds a layout that Settled may rely on.
void UIRect::RememberLayout(bool laidOut) {
  const SceneObject& o = gameObject();
  const Transform& t = o.transform();
  Seen& s = seen_;
  // One counter serves all rectangles, so no two snapshots share a version, not even those of
  // different rectangles.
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
  // A chain longer than kMaxChain is stored as -1. InputsChanged then reports a change every time,
  // so such a rectangle is laid out again rather than missed.
  s.chainLength = tooDeep ? -1 : n;
}

bool UIRect::LayoutChanged() const {
  const Seen& s = seen_;
  const SceneObject& o = gameObject();
  if (!s.valid || o.activeInHierarchy() != s.active) return true;
  // While hidden, changed inputs are not reported; turning active again differs from the snapshot
  // and is caught above.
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
  // The stored pointers are only compared, not followed. If the chain has become shorter, a is
  // null, differs from the stored entry and returns before the step to its parent.
  for (int i = 0; i < s.chainLength; ++i, a = a->parent())
    if (a != s.chain[i]) return true;
  // The walk above stopped at a rectangle (still there: none came or went since, or the layout
  // would be of everything) or at the root, which must still be one.
  if (!s.chainEndsAtRect && a != nullptr) return true;
  // For a root canvas, layout also writes rotation and scale, and reads the canvas settings and
  // the parent's world matrix, so these count as inputs here alone.
  if (s.rootCanvas) {
    if (t.localRotation() != s.localRotation || t.localScale() != s.localScale ||
        s.canvas->referenceResolution != s.reference || s.canvas->matchWidthOrHeight != s.match ||
        int(s.canvas->scaleMode) != s.scaleMode)
      return true;
    if (o.parent() && o.parent()->transform().localToWorld() != s.parentWorld) return true;
  }
  return false;
}

// Call it only after InputsChanged returned false: that has shown the stored parents to be the
// current ones, which the dereference below depends on.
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

// Brings the transforms from the topmost collected rectangle down to this one up to date, for a
// caller that cannot wait for the next Layout. It takes no snapshot; remembering is left to
// Layout.
void UIRect::RefreshChain(Chain* found) const {
  Chain local;
  Chain& c = found ? *found : local;
  UIRect** chain = c.rects;
  int n = 0;
  // Collected upwards, so index 0 is this rectangle and the highest index is the topmost one.
  for (SceneObject* o = &gameObject(); o && n < Chain::kMax; o = o->parent())
    if (UIRect* r = o->GetComponent<UIRect>()) chain[n++] = r;
  c.n = n;
  // From the top, the rectangles the last layout wrote and that nothing changed since would be
  // written what they hold: the layout starts below them.
  int top = n - 1;
  // In a chain of three where the top one is settled and the middle one changed, top stops at 1,
  // and the middle one and this one are written. A settled rectangle below a changed one is
  // written too, since its parent's size may differ.
  if (system_->LaidSurroundingsStand())
    while (top >= 0 && chain[top]->Settled()) --top;
  c.settled = top < 0;
  for (int i = top; i >= 0; --i) chain[i]->ApplyLayout();
}

// ---- Canvas ----

Canvas::Canvas() : system_(&Runtime::Current().ui()) { system_->Register(this); }
Canvas::~Canvas() { system_->Unregister(this); }

Vec2 Canvas::screenSize() const { return system_->screenSize(); }

float Canvas::scaleFactor() const {
  // At least 1 on each side, so a screen or reference of size 0 leads to no division by zero and
  // no logarithm of zero.
  const Vec2 screen = glm::max(screenSize(), Vec2(1, 1));
  const Vec2 ref = glm::max(referenceResolution, Vec2(1, 1));
  // The smaller ratio keeps the whole reference area visible: a 1000 x 1000 screen with a 500 x
  // 250 reference has ratios 2 and 4 and gets 2.
  if (scaleMode == ScaleMode::Expand) return std::min(screen.x / ref.x, screen.y / ref.y);
  const float lw = std::log2(screen.x / ref.x);
  const float lh = std::log2(screen.y / ref.y);
  // Blended between logarithms, so the midpoint is the geometric mean: ratios 2 and 4 with a match
  // of 0.5 give 2^1.5, about 2.83, not 3. A match of 0 follows the width, 1 the height.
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
  // Layout places a canvas through the rectangle on its object, so a canvas without one gets it
  // here.
  if (!r) r = gameObject().AddComponent<UIRect>();
  r->ApplyLayout();
}

// ---- graphics ----

UIRect* UIGraphic::rectTransform() const { return GetComponent<UIRect>(); }

// Splits text into runs of one style. Open tags are counted, so in "<b><b>x</b>y" the y is still
// bold, and a tag left open lasts to the end. A bold base counts as one open tag, which a "</b>"
// can close.
std::vector<TextRun> ParseRichText(const std::string& text, Color baseColor, bool baseBold) {
  std::vector<TextRun> runs;
  std::vector<Color> colors{baseColor};
  int bold = baseBold ? 1 : 0, italic = 0;
  std::string cur;
  // Must run before a tag changes the style, because the text gathered so far belongs to the old
  // one. Empty runs are dropped.
  auto flush = [&] {
    if (cur.empty()) return;
    runs.push_back({cur, colors.back(), bold > 0, italic > 0});
    cur.clear();
  };
  auto parseColor = [](const std::string& v, Color& out) {
    static const struct { const char* name; uint32_t rgb; } kNamed[] = {
        {"black", 0x000000}, {"white", 0xffffff}, {"red", 0xff0000}, {"green", 0x008000},
        {"blue", 0x0000ff}, {"yellow", 0xffff00}, {"orange", 0xffa500}, {"navy", 0x000080},
        {"grey", 0x808080}, {"gray", 0x808080}, {"cyan", 0x00ffff}, {"magenta", 0xff00ff}};
    // Six digits are RGB, eight are RGB and alpha: "#ff000080" splits into 0xff0000 and 0x80 /
    // 255, about 0.5.
    if (!v.empty() && v[0] == '#' && (v.size() == 7 || v.size() == 9)) {
      char* end = nullptr;
      const unsigned long x = std::strtoul(v.c_str() + 1, &end, 16);
      // strtoul stops at the first character that is not a hex digit; unless that is the end of
      // the string, the colour is refused and the tag stays visible as text.
      if (*end != '\0') return false;
      if (v.size() == 7)
        out = Color::FromHex(uint32_t(x));
      else
        out = Color::FromHex(uint32_t(x >> 8), float(x & 0xff) / 255.0f);
      return true;
    }
    for (auto& n : kNamed)
      if (v == n.name) {
        out = Color::FromHex(n.rgb);
        return true;
      }
    return false;
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const size_t close = text.find('>', i);
      if (close != std::string::npos) {
        const std::string tag = text.substr(i + 1, close - i - 1);
        bool known = true;
        Color c;
        if (tag == "b") {
          flush();
          ++bold;
        } else if (tag == "/b" && bold > 0) {
          flush();
          --bold;
        } else if (tag == "i") {
          flush();
          ++italic;
        } else if (tag == "/i" && italic > 0) {
          flush();
          --italic;
        } else if (tag.rfind("color=", 0) == 0 && parseColor(tag.substr(6), c)) {
          flush();
          // The base colour stays at the bottom of the stack, as "/color" pops only while more
          // than one entry is left.
          colors.push_back(c);
        } else if (tag == "/color" && colors.size() > 1) {
          flush();
          colors.pop_back();
        } else {
          known = false;
        }
        if (known) {
          i = close + 1;
          continue;
        }
      }
    }
    // Reached for plain text and for a '<' that opens no known tag. Only that one character is
    // copied, so in "<x<b>" the "<x" is kept as text and the "<b>" after it still works.
    cur += text[i++];
  }
  flush();
  return runs;
}

// ---- controls ----

bool Selectable::IsInteractable() const {
  if (!interactable || !isLive()) return false;
  // Any live group on the way up can switch the control off.
  for (const SceneObject* o = &gameObject(); o; o = o->parent()) {
    bool stop = false, blocked = false;
    UntilComponent<CanvasGroup>(*o, [&](CanvasGroup* g) {
      if (!g->isLive()) return false;
      if (!g->interactable) return blocked = true;
      // The flag ends the climb only after this object's own groups have been checked, so a group
      // that ignores its parents still counts itself.
      stop = stop || g->ignoreParentGroups;
      return false;
    });
    if (blocked) return false;
    if (stop) break;
  }
  return true;
}

Color Selectable::currentColor() const {
  if (!IsInteractable()) return disabledColor;
  return pressed_ ? pressedColor : normalColor;
}

UIGraphic* Selectable::graphic() const {
  if (UIGraphic* g = targetGraphic.get()) return g;
  return GetComponent<UIGraphic>();
}

void Button::Click() {
  // Tested here too, since Escape reaches Click without a press.
  if (!IsInteractable()) return;
  onClick.Invoke();
}

void Button::OnPointerUp(Vec2 pixel, bool over) {
  (void)pixel;
  // Letting go outside the button abandons the click.
  if (over) Click();
}

float Slider::Constrain(float v) const {
  // The limits may be given in either order.
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (!wholeNumbers) return v;
  const float wlo = std::ceil(lo), whi = std::floor(hi);
  // In a range of 0.5 to 2.5 the whole values are 1 and 2, so 2.5 rounds to 3 and is brought back
  // to 2. A range of 0.2 to 0.8 holds no whole number, and v stays unrounded.
  return wlo <= whi ? std::clamp(std::round(v), wlo, whi) : v;
}

// Constrained again on reading, because the limits may have changed since value_ was stored.
float Slider::value() const { return Constrain(value_); }

float Slider::normalizedValue() const {
  const float span = maxValue - minValue;
  // A reversed range works as well: from 10 to 0, the value 7.5 gives -2.5 / -10 = 0.25. An empty
  // range answers 0 instead of dividing by it.
  return std::abs(span) < 1e-12f ? 0.0f : Clamp01((value() - minValue) / span);
}

void Slider::SetValue(float v) {
  if (!std::isfinite(v)) return;
  const float before = value();
  value_ = Constrain(v);
  UpdateVisuals();
  // Compared with the constrained old value and raised after the visuals are updated, so listeners
  // see the new state and hear nothing when the value stays the same.
  if (value_ != before) onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) {
  if (!std::isfinite(v)) return;
  value_ = Constrain(v);
  UpdateVisuals();
}

void Slider::SetNormalizedValue(float t) { SetValue(minValue + (maxValue - minValue) * Clamp01(t)); }

void Slider::Awake() { UpdateVisuals(); }
// Repeated here so that changed limits or a changed direction show without a call to SetValue.
void Slider::LateUpdate() { UpdateVisuals(); }

void Slider::OnPointerDown(Vec2 pixel) { SetFromPointer(pixel); }
void Slider::OnPointerDrag(Vec2 pixel) { SetFromPointer(pixel); }

void Slider::SetFromPointer(Vec2 pixel) {
  UIRect* r = GetComponent<UIRect>();
  if (!r) return;
  const Vec3 local = transform().InverseTransformPoint(Vec3(pixel, 0));
  const Rect box = r->rect();
  const bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
  const float span = horizontal ? box.width : box.height;
  // Written as a negated comparison so that a NaN span is turned away along with one near zero.
  if (!(std::abs(span) > 1e-6f) || !std::isfinite(local.x) || !std::isfinite(local.y)) return;
  // In a box from -50 with width 100, a local x of 25 gives 0.75, or 0.25 from right to left.
  // Beyond the ends, SetNormalizedValue clamps, so a drag past the edge holds the limit.
  float t = horizontal ? (local.x - box.x) / span : (local.y - box.y) / span;
  if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1 - t;
  SetNormalizedValue(t);
}

// Only anchors are set; the transforms follow at the next layout. Both anchors of the handle
// coincide along the slider's axis, so its extent there comes from its own sizeDelta.
void Slider::UpdateVisuals() {
  const float t = normalizedValue();
  UIRect* fill = fillRect.get();
  UIRect* handle = handleRect.get();
  switch (direction) {
    case Direction::LeftToRight:
      if (fill) fill->anchorMin = {0, 0}, fill->anchorMax = {t, 1};
      if (handle) handle->anchorMin = {t, 0}, handle->anchorMax = {t, 1};
      break;
    case Direction::RightToLeft:
      // At t = 0.25 the fill spans 0.75 to 1 and the handle sits at 0.75.
      if (fill) fill->anchorMin = {1 - t, 0}, fill->anchorMax = {1, 1};
      if (handle) handle->anchorMin = {1 - t, 0}, handle->anchorMax = {1 - t, 1};
      break;
    case Direction::BottomToTop:
      if (fill) fill->anchorMin = {0, 0}, fill->anchorMax = {1, t};
      if (handle) handle->anchorMin = {0, t}, handle->anchorMax = {1, t};
      break;
    case Direction::TopToBottom:
      if (fill) fill->anchorMin = {0, 1 - t}, fill->anchorMax = {1, 1};
      if (handle) handle->anchorMin = {0, 1 - t}, handle->anchorMax = {1, 1 - t};
      break;
  }
}

void Toggle::SetIsOn(bool on) {
  // Setting the state it already has raises no event.
  if (on == isOn_) return;
  isOn_ = on;
  UpdateVisuals();
  onValueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  isOn_ = on;
  UpdateVisuals();
}

void Toggle::Awake() { UpdateVisuals(); }

void Toggle::OnPointerUp(Vec2 pixel, bool over) {
  (void)pixel;
  if (over && IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::UpdateVisuals() {
  if (UIGraphic* g = checkmark.get()) g->SetEnabled(isOn_);
}

// ---- UISystem ----

struct UISystem::Candidate {
  Component* target;  // a raycast-target graphic or a control
  SceneObject* object;
  UIRect* rect;
};

Vec2 UISystem::screenSize() const { return Runtime::Current().backend().screenSize(); }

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
  // Back to front; the stable sort keeps canvases of equal sortOrder in the order they registered.
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  return out;
}

// Compares in registration order, unsorted: a change of sortOrder alters what is drawn on top but
// no position, so it needs no layout.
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
      // Before the children are visited, so that each child's snapshot records this new version as
      // its parentVersion.
      r->RememberLayout(true);
    }
    for (size_t i = 0; i < o.childCount(); ++i) walk(*o.child(i));
  };
  // A full pass is due when canvases or rectangles came or went, the screen size changed, or the
  // set of live root canvases differs from the last one laid out.
  const bool everything = layoutEveryFrame || generation_ != laidGeneration_ || screenSize() != laidScreen_ ||
                          !SameLiveCanvases();
  if (everything) {
    ++layoutPasses_;
    laidCanvases_.clear();
    for (UIRect* r : rects_) r->laidOut_ = false;  // the walk marks the ones it writes
    for (Canvas* c : canvases()) walk(c->gameObject());
    // Filled in registration order rather than from the sorted canvases(), because
    // SameLiveCanvases compares entry by entry in that order.
    for (const Canvas* c : canvases_)
      if (c->isLive() && !c->gameObject().destroying() && c->isRootCanvas()) laidCanvases_.push_back(c);
    // Rectangles the walk did not reach are remembered as they are, so that a change that brings
    // one into a live canvas (its activity, its parents) is seen.
    for (UIRect* r : rects_)
      if (!r->seen_.valid || r->LayoutChanged()) r->RememberLayout();
    laidGeneration_ = generation_;
    laidGoing_ = going_;
    laidScreen_ = screenSize();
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
  // If a child comes before its changed parent in this list, the parent's later walk lays it out
  // again and renews its parentVersion.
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

// While this is false, RefreshChain relies on no snapshot and writes its whole chain.
bool UISystem::LaidSurroundingsStand() const {
  return !layoutEveryFrame && generation_ == laidGeneration_ && going_ == laidGoing_ && screenSize() == laidScreen_;
}

// The shorter list that Layout scans as long as no object's activity has changed.
void UISystem::NoteActiveRects() {
  activeRects_.clear();
  for (UIRect* r : rects_)
    if (r->seen_.valid && r->seen_.active) activeRects_.push_back(r);
}

// Walks each canvas depth first, parents before children, so both lists run from back to front.
// Either pointer may be null when that list is not wanted.
void UISystem::Collect(std::vector<Candidate>* hits, std::vector<DrawItem>* draws) const {
  struct Group {
    float alpha = 1;
    bool blocks = true;
  };
  const std::vector<Canvas*> roots = canvases();
  // Tints of the graphics that controls colour by their state.
  std::vector<std::pair<const UIGraphic*, Color>> tints;
  std::function<void(SceneObject&)> findControls = [&](SceneObject& o) {
    if (!o.activeInHierarchy() || o.destroying()) return;
    UntilComponent<Selectable>(o, [&](Selectable* s) {
      if (s->isLive())
        if (UIGraphic* g = s->graphic()) tints.emplace_back(g, s->currentColor());
      return false;
    });
    for (size_t i = 0; i < o.childCount(); ++i) findControls(*o.child(i));
  };
  // Gathered in a pass of its own, since a control may tint a graphic that the main walk reaches
  // before the control.
  if (draws)
    for (Canvas* c : roots) findControls(c->gameObject());

  Canvas* canvas = nullptr;
  // The group is passed by value: children inherit what this object's groups changed, siblings do
  // not.
  std::function<void(SceneObject&, Group, int)> walk = [&](SceneObject& o, Group g, int depth) {
    if (!o.activeInHierarchy() || o.destroying()) return;
    UntilComponent<CanvasGroup>(o, [&](CanvasGroup* cg) {
      if (!cg->isLive()) return false;
      // Resets what came from above before this group's own values apply: 0.8 under 0.5 gives 0.4,
      // but 0.8 when the parents are ignored.
      if (cg->ignoreParentGroups) g = Group{};
      g.alpha *= cg->alpha;
      g.blocks = g.blocks && cg->blocksRaycasts;
      return false;
    });
    if (UIRect* rect = o.GetComponent<UIRect>()) {
      for (const auto& owned : o.components()) {
        Component* c = owned.get();
        if (c->destroying() || !c->isLive()) continue;
        if (auto* gr = ComponentAs<UIGraphic>(c)) {
          if (draws) {
            Color col = gr->color;
            // Several controls may name the same graphic; their tints multiply.
            for (auto& [tg, tint] : tints)
              if (tg == gr) col = Multiply(col, tint);
            col.a *= g.alpha;
            draws->push_back({gr, rect, canvas, col, depth});
          }
          // Alpha plays no part here: a fully faded graphic still takes hits unless its group
          // stops blocking raycasts.
          if (hits && gr->raycastTarget && g.blocks) hits->push_back({gr, &o, rect});
        } else if (auto* s = ComponentAs<Selectable>(c)) {
          if (hits && g.blocks) hits->push_back({s, &o, rect});
        }
      }
    }
    for (size_t i = 0; i < o.childCount(); ++i) walk(*o.child(i), g, depth + 1);
  };
  for (Canvas* c : roots) {
    canvas = c;
    walk(c->gameObject(), Group{}, 0);
  }
}

std::vector<UISystem::DrawItem> UISystem::DrawList() const {
  std::vector<DrawItem> out;
  Collect(nullptr, &out);
  return out;
}

// Searches from the end, where the topmost candidates are. The result points into hits and is
// valid only while that vector lives unchanged.
const UISystem::Candidate* UISystem::TopHit(const std::vector<Candidate>& hits, Vec2 pixel) const {
  for (auto it = hits.rbegin(); it != hits.rend(); ++it)
    if (it->rect->ContainsScreenPoint(pixel)) return &*it;
  return nullptr;
}

Component* UISystem::RaycastAt(Vec2 pixel) const {
  std::vector<Candidate> hits;
  Collect(&hits, nullptr);
  const Candidate* h = TopHit(hits, pixel);
  return h ? h->target : nullptr;
}

Selectable* UISystem::SelectableAt(Vec2 pixel) const {
  std::vector<Candidate> hits;
  Collect(&hits, nullptr);
  const Candidate* h = TopHit(hits, pixel);
  // A graphic that belongs to no control still stops the press from reaching controls beneath it.
  if (!h) return nullptr;
  // The nearest control at or above what was hit takes the press; if it cannot, nothing does.
  for (SceneObject* o = h->object; o; o = o->parent()) {
    Selectable* live = nullptr;
    if (UntilComponent<Selectable>(*o, [&](Selectable* s) { return (live = s)->isLive(); }))
      return live->IsInteractable() ? live : nullptr;
    if (RootCanvasOn(*o)) break;
  }
  return nullptr;
}

Button* UISystem::CancelTarget() const {
  Button* target = nullptr;
  std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
    if (!o.activeInHierarchy() || o.destroying()) return;
    // A marked button counts only if a press at the centre of its screen rectangle would reach it,
    // so one covered by something else is passed over.
    if (CancelButton* mark = o.GetComponent<CancelButton>(); mark && mark->isLive())
      if (Button* b = o.GetComponent<Button>(); b && b->IsInteractable())
        if (UIRect* r = o.GetComponent<UIRect>(); r && SelectableAt(r->screenRect().center()) == b) target = b;
    for (size_t i = 0; i < o.childCount(); ++i) walk(*o.child(i));
  };
  for (Canvas* c : canvases()) walk(c->gameObject());  // back to front: the last one found is on top
  return target;
}

void UISystem::ProcessPointer(Input& input, Vec2 screen) {
  (void)screen;  // layout reads the backend's size, which this is
  // Laid out before any hit test, so the pointer is matched with this frame's positions.
  Layout();
  const Vec2 p = input.pointerPosition();
  // A control that was disabled or hidden while held loses the press without an OnPointerUp, so it
  // cannot click.
  if (captured_ && !captured_->IsInteractable()) {
    captured_->pressed_ = false;
    captured_.Reset();
  }
  // Press, hold and release are tested separately, so a press and release within one frame still
  // make a complete click.
  if (input.GetPointerDown(0)) {
    if (Selectable* old = captured_.get()) old->pressed_ = false;
    captured_ = SelectableAt(p);
    if (Selectable* s = captured_.get()) {
      s->pressed_ = true;
      s->OnPointerDown(p);
    }
  }
  if (input.GetPointer(0)) {
    if (Selectable* s = captured_.get()) {
      // The look follows whether the pointer is over the control, but the capture stays: moving
      // off and back on shows it pressed again, and drags continue outside it.
      s->pressed_ = SelectableAt(p) == s;
      if (captured_) s->OnPointerDrag(p);
    }
  }
  if (input.GetPointerUp(0)) {
    Ref<Selectable> released = captured_;
    // Let go before the callback, so that a handler finds no capture left from this press.
    captured_.Reset();
    if (Selectable* s = released.get()) {
      const bool over = SelectableAt(p) == s;
      // Cleared before OnPointerUp, whose handler may destroy the control; s is not touched after
      // that call.
      s->pressed_ = false;
      s->OnPointerUp(p, over);
    }
  }
  if (input.GetKeyDown(Key::Escape))
    if (Button* b = CancelTarget()) b->Click();
}

}  // namespace engine
