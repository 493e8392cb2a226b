// UI layout across screen sizes and only when something changed, pointer routing to the topmost
// control, sliders, toggles and the draw list a renderer walks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/headless_backend.hpp"
#include "engine/input.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"

using namespace engine;

namespace {

constexpr double kDt = 1.0 / 60;

RuntimeDesc WithScreen(Vec2 size) {
  RuntimeDesc d;
  d.backend = std::make_unique<HeadlessBackend>(kDt, false, size);
  return d;
}

class UITest : public ::testing::Test {
 protected:
  UITest() : rt(WithScreen({1080, 1920})) {}
  void SetScreen(Vec2 s) { static_cast<HeadlessBackend&>(rt.backend()).SetScreenSize(s); }
  void Press(Vec2 p) {
    rt.input().SetPointerPosition(p);
    rt.input().PressPointer(0);
    rt.Step(kDt);
  }
  void Drag(Vec2 p) {
    rt.input().SetPointerPosition(p);
    rt.Step(kDt);
  }
  void Release(Vec2 p) {
    rt.input().SetPointerPosition(p);
    rt.input().ReleasePointer(0);
    rt.Step(kDt);
  }
  void Tap(Vec2 p) {
    Press(p);
    Release(p);
  }
  Runtime rt;
};

void ExpectRectNear(const Rect& got, const Rect& want) {
  EXPECT_NEAR(got.x, want.x, 0.05f);
  EXPECT_NEAR(got.y, want.y, 0.05f);
  EXPECT_NEAR(got.width, want.width, 0.05f);
  EXPECT_NEAR(got.height, want.height, 0.05f);
}

TEST_F(UITest, AnchoredRectsFollowTheScreenAndStayInside) {
  Canvas* canvas = ui::MakeCanvas("Canvas");
  UIRect* corner = ui::MakeRect(&canvas->gameObject(), "Corner", ui::Place::At({1, 1}, {200, 100}, {-20, -20}));
  UIRect* inset = ui::MakeRect(&canvas->gameObject(), "Inset", ui::Place::Fill(50));
  UIRect* inner = ui::MakeRect(&corner->gameObject(), "Inner", ui::Place::At({0, 0}, {50, 40}));
  for (const Canvas::ScaleMode mode : {Canvas::ScaleMode::MatchWidthOrHeight, Canvas::ScaleMode::Expand}) {
    canvas->scaleMode = mode;
    for (const Vec2 screen : {Vec2{1080, 1920}, Vec2{540, 960}, Vec2{1920, 1080}, Vec2{3000, 700}}) {
      const bool expand = mode == Canvas::ScaleMode::Expand;
      SCOPED_TRACE(::testing::Message() << (expand ? "expand " : "match ") << screen.x << "x" << screen.y);
      SetScreen(screen);
      rt.Step(kDt);
      // Match 0.5 on a log scale: the geometric mean of the two ratios. Expand: the tighter one,
      // so the whole reference lies on the screen.
      const float s = expand ? std::min(screen.x / 1080, screen.y / 1920) : std::sqrt(screen.x / 1080 * screen.y / 1920);
      EXPECT_NEAR(canvas->scaleFactor(), s, 1e-4f);
      if (expand) {
        EXPECT_TRUE(canvas->size().x >= 1080 - 0.01f && canvas->size().y >= 1920 - 0.01f);
      }
      ExpectRectNear(corner->screenRect(), {screen.x - 220 * s, screen.y - 120 * s, 200 * s, 100 * s});
      ExpectRectNear(inset->screenRect(), {50 * s, 50 * s, screen.x - 100 * s, screen.y - 100 * s});
      ExpectRectNear(inner->screenRect(), {screen.x - 220 * s, screen.y - 120 * s, 50 * s, 40 * s});
      ExpectRectNear(corner->worldRect(), {canvas->size().x - 220, canvas->size().y - 120, 200, 100});
    }
  }
}

TEST_F(UITest, MovingTheTransformMovesTheRect) {
  Canvas* canvas = ui::MakeCanvas("Canvas");
  UIRect* r = ui::MakeRect(&canvas->gameObject(), "Native", ui::Place::Center({100, 100}));
  r->transform().SetPosition({100, 200, 0});  // world positions of UI are pixels
  EXPECT_NEAR(r->screenRect().center().x, 100, 0.01f);
  EXPECT_NEAR(r->screenRect().center().y, 200, 0.01f);
  rt.Step(kDt);
  EXPECT_NEAR(r->transform().position().x, 100, 0.01f);  // layout keeps the move
  EXPECT_NEAR(r->anchoredPosition.x, 100 - 540, 0.01f);
  EXPECT_NEAR(r->anchoredPosition.y, 200 - 960, 0.01f);

  // A rotated rectangle reports its drawn corners.
  r->transform().SetLocalEulerAngles({0, 0, 90});
  r->sizeDelta = {200, 100};
  const Rect box = r->screenRect();
  EXPECT_NEAR(box.width, 100, 0.01f);
  EXPECT_NEAR(box.height, 200, 0.01f);
}

// Two overlapping buttons (A first, B later in the hierarchy) and a scenario that changes them.
struct ClickCase {
  const char* name;
  std::function<void(Canvas&, Button& a, Button& b)> setup;
  const char* clicked;  // over both: "A", "B" or "" for none
  const char* aloneClicked;  // over A only
};

TEST_F(UITest, APressClicksOnlyTheTopmostUsableButton) {
  const ClickCase cases[] = {
      {"later sibling is on top", [](Canvas&, Button&, Button&) {}, "B", "A"},
      {"inactive button is not there", [](Canvas&, Button&, Button& b) { b.gameObject().SetActive(false); }, "A", "A"},
      {"inactive parent hides it", [](Canvas&, Button&, Button& b) {
         SceneObject* box = &ui::MakeRect(b.gameObject().parent(), "Box", ui::Place::Fill())->gameObject();
         b.gameObject().SetParent(box, false);
         box->SetActive(false);
       }, "A", "A"},
      {"non-interactable top button blocks and does nothing", [](Canvas&, Button&, Button& b) { b.interactable = false; }, "", "A"},
      {"a modal panel above eats the press", [](Canvas& c, Button&, Button&) {
         ui::MakePanel(&c.gameObject(), "Modal", {0, 0}, {1, 1}, Color{0, 0, 0, 0.5f});
       }, "", ""},
      {"an overlay that lets rays through", [](Canvas& c, Button&, Button&) {
         Image* fader = ui::MakePanel(&c.gameObject(), "Fader", {0, 0}, {1, 1}, Color{0, 0, 0, 0});
         fader->gameObject().AddComponent<CanvasGroup>()->blocksRaycasts = false;
       }, "B", "A"},
      {"a graphic that is no raycast target", [](Canvas& c, Button&, Button&) {
         ui::MakePanel(&c.gameObject(), "Glow", {0, 0}, {1, 1}, Color{1, 1, 1, 0.2f})->raycastTarget = false;
       }, "B", "A"},
      {"a locked group", [](Canvas&, Button&, Button& b) {
         b.gameObject().AddComponent<CanvasGroup>()->interactable = false;
       }, "", "A"},
      {"a higher canvas wins whatever its creation order", [](Canvas& c, Button&, Button&) {
         c.sortOrder = 10;
         Canvas* later = ui::MakeCanvas("Later", Canvas::kPortraitReference, 5);
         ui::MakeButton(&later->gameObject(), "C", "C", ui::Place::Center({400, 200}));
       }, "B", "A"},
      {"a higher canvas covers a lower one", [](Canvas& c, Button&, Button&) {
         Canvas* top = ui::MakeCanvas("Top", Canvas::kPortraitReference, c.sortOrder + 1);
         ui::MakePanel(&top->gameObject(), "Cover", {0, 0}, {1, 1}, Color{0, 0, 0, 1});
       }, "", ""},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas* canvas = ui::MakeCanvas("Canvas");
    Button* a = ui::MakeButton(&canvas->gameObject(), "A", "A", ui::Place::Center({400, 200}));
    Button* b = ui::MakeButton(&canvas->gameObject(), "B", "B", ui::Place::Center({400, 200}, {100, 0}));
    std::string clicked;
    a->onClick.AddListener([&] { clicked += "A"; });
    b->onClick.AddListener([&] { clicked += "B"; });
    c.setup(*canvas, *a, *b);
    rt.Step(kDt);
    Tap({540 + 50, 960});  // over both buttons
    EXPECT_EQ(clicked, c.clicked);
    clicked.clear();
    Tap({540 - 180, 960});  // over A only
    EXPECT_EQ(clicked, c.aloneClicked);
    for (Canvas* k : rt.ui().canvases()) DestroyImmediate(&k->gameObject());
    rt.Step(kDt);
  }
}

TEST_F(UITest, AClickNeedsPressAndReleaseOverTheSameButton) {
  Canvas* canvas = ui::MakeCanvas("Canvas");
  Button* b = ui::MakeButton(&canvas->gameObject(), "Play", "Play", ui::Place::Center({400, 200}));
  int clicks = 0;
  b->onClick.AddListener([&] { ++clicks; });
  Press({540, 960});
  EXPECT_TRUE(b->pressed());
  Drag({540, 1500});
  EXPECT_FALSE(b->pressed());
  Release({540, 1500});
  EXPECT_EQ(clicks, 0);
  Press({540, 1500});  // pressed elsewhere, released over it
  Release({540, 960});
  EXPECT_EQ(clicks, 0);
  Tap({540, 960});
  EXPECT_EQ(clicks, 1);

  // Click() from code obeys the same rules.
  b->Click();
  EXPECT_EQ(clicks, 2);
  b->interactable = false;
  b->Click();
  b->interactable = true;
  b->gameObject().SetActive(false);
  b->Click();
  EXPECT_EQ(clicks, 2);
  b->gameObject().SetActive(true);
  b->onClick.RemoveAllListeners();
  b->Click();
  EXPECT_EQ(clicks, 2);
}

TEST_F(UITest, SliderFollowsThePointerAndClamps) {
  Canvas* canvas = ui::MakeCanvas("Canvas");
  Slider* s = ui::MakeSlider(&canvas->gameObject(), "Music", ui::Place::Center({800, 60}), 0, 10, 5);
  std::vector<float> changes;
  s->onValueChanged.Add([&](float v) { changes.push_back(v); });
  // The slider spans pixels 140..940 across the middle of a 1080 × 1920 screen.
  Press({340, 960});
  EXPECT_NEAR(s->value(), 2.5f, 1e-3f);
  Drag({740, 900});  // off its height, still dragging
  EXPECT_NEAR(s->value(), 7.5f, 1e-3f);
  Drag({2000, 960});
  EXPECT_FLOAT_EQ(s->value(), 10);
  Drag({2100, 960});  // no change, no event
  Release({2100, 960});
  EXPECT_EQ(changes, (std::vector<float>{2.5f, 7.5f, 10}));
  EXPECT_FLOAT_EQ(s->fillRect->anchorMax.x, 1);

  struct Case {
    float set;
    bool whole;
    float want;
  };
  for (const Case c : {Case{-5, false, 0}, Case{3.3f, false, 3.3f}, Case{99, false, 10}, Case{3.6f, true, 4},
                       Case{std::nanf(""), false, 4}}) {
    SCOPED_TRACE(c.set);
    s->wholeNumbers = c.whole;
    s->SetValue(c.set);
    EXPECT_FLOAT_EQ(s->value(), c.want);
  }
  s->maxValue = 2;  // a smaller range clamps the value it holds
  EXPECT_FLOAT_EQ(s->value(), 2);
  changes.clear();
  s->SetValueWithoutNotify(1);
  EXPECT_TRUE(changes.empty());

  // A display-only bar ignores the pointer.
  Slider* bar = ui::MakeSlider(&canvas->gameObject(), "Progress", ui::Place::Center({800, 60}, {0, 400}), 0, 4, 1, false);
  Tap({900, 1360});
  EXPECT_FLOAT_EQ(bar->value(), 1);
}

TEST_F(UITest, ToggleFlipsOnTap) {
  Canvas* canvas = ui::MakeCanvas("Canvas");
  Toggle* t = ui::MakeToggle(&canvas->gameObject(), "Privacy", "I accept", ui::Place::Center({600, 80}), true);
  std::vector<bool> changes;
  t->onValueChanged.Add([&](bool on) { changes.push_back(on); });
  rt.Step(kDt);
  EXPECT_TRUE(t->checkmark->enabled());
  Tap({540, 960});
  EXPECT_FALSE(t->isOn());
  EXPECT_FALSE(t->checkmark->enabled());
  Tap({540 + 250, 960});  // on the label: the whole toggle takes the tap
  EXPECT_TRUE(t->isOn());
  t->SetIsOn(true);  // no change, no event
  t->SetIsOnWithoutNotify(false);
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST_F(UITest, DrawListIsBackToFrontWithFinalColours) {
  Canvas* top = ui::MakeCanvas("Top", Canvas::kPortraitReference, 1);
  Canvas* back = ui::MakeCanvas("Back", Canvas::kPortraitReference, 0);
  Image* cover = ui::MakeImage(&top->gameObject(), "Cover", ui::Place::Fill(), Color{0, 0, 0, 1});
  cover->gameObject().AddComponent<CanvasGroup>()->alpha = 0.25f;
  Image* bg = ui::MakePanel(&back->gameObject(), "Bg", {0, 0}, {1, 1}, Color{1, 0, 0, 1});
  Button* b = ui::MakeButton(&back->gameObject(), "Go", "Go", ui::Place::Center({200, 100}));
  b->interactable = false;
  ui::MakeImage(&back->gameObject(), "Hidden", ui::Place::Fill())->gameObject().SetActive(false);
  ui::MakeImage(&back->gameObject(), "Off", ui::Place::Fill())->SetEnabled(false);
  rt.Step(kDt);
  rt.ui().Layout();
  const auto items = rt.ui().DrawList();
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(item.graphic->gameObject().name());
  EXPECT_EQ(names, (std::vector<std::string>{"Bg", "Go", "Label", "Cover"}));
  EXPECT_EQ(items[0].graphic, bg);
  EXPECT_EQ(items[0].canvas, back);
  const Color buttonColor = b->graphic()->color;
  EXPECT_FLOAT_EQ(items[1].color.a, buttonColor.a * b->disabledColor.a);  // tinted as disabled
  EXPECT_FLOAT_EQ(items[3].color.a, 0.25f);
  EXPECT_EQ(items[2].graphic->kind(), UIGraphic::Kind::Text);
}

TEST(RichTextTest, RunsCarryColourAndWeight) {
  const auto runs = ParseRichText("I accept <color=#000080ff>Vorlane's</color> <b>Privacy</b> <x>", Color{1, 1, 1, 1});
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0].text, "I accept ");
  EXPECT_EQ(runs[1].text, "Vorlane's");
  EXPECT_EQ(runs[1].color, Color::FromHex(0x000080));
  EXPECT_EQ(runs[2].text, " ");
  EXPECT_TRUE(runs[3].bold);
  EXPECT_EQ(runs[4].text, " <x>");  // unknown tags stay text
  EXPECT_FALSE(runs[4].bold);
}

