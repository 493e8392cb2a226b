// The aim line: smoothing through every marker at the segment size, and the redraw from the
// markers below the line object.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/render_components.hpp"
#include "football/curved_line_point.hpp"
#include "football/curved_line_renderer.hpp"
#include "football/football_fixture.hpp"
#include "football/line_smoother.hpp"

namespace {

using engine::Vec3;

// Marker positions are turned into a smooth line, first by calling LineSmoother on bare point
// lists and then through a whole line object. In the second part, markers are child objects
// carrying CurvedLinePoint. A frame step makes CurvedLineRenderer gather them, smooth their
// positions and hand the result to the LineRenderer beside it. Those tests therefore change the
// hierarchy first, step once, and only then read the results.
TEST(LineSmootherTest, EmitsEveryPointWithSamplesAboutASegmentApart) {
  struct Case {
    std::vector<Vec3> in;
    float segment;
    size_t count;
  };
  // A two-point line gives n + 1 points, n being the length over the segment size, rounded down: 1
  // / 0.15 is 6.67, so n is 6 and 7 points come out. In the third case 0.3f is exactly twice
  // 0.15f, so rounding cannot drop n to 1.
  const Case cases[] = {
      {{{0, 0, 0}, {1, 0, 0}}, 0.15f, 7},        // n = 6: the two markers and 5 samples
      {{{0, 0, 0}, {0.25f, 0, 0}}, 0.15f, 2},    // n = 1: nothing between
      {{{0, 0, 0}, {0.3f, 0, 0}}, 0.15f, 3},     // n = 2: one sample
      {{{0, 0, 0}, {1, 0, 0}}, 0, 2},            // no segment size: the markers alone
      {{{2, 2, 2}}, 0.15f, 1},
      {{}, 0.15f, 0},
  };
  for (const Case& c : cases) {
    const auto out = LineSmoother::SmoothLine(c.in, c.segment);
    ASSERT_EQ(out.size(), c.count) << c.in.size() << " points at " << c.segment;
    // Calling front() or back() on an empty vector is undefined, so the empty case checks the
    // count alone.
    if (!c.in.empty()) {
      EXPECT_EQ(out.front(), c.in.front());
      EXPECT_EQ(out.back(), c.in.back());
    }
  }
  const auto two = LineSmoother::SmoothLine({{0, 0, 0}, {1, 0, 0}}, 0.15f);
  // The five samples between the ends are evenly spaced, at 1/6, 2/6 and so on up to 5/6.
  for (size_t k = 1; k < 6; ++k) EXPECT_NEAR(two[k].x, float(k) / 6, 1e-5);
}

TEST(LineSmootherTest, TheCurvePassesThroughTheMiddleMarkerSmoothly) {
  const std::vector<Vec3> in{{0, 0, 0}, {5, 3, 0}, {10, 0, 0}};
  const auto out = LineSmoother::SmoothLine(in, 0.5f);
  size_t mid = 0;
  // Exact equality works only if the marker is emitted unchanged, not recomputed with a rounding
  // error.
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == in[1]) mid = i;
  // If the marker was not found, mid is still 0 and mid - 1 would wrap round to a huge index.
  ASSERT_GT(mid, 0u);
  // No kink at the marker: the neighbours lie at the same height on either side.
  EXPECT_NEAR(out[mid - 1].y, out[mid + 1].y, 1e-3);
  EXPECT_LT(out[mid - 1].y, 3.0f);
  // Each span is about 5.83 long, which at 0.5 makes 11 steps of some 0.53 in a straight line. The
  // limit of 0.7 leaves room for the bend.
  for (size_t i = 1; i < out.size(); ++i) EXPECT_LT(engine::Distance(out[i - 1], out[i]), 0.7f);
}

TEST(LineSmootherTest, FarPointsWithATinySegmentAreCapped) {
  // Uncapped, this span would ask for about 1e12 samples. The cap limits the steps, and the end
  // point adds one more.
  const auto out = LineSmoother::SmoothLine({{0, 0, 0}, {1e6f, 0, 0}}, 1e-6f);
  EXPECT_EQ(out.size(), size_t(LineSmoother::kMaxSamplesPerSpan) + 1);
}

class AimLineTest : public FootballTest {};

