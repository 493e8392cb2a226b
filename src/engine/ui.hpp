// Screen-space UI: canvases with a reference resolution, rectangles laid out by anchors relative
// to their parent rectangle, graphics (Image, RawImage, Text), controls (Button, Slider, Toggle),
// canvas groups, and the runtime's UISystem that routes the pointer to the topmost control.
//
// Units. A canvas is measured in canvas units: its reference resolution scaled to the screen's
// shape (the usual width/height match blend, logarithmic, match 0.5). Screen pixels have their
// origin at the bottom left, like Input's pointer. The canvas object's transform is written so
// that world positions of UI objects are screen pixels: moving a UI object's transform moves its
// rectangle (the next layout turns the move into its anchoredPosition).
//
// For a renderer: call UISystem::Layout() then walk UISystem::DrawList(), back to front (canvases
// by sortOrder, then depth-first hierarchy order). Each item has the graphic, its rectangle
// (UIRect::screenCorners(): four pixel corners that carry rotation and scale) and the final colour
// (graphic colour × control tint × canvas-group alpha). Inactive objects and disabled graphics
// are not listed. UI is drawn over the 3D scene.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/event.hpp"
#include "engine/math.hpp"
#include "engine/texture.hpp"

namespace engine {

class Input;
class Canvas;
class UISystem;

// Axis-aligned rectangle: (x, y) is the bottom-left corner.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  static Rect MinMax(Vec2 min, Vec2 max) { return {min.x, min.y, max.x - min.x, max.y - min.y}; }
  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  Vec2 size() const { return {width, height}; }
  bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The rectangle of a UI object, relative to its parent's rectangle. Anchors are fractions of the
// parent rectangle (equal anchors: a point; apart: a stretch); the pivot is a fraction of this
// rectangle; anchoredPosition is the pivot's offset from the anchor point and sizeDelta what the
// size adds to the anchors' span, both in canvas units. Every UI object carries one: an object
// without one between two rectangles breaks the chain (its children measure against the nearest
// rectangle above, but their transforms are not written).
class UIRect : public Component {
 public:
  UIRect();
  ~UIRect() override;

  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};

  Vec2 size() const;         // canvas units
  Rect rect() const;         // around the pivot (pivot at 0,0), canvas units
  Rect worldRect() const;    // from the canvas's bottom-left corner, canvas units; anchors only
  // Pixel corners (bottom-left, top-left, top-right, bottom-right), through the transforms, so
  // rotated or scaled objects give their drawn corners.
  std::array<Vec2, 4> screenCorners() const;
  Rect screenRect() const;   // pixels: the box around screenCorners()
  bool ContainsScreenPoint(Vec2 pixel) const;
  Canvas* canvas() const;    // the root canvas this rectangle belongs to, or nullptr

  // Fills the parent: stretched anchors with the given insets (canvas units).
  void SetStretch(float left = 0, float bottom = 0, float right = 0, float top = 0);

  // Writes the layout into the transform (the UISystem does it for every rectangle each frame;
  // the accessors above do it for their own chain of parents).
  void ApplyLayout();

  void Awake() override;  // lays out at once, so world positions hold from the start