// ---- layout only when something it reads changed ----
// A frame in which nothing changed lays nothing out, and a UI that keeps changing (fields,
// transforms moved by code, parents, activity, rectangles made and destroyed, canvases switched,
// the screen and the canvases' scale inputs) ends every frame where a layout of everything every
// frame puts it.

void SetScreenOf(Runtime& rt, Vec2 s) { static_cast<HeadlessBackend&>(rt.backend()).SetScreenSize(s); }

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
  { engine::Vec3 at = label->transform().localPosition(); at.y -= 20; label->transform().SetLocalPosition(at); }
  rt.Step(kDt);
  EXPECT_NEAR(label->anchoredPosition.y, -30, 1e-3);

  // The object carrying the canvas moves: the canvas stays on the screen.
  SceneObject* holder = SceneObject::Create("Holder");
  canvas->gameObject().SetParent(holder);
  rt.Step(kDt);
  holder->transform().SetLocalPosition({7, 9, 0});
  rt.Step(kDt);
  EXPECT_NEAR(canvas->transform().position().x, 540, 1e-3);
  EXPECT_NEAR(canvas->transform().position().y, 960, 1e-3);

  // The screen changes shape: everything follows.
  SetScreenOf(rt, {2160, 3840});
  rt.Step(kDt);
  EXPECT_NEAR(canvas->transform().localScale().x, 2, 1e-4);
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
    holder->transform().SetLocalPosition({3, 4, 0});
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
      case 4: if (r) { engine::Vec3 at = r->transform().localPosition(); at.x += 15; r->transform().SetLocalPosition(at); } break;  // code moves it
      case 5: if (r) r->gameObject().SetActive(!r->gameObject().activeSelf()); break;
      case 6:
        if (UIRect* other = rects[Next() % rects.size()].get(); r && other && other != r)
          if (!IsBelow(&other->gameObject(), &r->gameObject())) r->gameObject().SetParent(&other->gameObject(), false);
        break;
      case 7: if (r) r->gameObject().SetParent(plain.get(), Next() % 2 == 0); break;
      case 8: AddRect(); break;
      case 9: if (r && rects.size() > 8) DestroyImmediate(&r->gameObject()); break;
      case 10: if (frame % 3 == 0) SetScreenOf(*rt, Next() % 2 ? Vec2(1080, 1920) : Vec2(1440, 2560)); break;
      case 11: canvas->matchWidthOrHeight = Unit(); break;
      case 12: second->SetEnabled(!second->enabled()); break;
      case 13: { engine::Vec3 at = holder->transform().localPosition(); at.x += 1; holder->transform().SetLocalPosition(at); } break;
      case 14: { engine::Vec3 at = plain->transform().localPosition(); at.y += 5; plain->transform().SetLocalPosition(at); } break;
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
      const Vec3 p = r->transform().localPosition();
      row.insert(row.end(), {p.x, p.y, p.z, r->anchoredPosition.x, r->anchoredPosition.y});
    }
    const Transform& c = d.canvas->transform();
    row.insert(row.end(), {c.localPosition().x, c.localPosition().y, c.localScale().x, c.localScale().y});
    trace.frames.push_back(std::move(row));
  }
  trace.passes = d.rt->ui().layoutPasses();
  return trace;
}