TEST_F(AimLineTest, RedrawsThroughActiveMarkersInHierarchyOrder) {
  engine::SceneObject* line = engine::SceneObject::Create("AimLine");
  auto* lr = line->AddComponent<engine::LineRenderer>();
  auto* curve = line->AddComponent<CurvedLineRenderer>();
  curve->lineWidth = 0.25f;
  auto marker = [&](const char* name, Vec3 at) {
    engine::SceneObject* o = engine::SceneObject::Create(name, line);
    o->transform().SetPosition(at);
    o->AddComponent<CurvedLinePoint>();
    return o;
  };
  // The names run against the creation order, so sorting by name would draw the line backwards and
  // fail the front and back checks.
  marker("Z", {0, 0, 0});
  marker("A", {1, 0, 0});
  engine::SceneObject* off = marker("Off", {5, 5, 5});
  off->SetActive(false);
  // A child without CurvedLinePoint. If it were taken for a marker, the line would end at (9, 9,
  // 9).
  engine::SceneObject::Create("Plain", line)->transform().SetPosition({9, 9, 9});
  rt.Step(kFrame);
  ASSERT_EQ(curve->linePositions.size(), 2u);
  // Seven points for a span of 1 means six steps. The test sets no segment size, so this count
  // rests on the renderer's default.
  EXPECT_EQ(lr->positions.size(), 7u);
  EXPECT_EQ(lr->positions.front(), Vec3(0, 0, 0));
  EXPECT_EQ(lr->positions.back(), Vec3(1, 0, 0));
  EXPECT_FLOAT_EQ(lr->startWidth, 0.25f);
  EXPECT_FLOAT_EQ(lr->endWidth, 0.25f);

  off->SetActive(true);
  rt.Step(kFrame);
  // Off was created last among the markers, so once active it becomes the end of the line.
  EXPECT_EQ(lr->positions.back(), Vec3(5, 5, 5));
}

// The markers the line goes through, after every kind of change below it, are the ones a fresh
// search finds, in its order.
TEST_F(AimLineTest, MarkersFollowEveryChangeBelowTheLine) {
  engine::SceneObject* line = engine::SceneObject::Create("AimLine");
  line->AddComponent<engine::LineRenderer>();
  auto* curve = line->AddComponent<CurvedLineRenderer>();
  auto marker = [&](const char* name, Vec3 at, engine::SceneObject* parent) {
    engine::SceneObject* o = engine::SceneObject::Create(name, parent);
    o->transform().SetPosition(at);
    o->AddComponent<CurvedLinePoint>();
    return o;
  };
  engine::SceneObject* a = marker("A", {0, 0, 0}, line);
  engine::SceneObject* b = marker("B", {1, 0, 0}, line);
  // C hangs below B, not directly below the line, so the search has to go deeper than one level
  // and hiding B hides C too.
  engine::SceneObject* c = marker("C", {2, 0, 0}, b);
  engine::SceneObject* plain = engine::SceneObject::Create("Plain", line);
  engine::SceneObject* elsewhere = engine::SceneObject::Create("Elsewhere");
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  // The changes build on one another, so their order matters. For example, A moves to index 2,
  // making the children B, Plain, A, and is destroyed only after the last entry that uses it.
  const std::vector<Change> changes = {
      {"nothing", [] {}},
      {"a marker moves", [&] { a->transform().SetPosition({0, 3, 0}); }},
      {"a plain object gains a marker", [&] { plain->AddComponent<CurvedLinePoint>(); }},
      {"reordered", [&] { a->SetSiblingIndex(2); }},
      {"a parent hides", [&] { b->SetActive(false); }},
      {"and shows again", [&] { b->SetActive(true); }},
      {"a marker is destroyed", [&] { engine::Destroy(b->GetComponent<CurvedLinePoint>()); }},
      {"a marker's object moves away", [&] { c->SetParent(elsewhere); }},
      {"and comes back", [&] { c->SetParent(line); }},
      {"a marker's object is destroyed", [&] { engine::Destroy(a); }},
      {"a new one comes", [&] { marker("D", {4, 0, 0}, plain); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.apply();
    // The curve updates during this step, so the fresh search has to come after it for both lists
    // to describe the same hierarchy.
    rt.Step(kFrame);
    const std::vector<CurvedLinePoint*> want = line->GetComponentsInChildren<CurvedLinePoint>();
    // Stops here on a mismatch, because the loop indexes the curve's lists by the size of the
    // fresh one.
    ASSERT_EQ(curve->linePoints.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      // Compares the component pointers, so two markers at the same position cannot be mistaken
      // for each other.
      EXPECT_EQ(curve->linePoints[i].get(), want[i]) << i;
      EXPECT_EQ(curve->linePositions[i], want[i]->transform().position()) << i;
    }
  }
}

}  // namespace
