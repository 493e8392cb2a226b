// UI draw order and pointer routing: the canvases' graphics in drawing order, what a pointer
// hits, presses and releases, and the cancel button Escape answers.
#include <algorithm>
#include <cmath>

#include "engine/input.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_internal.hpp"

namespace engine {
namespace {

using ui_detail::RootCanvasOn;
using ui_detail::UntilComponent;

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

struct UISystem::Candidate {
  Component* target;  // a raycast-target graphic or a control
  SceneObject* object;
  UIRect* rect;
};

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
  if (draws)
    for (Canvas* c : roots) findControls(c->gameObject());

  // Canvases and lifted subtrees (ModalLayer), drawn in order of their sortOrder, then of being
  // found: a subtree lifted out of a canvas is walked when its order comes.
  struct Layer {
    int sortOrder;
    size_t seq;
    SceneObject* object;
    Canvas* canvas;
    Group group;  // of the groups above it
    int depth;
  };
  std::vector<Layer> layers;
  size_t seq = 0;
  for (Canvas* c : roots) layers.push_back({c->sortOrder, seq++, &c->gameObject(), c, Group{}, 0});
  auto later = [](const Layer& a, const Layer& b) {
    return a.sortOrder != b.sortOrder ? a.sortOrder > b.sortOrder : a.seq > b.seq;
  };
  std::make_heap(layers.begin(), layers.end(), later);
  Canvas* canvas = nullptr;
  int order = 0;          // of the layer being walked
  SceneObject* lifted = nullptr;  // that layer's root, when it is a lifted subtree
  std::function<void(SceneObject&, Group, int)> walk = [&](SceneObject& o, Group g, int depth) {
    if (!o.activeInHierarchy() || o.destroying()) return;
    if (&o != lifted)
      if (ModalLayer* m = o.GetComponent<ModalLayer>(); m && m->isLive() && depth > 0) {
        layers.push_back({std::max(order, m->sortOrder), seq++, &o, canvas, g, depth});
        std::push_heap(layers.begin(), layers.end(), later);
        return;
      }
    UntilComponent<CanvasGroup>(o, [&](CanvasGroup* cg) {
      if (!cg->isLive()) return false;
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
            for (auto& [tg, tint] : tints)
              if (tg == gr) col = Multiply(col, tint);
            col.a *= g.alpha;
            draws->push_back({gr, rect, canvas, col, depth});
          }
          if (hits && gr->raycastTarget && g.blocks) hits->push_back({gr, &o, rect});
        } else if (auto* s = ComponentAs<Selectable>(c)) {
          if (hits && g.blocks) hits->push_back({s, &o, rect});
        }
      }
    }
    for (size_t i = 0; i < o.childCount(); ++i) walk(*o.child(i), g, depth + 1);
  };
  while (!layers.empty()) {
    std::pop_heap(layers.begin(), layers.end(), later);
    const Layer l = layers.back();
    layers.pop_back();
    canvas = l.canvas;
    order = l.sortOrder;
    lifted = l.depth > 0 ? l.object : nullptr;
    walk(*l.object, l.group, l.depth);
  }
}

std::vector<UISystem::DrawItem> UISystem::DrawList() const {
  std::vector<DrawItem> out;
  Collect(nullptr, &out);
  return out;
}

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
  Layout();
  const Vec2 p = input.pointerPosition();
  if (captured_ && !captured_->IsInteractable()) {
    captured_->pressed_ = false;
    captured_.Reset();
  }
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
      s->pressed_ = SelectableAt(p) == s;
      if (captured_) s->OnPointerDrag(p);
    }
  }
  if (input.GetPointerUp(0)) {
    Ref<Selectable> released = captured_;
    captured_.Reset();
    if (Selectable* s = released.get()) {
      const bool over = SelectableAt(p) == s;
      s->pressed_ = false;
      s->OnPointerUp(p, over);
    }
  }
  if (input.GetKeyDown(Key::Escape))
    if (Button* b = CancelTarget()) b->Click();
}

}  // namespace engine