// The same values row for row, bit for bit.
void ExpectSameTrace(const Trace& lazy, const Trace& eager) {
  ASSERT_EQ(lazy.frames.size(), eager.frames.size());
  for (size_t f = 0; f < lazy.frames.size(); ++f) {
    ASSERT_EQ(lazy.frames[f].size(), eager.frames[f].size()) << "row " << f;
    for (size_t k = 0; k < lazy.frames[f].size(); ++k)
      ASSERT_EQ(lazy.frames[f][k], eager.frames[f][k]) << "row " << f << ", value " << k;
  }
}

// Every rectangle's screen corners read between the frames (after the UI was changed, before
// the next layout) and after them, with rectangle components destroyed now and then as well;
// the reads lay out what they need, as they do with a layout every frame.
Trace DriveWithReads(bool everyFrame) {
  Trace trace;
  Driven d(everyFrame);
  auto read = [&] {
    std::vector<float> row;
    for (const Ref<UIRect>& ref : d.rects) {
      UIRect* r = ref.get();
      if (!r || r->destroying()) {
        row.push_back(-1e30f);
        continue;
      }
      for (const Vec2& c : r->screenCorners()) row.insert(row.end(), {c.x, c.y});
      row.push_back(r->ContainsScreenPoint({540, 960}) ? 1.0f : 0.0f);
    }
    trace.frames.push_back(std::move(row));
  };
  for (int frame = 0; frame < 400; ++frame) {
    d.Mutate(frame);
    if (frame % 7 == 3 && d.rects.size() > 8)
      if (UIRect* r = d.rects[d.Next() % d.rects.size()].get()) Destroy(r);  // the component alone
    read();
    d.rt->Step(kDt);
    read();
  }
  return trace;
}

