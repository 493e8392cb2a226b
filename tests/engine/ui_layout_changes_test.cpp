// UI layout only when something it reads changed: a frame in which nothing changed lays nothing
// out, and a UI that keeps changing (fields, transforms moved by code, parents, activity,
// rectangles made and destroyed, canvases switched, the screen and the canvases' scale inputs)
// ends every frame where a layout of everything every frame puts it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/headless_backend.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"

using namespace engine;
namespace ui = engine::ui;

namespace {

constexpr double kDt = 1.0 / 60;

RuntimeDesc WithScreen(Vec2 size) {
  RuntimeDesc d;
  d.backend = std::make_unique<HeadlessBackend>(kDt, false, size);
  return d;
}

void SetScreen(Runtime& rt, Vec2 s) { static_cast<HeadlessBackend&>(rt.backend()).SetScreenSize(s); }

TEST(UILayoutChangesTest, AFrameInWhichNothingChangedLaysNothingOut) {
  Runtime rt(WithScreen({1080, 1920}));
  Canvas* canvas = ui::MakeCanvas("Canvas");
  UIRect* panel = ui::MakeRect(&canvas->gameObject(), "Panel", ui::Place::Center({400, 300}));
  UIRect* label = ui::MakeRect(&panel->gameObject(), "Label", ui::Place::At({0, 1}, {100, 50}, {10, -10}));
  rt.Step(kDt);
  rt.Step(kDt);
  const uint64_t settled = rt.ui().layoutPasses();
  for (int i = 0; i < 5; ++i) rt.Step(kDt);
  EXPECT_EQ(rt.ui().layoutPasses(), settled);

  // A field changes: laid out once, and the child follows its parent.
  const Vec3 before = label->transform().position();
  panel->anchoredPosition.x += 50;
  rt.Step(kDt);
  EXPECT_GT(rt.ui().layoutPasses(), settled);
  EXPECT_NEAR(label->transform().position().x, before.x + 50, 1e-3);
  const uint64_t moved = rt.ui().layoutPasses();
  rt.Step(kDt);
  EXPECT_EQ(rt.ui().layoutPasses(), moved);

  // Code moves a transform: the move becomes its anchored position, as it always did.
  label->transform().localPosition.y -= 20;
  rt.Step(kDt);
  EXPECT_NEAR(label->anchoredPosition.y, -30, 1e-3);

  // The object carrying the canvas moves: the canvas stays on the screen.
  SceneObject* holder = SceneObject::Create("Holder");
  canvas->gameObject().SetParent(holder);
  rt.Step(kDt);
  holder->transform().localPosition = {7, 9, 0};
  rt.Step(kDt);
  EXPECT_NEAR(canvas->transform().position().x, 540, 1e-3);
  EXPECT_NEAR(canvas->transform().position().y, 960, 1e-3);

  // The screen changes shape: everything follows.
  SetScreen(rt, {2160, 3840});
  rt.Step(kDt);
  EXPECT_NEAR(canvas->transform().localScale.x, 2, 1e-4);
  EXPECT_NEAR(panel->transform().position().x, 1080 + 2 * 50, 1e-2);
}

// The same UI, driven the same way, in a runtime that lays out only on change and in one that
// lays out everything every frame.
struct Driven {
  std::unique_ptr<Runtime> rt;
  std::vector<Ref<UIRect>> rects;
  Ref<Canvas> canvas, second;
  Ref<SceneObject> holder, plain;
  uint32_t rng = 12345;

  uint32_t Next() { return rng = rng * 1664525u + 1013904223u; }
  float Unit() { return float(Next() >> 8) / float(1u << 24); }

  explicit Driven(bool everyFrame) {
    rt = std::make_unique<Runtime>(WithScreen({1080, 1920}));
    rt->ui().layoutEveryFrame = everyFrame;
    holder = SceneObject::Create("Holder");
    holder->transform().localPosition = {3, 4, 0};
    canvas = ui::MakeCanvas("Canvas", Canvas::kPortraitReference, 0, holder.get());
    second = ui::MakeCanvas("Second", Canvas::kLandscapeReference, 1);
    plain = SceneObject::Create("Plain", &canvas->gameObject());  // no rectangle: breaks the chain
    for (int i = 0; i < 24; ++i) AddRect();
  }