 private:
  friend class UISystem;
  struct Box;
  // What this rectangle's layout depends on, as it stood when it was last laid out: while all
  // of it stands, laying it out again would write what it already holds.
  struct Seen {
    static constexpr int kMaxChain = 6;
    bool valid = false;
    bool active = false;
    bool rootCanvas = false;  // the rectangle of a root canvas (its transform is driven whole)
    Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Vec3 localPosition;
    Quat localRotation;
    Vec3 localScale;
    Mat4 parentWorld;           // root canvas with a parent object
    const Canvas* canvas = nullptr;  // root canvas: its component, for its scale inputs
    Vec2 reference;
    float match = 0;
    // The parents up to the nearest one with a rectangle (a root canvas: up to the root);
    // -1: deeper than kMaxChain, always checked by a layout.
    const SceneObject* chain[kMaxChain] = {};
    int chainLength = 0;
    bool chainEndsAtRect = false;  // the last of chain carries a rectangle (else it is a root)
    uint64_t parentVersion = 0;    // that rectangle's laidVersion_ then: its size as this read it
    int scaleMode = 0;             // root canvas: its Canvas::ScaleMode
  };
  Box Measure() const;
  // The rectangles from this one up, as RefreshChain() found them.
  struct Chain {
    static constexpr int kMax = 64;
    UIRect* rects[kMax];
    int n = 0;
    bool settled = false;  // none of them needed laying out
  };
  void RefreshChain(Chain* found = nullptr) const;
  std::array<Vec2, 4> WorkOutCorners() const;  // screenCorners() once the chain is laid out
  // Fills seen_; laidOut: right after the UISystem's layout wrote this rectangle.
  void RememberLayout(bool laidOut = false);
  bool LayoutChanged() const;  // something in seen_ no longer stands
  bool InputsChanged() const;  // the same, activity aside, as if the rectangle were active
  // The parent rectangle has not been laid out since this one read its size (call once
  // InputsChanged() is false: the chain up to it is still the same objects).
  bool ParentAsSeen() const;
  // Laying this rectangle out again would write what it holds, given that the same holds for
  // every rectangle above it: the UI's last layout wrote it and nothing it read has changed.
  bool Settled() const;
  bool laidOut_ = false;  // seen_ was remembered right after a layout by the UISystem
  uint64_t laidVersion_ = 0;  // names the seen_ remembered then (unique in the process)
  // screenCorners() as last worked out with the chain settled, and what it came from: this
  // transform's world pose and the chain's remembered layouts.
  struct CornersMemo {
    static constexpr int kMax = 8;
    uint64_t stamp = 0;  // 0: none
    int n = 0;
    const UIRect* chain[kMax] = {};
    uint64_t versions[kMax] = {};
    std::array<Vec2, 4> corners{};
  };
  mutable CornersMemo corners_;
  mutable Vec3 lastWritten_{0, 0, 0};
  Seen seen_;
  UISystem* system_;
};

// Root of a UI tree. Its object's transform and rectangle are driven: the rectangle covers the
// screen. A canvas below another canvas is laid out and drawn as part of the outer one.
class Canvas : public Component {
 public:
  inline static const Vec2 kPortraitReference{1080, 1920};
  inline static const Vec2 kLandscapeReference{1920, 1080};

  Canvas();
  ~Canvas() override;

  // How the reference meets the screen: blended between matching its width and its height, or
  // scaled by the tighter axis, so the whole reference fits on any screen shape (the canvas is
  // then at least the reference in both directions, and the spare room goes to the looser axis).
  enum class ScaleMode { MatchWidthOrHeight, Expand };

  Vec2 referenceResolution = kPortraitReference;  // canvas units the design was made for
  ScaleMode scaleMode = ScaleMode::MatchWidthOrHeight;
  float matchWidthOrHeight = 0.5f;                // 0 match width, 1 match height (MatchWidthOrHeight)
  int sortOrder = 0;                              // higher is drawn later (on top)
  // Laid out in the part of the screen the UISystem leaves free (clear of an ad banner); false
  // for what covers the whole screen on purpose (the banner itself, full-screen ads).
  bool keepsClearOfReserved = true;

  float scaleFactor() const;  // pixels per canvas unit
  Vec2 size() const;          // canvas units covering the area the canvas is laid out in
  Vec2 screenSize() const;    // pixels of that area
  Rect screenArea() const;    // that area, in screen pixels: the screen, or its free part
  bool isRootCanvas() const;

  void Awake() override;  // adds the UIRect when the object lacks one

 private:
  UISystem* system_;
};