TEST(UILayoutChangesTest, ScreenCornersReadBetweenFramesAreWhereALayoutOfEverythingPutsThem) {
  ExpectSameTrace(DriveWithReads(false), DriveWithReads(true));
}

// A rectangle destroyed on its own: until the frame ends, the ones below it measure against the
// rectangle above it, read before any layout as after one.
TEST(UILayoutChangesTest, ARectangleBeingDestroyedIsPassedOverByTheReadsBelowIt) {
  std::array<Vec2, 4> seen[2];
  for (bool everyFrame : {false, true}) {
    Runtime rt(WithScreen({1080, 1920}));
    rt.ui().layoutEveryFrame = everyFrame;
    Canvas* canvas = ui::MakeCanvas("Canvas");
    UIRect* outer = ui::MakeRect(&canvas->gameObject(), "Outer", ui::Place::At({0.5f, 0.5f}, {400, 300}, {0, 0}));
    UIRect* middle = ui::MakeRect(&outer->gameObject(), "Middle", ui::Place::Fill(10));  // its size is its parent's
    UIRect* inner = ui::MakeRect(&middle->gameObject(), "Inner", ui::Place::At({1, 1}, {20, 20}, {0, 0}));
    rt.Step(kDt);
    (void)inner->screenCorners();
    Destroy(outer);
    seen[everyFrame] = inner->screenCorners();
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[0][size_t(i)].x, seen[1][size_t(i)].x) << "corner " << i;
    EXPECT_EQ(seen[0][size_t(i)].y, seen[1][size_t(i)].y) << "corner " << i;
  }
}