  void AddRect() {
    SceneObject* parent = rects.empty() || Next() % 4 == 0 ? &canvas->gameObject() : nullptr;
    if (!parent) {
      const int pick = int(Next() % 8);
      if (pick == 0) parent = plain.get();
      else if (pick == 1) parent = &second->gameObject();
      else if (UIRect* r = rects[Next() % rects.size()].get()) parent = &r->gameObject();
      else parent = &canvas->gameObject();
    }
    UIRect* r = ui::MakeRect(parent, "Rect" + std::to_string(rects.size()),
                             ui::Place::At({Unit(), Unit()}, {50 + 300 * Unit(), 40 + 200 * Unit()},
                                           {Unit() * 100 - 50, Unit() * 100 - 50}));
    rects.emplace_back(r);
  }

  void Mutate(int frame) {
    const uint32_t what = Next() % 16;
    UIRect* r = rects[Next() % rects.size()].get();
    switch (what) {
      case 0: if (r) r->anchoredPosition += Vec2(Unit() * 20 - 10, Unit() * 20 - 10); break;
      case 1: if (r) r->sizeDelta.x = 20 + 400 * Unit(); break;
      case 2: if (r) r->anchorMax = {1, Unit()}, r->anchorMin = {0, 0}; break;
      case 3: if (r) r->pivot = {Unit(), Unit()}; break;
      case 4: if (r) r->transform().localPosition.x += 15; break;  // code moves it
      case 5: if (r) r->gameObject().SetActive(!r->gameObject().activeSelf()); break;
      case 6:
        if (UIRect* other = rects[Next() % rects.size()].get(); r && other && other != r)
          if (!IsBelow(&other->gameObject(), &r->gameObject())) r->gameObject().SetParent(&other->gameObject(), false);
        break;
      case 7: if (r) r->gameObject().SetParent(plain.get(), Next() % 2 == 0); break;
      case 8: AddRect(); break;
      case 9: if (r && rects.size() > 8) DestroyImmediate(&r->gameObject()); break;
      case 10: if (frame % 3 == 0) SetScreen(*rt, Next() % 2 ? Vec2(1080, 1920) : Vec2(1440, 2560)); break;
      case 11: canvas->matchWidthOrHeight = Unit(); break;
      case 12: second->SetEnabled(!second->enabled()); break;
      case 13: holder->transform().localPosition.x += 1; break;
      case 14: plain->transform().localPosition.y += 5; break;
      default: break;  // a quiet frame
    }
  }
  static bool IsBelow(const SceneObject* o, const SceneObject* ancestor) {
    for (; o; o = o->parent())
      if (o == ancestor) return true;
    return false;
  }
};

// Every rectangle's local position and anchored position after each frame, and the driven
// canvas's transform.
struct Trace {
  std::vector<std::vector<float>> frames;
  uint64_t passes = 0;
};

Trace Drive(bool everyFrame) {
  Trace trace;
  Driven d(everyFrame);
  for (int frame = 0; frame < 400; ++frame) {
    d.Mutate(frame);
    d.rt->Step(kDt);
    std::vector<float> row;
    for (const Ref<UIRect>& ref : d.rects) {
      UIRect* r = ref.get();
      if (!r) {
        row.push_back(-1e30f);
        continue;
      }
      const Vec3 p = r->transform().localPosition;
      row.insert(row.end(), {p.x, p.y, p.z, r->anchoredPosition.x, r->anchoredPosition.y});
    }
    const Transform& c = d.canvas->transform();
    row.insert(row.end(), {c.localPosition.x, c.localPosition.y, c.localScale.x, c.localScale.y});
    trace.frames.push_back(std::move(row));
  }
  trace.passes = d.rt->ui().layoutPasses();
  return trace;
}

TEST(UILayoutChangesTest, AChangingUIEndsEveryFrameWhereALayoutOfEverythingPutsIt) {
  const Trace lazy = Drive(false);
  const Trace eager = Drive(true);
  ASSERT_EQ(lazy.frames.size(), eager.frames.size());
  for (size_t f = 0; f < lazy.frames.size(); ++f) {
    ASSERT_EQ(lazy.frames[f].size(), eager.frames[f].size()) << "frame " << f;
    for (size_t k = 0; k < lazy.frames[f].size(); ++k)
      ASSERT_EQ(lazy.frames[f][k], eager.frames[f][k]) << "frame " << f << ", value " << k;
  }
  EXPECT_LT(lazy.passes, eager.passes);
}

}  // namespace