// Fades and locks a subtree: the fader overlay and modal panels use it.
class CanvasGroup : public Component {
 public:
  float alpha = 1;                  // multiplies the alpha of every graphic below
  bool interactable = true;         // false: controls below cannot be used
  bool blocksRaycasts = true;       // false: the pointer passes through everything below
  bool ignoreParentGroups = false;  // start afresh instead of combining with groups above
};

// Lifts a subtree (a modal dialogue with its dim) out of its canvas's place in the draw order:
// it is drawn and hit as though it were a root canvas of this sortOrder (never below its own
// canvas), so it covers canvases between the two, such as house-ad views over a screen.
class ModalLayer : public Component {
 public:
  inline static constexpr int kDefaultSortOrder = 200;  // above the screens and their house views
  int sortOrder = kDefaultSortOrder;
};

// Base of everything drawn on a canvas.
class UIGraphic : public Component {
 public:
  enum class Kind { Image, RawImage, Text };
  virtual Kind kind() const = 0;

  Color color{1, 1, 1, 1};
  bool raycastTarget = true;  // catches the pointer (and so blocks what lies below)

  UIRect* rectTransform() const;
};

// A coloured (optionally textured) rectangle, with rounded corners and a partial fill.
class Image : public UIGraphic {
 public:
  enum class FillMethod { None, Horizontal, Vertical, Radial360 };
  Kind kind() const override { return Kind::Image; }

  std::shared_ptr<Texture> texture;  // nullptr: a flat colour
  FillMethod fillMethod = FillMethod::None;
  float fillAmount = 1;       // 0..1 of the fill shown (ignored for FillMethod::None)
  // Where the fill starts: Horizontal 0 left / 1 right; Vertical 0 bottom / 1 top;
  // Radial360 0 bottom, 1 right, 2 top, 3 left.
  int fillOrigin = 0;
  bool fillClockwise = true;  // Radial360 direction
  float cornerRadius = 0;     // canvas units
  bool preserveAspect = false;  // fit the texture inside the rectangle without stretching
};

// A texture shown as it is (downloaded pictures, video frames), through a UV window.
class RawImage : public UIGraphic {
 public:
  Kind kind() const override { return Kind::RawImage; }
  std::shared_ptr<Texture> texture;
  Rect uvRect{0, 0, 1, 1};  // part of the texture shown, in 0..1 texture coordinates (y up)
  bool preserveAspect = false;
};

enum class TextAlign { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

// A label. With richText, <b>, <i> and <color=#RRGGBB[AA]> (or a colour name) mark runs; see ParseRichText.
class Text : public UIGraphic {
 public:
  Text() { raycastTarget = false; }  // labels let the pointer through to what they label
  Kind kind() const override { return Kind::Text; }
  std::string text;
  float fontSize = 48;  // canvas units
  TextAlign alignment = TextAlign::MiddleCenter;
  bool bold = false;
  bool richText = true;
  bool wrap = true;         // break lines at the rectangle's width (a word longer than a line between its characters)
  bool bestFit = false;     // shrink the text (to 60 % at most) until it fits, instead of breaking a word
  bool ellipsis = false;    // one line: shrink (to 60 % at most), then cut with "…" to fit (see text_fit.hpp)
  bool balanced = false;    // wrapped lines made as even as they can be in as few lines (no lone last word)
  float lineSpacing = 1;    // multiple of the font's line height
};

// One run of text with one style.
struct TextRun {
  std::string text;
  Color color;
  bool bold = false;
  bool italic = false;
};
// Splits rich text into runs; unknown or malformed tags are kept as text.
std::vector<TextRun> ParseRichText(const std::string& text, Color baseColor, bool baseBold = false);

// Base of the controls the pointer can use. The control's graphic is tinted by its state.
class Selectable : public Component {
 public:
  bool interactable = true;
  Ref<UIGraphic> targetGraphic;  // tinted by state; empty: the first graphic on this object
  Color normalColor{1, 1, 1, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  // interactable, live, and no CanvasGroup above forbids it.
  bool IsInteractable() const;
  bool pressed() const { return pressed_; }  // the pointer holds it and is over it
  Color currentColor() const;                // the tint for the current state
  UIGraphic* graphic() const;                // the tinted graphic, or nullptr

 protected:
  friend class UISystem;
  virtual void OnPointerDown(Vec2 pixel) { (void)pixel; }
  virtual void OnPointerDrag(Vec2 pixel) { (void)pixel; }
  virtual void OnPointerUp(Vec2 pixel, bool over) {
    (void)pixel;
    (void)over;
  }
  bool pressed_ = false;
};

// Listeners of a button's click, called in the order they were added.
class ButtonClickedEvent {
 public:
  HandlerKey AddListener(std::function<void()> fn) { return event_.Add(std::move(fn)); }
  void RemoveListener(const HandlerKey& key) { event_.Remove(key); }
  void RemoveAllListeners() { event_.Clear(); }
  void Invoke() { event_.Invoke(); }
  size_t listenerCount() const { return event_.size(); }

