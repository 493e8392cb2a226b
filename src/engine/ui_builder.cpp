// UI authoring helpers.
#include "engine/ui_builder.hpp"

#include "engine/scene_object.hpp"

namespace engine::ui {

// Builds UI object trees in code: a Place describes a rectangle, and the Make functions create
// objects carrying one and add components to them. The Place factories start from the default
// centred Place and override only some fields. MakeObject creates the object and copies the Place
// onto a new UIRect through Apply, and the widget functions then add graphics, children and
// behaviour. Composite widgets reuse MakeImage and MakeText for their parts, whose fixed names are
// what LabelOf depends on.
Place Place::Fill(float inset) { return Stretch(inset, inset, inset, inset); }

Place Place::Stretch(float left, float bottom, float right, float top) {
  Place p;
  p.anchorMin = {0, 0};
  p.anchorMax = {1, 1};
  // With the anchors on the parent's corners, the size is relative to the parent, so insets make
  // it negative. Fill(8) gives {-16, -16}.
  p.size = {-(left + right), -(bottom + top)};
  // Unequal insets move the pivot point off its anchor reference. With the default pivot of 0.5, a
  // left inset of 84 and no right inset give a width delta of -84 and an x position of 42.
  p.position = {left * (1 - p.pivot.x) - right * p.pivot.x, bottom * (1 - p.pivot.y) - top * p.pivot.y};
  return p;
}

Place Place::Span(Vec2 anchorMin, Vec2 anchorMax) {
  Place p;
  p.anchorMin = anchorMin;
  p.anchorMax = anchorMax;
  p.size = {0, 0};
  return p;
}

Place Place::Center(Vec2 size, Vec2 offset) {
  Place p;
  p.size = size;
  p.position = offset;
  return p;
}

Place Place::At(Vec2 anchor, Vec2 size, Vec2 offset) {
  Place p;
  // Pivot and anchor coincide, so {1, 1} with no offset puts the rectangle's top right corner on
  // the parent's.
  p.anchorMin = p.anchorMax = p.pivot = anchor;
  p.size = size;
  p.position = offset;
  return p;
}

// Returns a changed copy. For a point-anchored 200 by 100 rectangle, going from a centre pivot to
// {0, 0} shifts the position by {-100, -50}, which is where its lower left corner already was.
Place Place::WithPivot(Vec2 pv) const {
  Place p = *this;
  // Keep the same rectangle: the pivot moves inside it, so does its anchored position.
  const Vec2 shift = (pv - pivot) * size;
  p.pivot = pv;
  if (anchorMin == anchorMax) p.position = position + shift;
  return p;
}

// Null passes straight through and a button that already has the component does not get a second
// one, so the call can wrap a MakeButton result or be repeated.
Button* Cancels(Button* button) {
  if (button && !button->GetComponent<CancelButton>()) button->gameObject().AddComponent<CancelButton>();
  return button;
}

void Apply(UIRect& rect, const Place& place) {
  rect.anchorMin = place.anchorMin;
  rect.anchorMax = place.anchorMax;
  rect.pivot = place.pivot;
  rect.anchoredPosition = place.position;
  rect.sizeDelta = place.size;
}

namespace {

// A new object with a placed rectangle.
SceneObject* MakeObject(SceneObject* parent, const std::string& name, const Place& place) {
  SceneObject* o = SceneObject::Create(name, parent);
  Apply(*o->AddComponent<UIRect>(), place);
  return o;
}

}  // namespace

Canvas* MakeCanvas(const std::string& name, Vec2 referenceResolution, int sortOrder, SceneObject* parent) {
  SceneObject* o = SceneObject::Create(name, parent);
  // No Place is applied here, so the root rectangle keeps the UIRect defaults.
  o->AddComponent<UIRect>();
  auto* c = o->AddComponent<Canvas>();
  c->referenceResolution = referenceResolution;
  c->scaleMode = Canvas::ScaleMode::Expand;  // the whole design stays on any window shape
  c->sortOrder = sortOrder;
  return c;
}

UIRect* MakeRect(SceneObject* parent, const std::string& name, const Place& place) {
  return MakeObject(parent, name, place)->GetComponent<UIRect>();
}

Image* MakePanel(SceneObject* parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Color color) {
  return MakeImage(parent, name, Place::Span(anchorMin, anchorMax), color);
}

Image* MakeImage(SceneObject* parent, const std::string& name, const Place& place, Color color,
                 std::shared_ptr<Texture> texture) {
  auto* img = MakeObject(parent, name, place)->AddComponent<Image>();
  img->color = color;
  img->texture = std::move(texture);
  return img;
}

RawImage* MakeRawImage(SceneObject* parent, const std::string& name, const Place& place,
                       std::shared_ptr<Texture> texture) {
  auto* img = MakeObject(parent, name, place)->AddComponent<RawImage>();
  img->texture = std::move(texture);
  return img;
}

Text* MakeText(SceneObject* parent, const std::string& name, const std::string& text, const Place& place,
               float fontSize, Color color, TextAlign align) {
  auto* t = MakeObject(parent, name, place)->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  t->alignment = align;
  return t;
}

Button* MakeButton(SceneObject* parent, const std::string& name, const std::string& label, const Place& place,
                   const ButtonStyle& style) {
  // Background and Button share this object, while the label is a child inset by 8 units on each
  // side.
  SceneObject* o = MakeObject(parent, name, place);
  auto* bg = o->AddComponent<Image>();
  bg->color = style.background;
  bg->cornerRadius = style.cornerRadius;
  auto* b = o->AddComponent<Button>();
  b->targetGraphic = bg;
  Text* t = MakeText(o, "Label", label, Place::Fill(8), style.fontSize, style.textColor);
  t->bold = style.bold;
  t->bestFit = true;  // a label a little too long for its button shrinks rather than breaks
  return b;
}

Slider* MakeSlider(SceneObject* parent, const std::string& name, const Place& place, float minValue, float maxValue,
                   float value, bool interactive, const SliderStyle& style) {
  SceneObject* o = MakeObject(parent, name, place);
  auto* s = o->AddComponent<Slider>();
  Image* bg = MakeImage(o, "Background", Place::Fill(), style.background);
  bg->cornerRadius = style.cornerRadius;
  // Both anchors start at x 0, so the fill begins with no width on the left edge at full height.
  // The slider gets hold of it through fillRect.
  Image* fill = MakeImage(o, "Fill", Place::Span({0, 0}, {0, 1}), style.fill);
  fill->cornerRadius = style.cornerRadius;
  fill->raycastTarget = false;
  s->fillRect = fill->rectTransform();
  if (style.handleWidth > 0) {
    Image* handle = MakeImage(o, "Handle", Place::Span({0, 0}, {0, 1}), style.handle);
    // The vertical anchors are stretched, so 16 is extra height: the handle stands 8 units above
    // and 8 below the slider. The width is absolute because both x anchors are equal.
    handle->rectTransform()->sizeDelta = {style.handleWidth, 16};
    handle->cornerRadius = style.handleWidth * 0.5f;
    s->handleRect = handle->rectTransform();
    s->targetGraphic = handle;
  } else {
    // Without a handle, the fill becomes the graphic the slider tints.
    s->targetGraphic = fill;
  }
  // The range is set before the value, so the value is applied against the final limits.
  s->minValue = minValue;
  s->maxValue = maxValue;
  s->SetValueWithoutNotify(value);
  if (!interactive) {
    s->interactable = false;
    // With both colours equal, a display-only bar looks the same as an enabled one.
    s->disabledColor = s->normalColor;
  }
  return s;
}

Toggle* MakeToggle(SceneObject* parent, const std::string& name, const std::string& label, const Place& place,
                   bool isOn, const ToggleStyle& style) {
  SceneObject* o = MakeObject(parent, name, place);
  auto* tg = o->AddComponent<Toggle>();
  // A square box as tall as the toggle, at its left edge.
  Image* box = MakeImage(o, "Background", Place::Span({0, 0}, {0, 1}), style.box);
  UIRect* boxRect = box->rectTransform();
  // A pivot on the left edge makes the box grow rightwards from the toggle's edge instead of
  // straddling it.
  boxRect->pivot = {0, 0.5f};
  // A stretched Place has a zero or negative height delta, which cannot serve as a width, so 64 is
  // used instead. A fixed height of 80 gives a box 80 wide, and the zero keeps it exactly as tall
  // as the toggle.
  boxRect->sizeDelta = {place.size.y > 0 ? place.size.y : 64, 0};
  box->cornerRadius = 8;
  Image* check = MakeImage(&box->gameObject(), "Checkmark", Place::Fill(10), style.check);
  check->cornerRadius = 6;
  check->raycastTarget = false;
  const float boxWidth = boxRect->sizeDelta.x;
  // The label starts 20 units after the box: at 100 for a box 80 wide.
  MakeText(o, "Label", label, Place::Stretch(boxWidth + 20, 0, 0, 0), style.fontSize, style.textColor,
           TextAlign::MiddleLeft);
  tg->targetGraphic = box;
  tg->checkmark = check;
  tg->SetIsOnWithoutNotify(isOn);
  return tg;
}

// Works for MakeButton and MakeToggle results, which both name their text child "Label". A
// MakeSlider result has no such child and yields nullptr.
Text* LabelOf(const Component& control) {
  SceneObject* label = control.gameObject().FindChild("Label");
  return label ? label->GetComponent<Text>() : nullptr;
}

}  // namespace engine::ui