// A hidden rectangle whose parent changed size since it was hidden reads its corners against
// the parent as it is now, whether it was hidden a frame before the change or in the same frame,
// and so does one below it.
TEST(UILayoutChangesTest, AHiddenRectangleReadsAgainstItsParentsSizeNow) {
  for (bool everyFrame : {false, true})
    for (bool sameFrame : {false, true}) {
      SCOPED_TRACE(std::string(everyFrame ? "every frame" : "lazy") + (sameFrame ? ", hidden with the change" : ""));
      Runtime rt(WithScreen({1080, 1920}));
      rt.ui().layoutEveryFrame = everyFrame;
      Canvas* canvas = ui::MakeCanvas("Canvas");
      UIRect* panel = ui::MakeRect(&canvas->gameObject(), "Panel", ui::Place::Center({400, 300}));
      UIRect* badge = ui::MakeRect(&panel->gameObject(), "Badge", ui::Place::At({1, 1}, {20, 20}, {0, 0}));
      UIRect* dot = ui::MakeRect(&badge->gameObject(), "Dot", ui::Place::At({1, 1}, {4, 4}, {0, 0}));
      rt.Step(kDt);
      (void)badge->screenCorners();
      badge->gameObject().SetActive(false);
      if (!sameFrame) rt.Step(kDt);
      panel->sizeDelta = {600, 500};
      rt.Step(kDt);
      // The panel's top-right corner is at (540 + 300, 960 + 250), and so is the badge's.
      ExpectRectNear(badge->screenRect(), {820, 1190, 20, 20});
      ExpectRectNear(dot->screenRect(), {836, 1206, 4, 4});
      EXPECT_NEAR(badge->transform().position().x, 840, 1e-3);
      // Shown again, it stays where it is.
      badge->gameObject().SetActive(true);
      rt.Step(kDt);
      ExpectRectNear(badge->screenRect(), {820, 1190, 20, 20});
    }
}

TEST(UILayoutChangesTest, AChangingUIEndsEveryFrameWhereALayoutOfEverythingPutsIt) {
  const Trace lazy = Drive(false);
  const Trace eager = Drive(true);
  ExpectSameTrace(lazy, eager);
  EXPECT_LT(lazy.passes, eager.passes);
}

}  // namespace