 private:
  Event<> event_;
};

// Clicks when the pointer is pressed and released over it.
class Button : public Selectable {
 public:
  ButtonClickedEvent onClick;
  // Invokes onClick when the button is interactable (and live); for code and tests.
  void Click();

 protected:
  void OnPointerUp(Vec2 pixel, bool over) override;
};

// Marks the button on its object as the one the cancel key (Esc, a controller's Start) presses:
// a dialogue's Close or Cancel, a screen's Back, a level's pause button. Of the marked buttons the
// pointer could reach at their centre, the one drawn on top is pressed.
class CancelButton : public Component {};

// A value between minValue and maxValue, dragged along the slider's rectangle.
class Slider : public Selectable {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  Direction direction = Direction::LeftToRight;
  Ref<UIRect> fillRect;    // stretched from the start to the value (anchors driven)
  Ref<UIRect> handleRect;  // placed at the value (anchors driven)
  Event<float> onValueChanged;  // raised with the new value when it changes

  float value() const;             // clamped to the current range (and rounded if wholeNumbers)
  float normalizedValue() const;   // 0..1 along the range
  void SetValue(float v);          // clamps; raises onValueChanged if the value changed
  void SetValueWithoutNotify(float v);
  void SetNormalizedValue(float t);

  void Awake() override;
  void LateUpdate() override;  // follows range changes made through the fields

 protected:
  void OnPointerDown(Vec2 pixel) override;
  void OnPointerDrag(Vec2 pixel) override;

 private:
  float Constrain(float v) const;
  void SetFromPointer(Vec2 pixel);
  void UpdateVisuals();
  float value_ = 0;
};

// An on/off switch, flipped by a tap (press and release over it).
class Toggle : public Selectable {
 public:
  Ref<UIGraphic> checkmark;   // enabled exactly while on
  Event<bool> onValueChanged;  // raised with the new state when it changes

  bool isOn() const { return isOn_; }
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);

  void Awake() override;

 protected:
  void OnPointerUp(Vec2 pixel, bool over) override;

 private:
  void UpdateVisuals();
  bool isOn_ = false;
};

// The runtime's UI: canvases, layout, draw order and pointer routing. The pointer is routed in
// the input phase, before any Update of the frame; a handler may destroy what it clicked.
class UISystem {
 public:
  UISystem() = default;
  UISystem(const UISystem&) = delete;
  UISystem& operator=(const UISystem&) = delete;

  // Input phase of each frame: lays out, then presses, drags and releases the control under the
  // pointer (button 0). A press captures the topmost interactable control under the pointer; a
  // raycast-target graphic above it (a modal panel, a fader) blocks it. Clicks run here, and so
  // does the cancel key's press of the topmost reachable CancelButton.
  void ProcessPointer(Input& input, Vec2 screenSize);
  // The button the cancel key would press now, or nullptr.
  Button* CancelTarget() const;
  // Writes every live canvas tree's layout into its transforms. Does nothing when nothing a
  // layout reads has changed since the last one: the rectangles' fields and transforms, the
  // objects' parents and activity, the rectangles and canvases there are, the canvases'
  // reference sizes and the screen size.
  void Layout();
  bool layoutEveryFrame = false;  // lay out whether anything changed or not (the reference for tests)
  uint64_t layoutPasses() const { return layoutPasses_; }  // layouts that wrote anything, so far

  struct DrawItem {
    UIGraphic* graphic;  // Image, RawImage or Text (see graphic->kind())
    UIRect* rect;        // its rectangle; rect->screenCorners() for the pixels
    Canvas* canvas;      // the root canvas
    Color color;         // graphic colour × control tint, alpha × canvas-group alpha
    int depth;           // nesting below the canvas
  };
  // Everything to draw, back to front. Call Layout() first.
  std::vector<DrawItem> DrawList() const;
  // Live root canvases, back to front: by sortOrder, then creation order.
  std::vector<Canvas*> canvases() const;

  // The control a press at pixel would capture: nullptr when nothing is there, when something
  // non-interactive covers it, or when the control is not interactable.
  Selectable* SelectableAt(Vec2 pixel) const;
  // The topmost graphic or control at pixel that catches the pointer, interactable or not.
  Component* RaycastAt(Vec2 pixel) const;
  bool IsPointerOverUI(Vec2 pixel) const { return RaycastAt(pixel) != nullptr; }
  Selectable* captured() const { return captured_.get(); }

  Vec2 screenSize() const;  // pixels, from the backend

  // A part of the screen kept for something drawn over the UI (an ad banner): `area` answers it
  // in pixels for a screen size (an empty rectangle: nothing kept). Canvases that keep clear of it
  // are laid out in the largest strip of the screen above or below it, again whenever it or the
  // screen changes. An empty function keeps nothing.
  void SetReservedArea(std::function<Rect(Vec2 screen)> area);
  Rect reservedArea() const;  // pixels; width or height 0: none
  Rect freeArea() const;      // pixels: the screen less the reserved strip

  // Used by Canvas and UIRect.
  void NoteRectGoing() { ++going_; }  // a rectangle or canvas starts being destroyed
  void Register(Canvas* c);
  void Unregister(Canvas* c);
  void Register(UIRect* r);
  void Unregister(UIRect* r);

 private:
  struct Candidate;
  void Collect(std::vector<Candidate>* hits, std::vector<DrawItem>* draws) const;
  const Candidate* TopHit(const std::vector<Candidate>& hits, Vec2 pixel) const;
  bool SameLiveCanvases() const;  // the live root canvases are the ones of the last full layout
  // What a rectangle's layout reads beyond its own chain is as the last full layout saw it:
  // the rectangles and canvases there are (none going), and the screen size.
  bool LaidSurroundingsStand() const;
  friend class UIRect;

  std::vector<Canvas*> canvases_;  // every canvas alive, in creation order
  std::vector<UIRect*> rects_;     // every rectangle alive, in creation order
  Ref<Selectable> captured_;
  // What the last layout of everything saw.
  uint64_t generation_ = 1;  // grows whenever a canvas or rectangle comes or goes
  uint64_t laidGeneration_ = 0;
  uint64_t going_ = 0;       // rectangles and canvases that started being destroyed, so far
  uint64_t laidGoing_ = ~uint64_t(0);
  uint64_t laidActivity_ = 0;  // SceneObject::activityChanges() at the last layout
  // The rectangles last remembered active, in rects_ order: while no object's activity changes
  // and no rectangle comes or goes, the only ones that can have changed.
  std::vector<UIRect*> activeRects_;
  void NoteActiveRects();
  Vec2 laidScreen_{-1, -1};
  Rect laidFree_{-1, -1, -1, -1};
  std::function<Rect(Vec2)> reserved_;
  std::vector<const Canvas*> laidCanvases_;
  uint64_t layoutPasses_ = 0;
};

}  // namespace engine
