// What the window backend leaves undrawn and draws smaller: the 3D scene and UI under an opaque
// full-screen panel, frames whose picture did not change, the 3D scene at a reduced resolution
// scaled up beneath full-resolution UI, and frames drawn straight into the back buffer (as a
// window does) that must still give a picture of themselves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/render_components.hpp"
#include "engine/runtime.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "render/pin_graphics_driver.hpp"
#include "render/pitch_scene.hpp"
#include "render/sdl_backend.hpp"
#include "render/ui_cover.hpp"

using namespace engine;
namespace ui = engine::ui;

namespace {

struct Offscreen {
  render::SdlBackend* backend = nullptr;
  std::unique_ptr<Runtime> runtime;

  explicit Offscreen(std::optional<float> scale = std::nullopt, int samples = -1) {
    render::SdlBackendDesc desc;
    desc.offscreen = true;
    desc.audio = false;
    desc.renderScale = scale;
    desc.msaaSamples = samples;
    std::string error;
    auto b = render::SdlBackend::Create(desc, &error);
    if (!b) return;
    backend = b.get();
    testing_support::PinGraphicsDriver();
    RuntimeDesc rd;
    rd.backend = std::move(b);
    runtime = std::make_unique<Runtime>(std::move(rd));
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) runtime->Step(1.0 / 60);
  }
};

// A pitch with players under a sky, and a canvas with a label on a card.
void BuildScene(Text** label = nullptr) {
  testing_support::BuildPitchWithPlayers(false);
  Canvas* canvas = ui::MakeCanvas("Hud");
  Image* card = ui::MakeImage(&canvas->gameObject(), "Card", ui::Place::At({0.5f, 1}, {700, 160}, {0, -60}),
                              Color::FromHex(0xF4F4F4));
  Text* t = ui::MakeText(&card->gameObject(), "Words", "LEVEL 12", ui::Place::Fill(10), 90, Color::FromHex(0x101010));
  if (label) *label = t;
}

// The share of bytes of two same-sized pictures that differ by more than `by`.
double Differing(const Texture& a, const Texture& b, int by) {
  size_t n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) n += std::abs(int(a.pixels[i]) - int(b.pixels[i])) > by;
  return double(n) / double(a.pixels.size());
}

}  // namespace

TEST(FrameSkipping, AnOpaquePanelHidesTheSceneAndAStillPictureIsNotDrawnAgain) {
  Offscreen o;
  if (!o.backend) GTEST_SKIP() << "no GL surface here";
  Text* label = nullptr;
  BuildScene();
  Canvas* menu = ui::MakeCanvas("Menu");
  menu->sortOrder = 10;
  Image* panel = ui::MakeImage(&menu->gameObject(), "Panel", ui::Place::Fill(), Color::FromHex(0x203050));
  label = ui::MakeText(&panel->gameObject(), "Title", "PASS CHAIN", ui::Place::At({0.5f, 0.5f}, {900, 200}, {0, 0}), 120,
                       Color::FromHex(0xFFFFFF));
  o.Step(2);
  EXPECT_EQ(o.backend->stats().sceneDrawCalls, 0u) << "the scene under the panel was drawn";
  const uint64_t kept = o.backend->framesKept();
  o.Step(5);
  EXPECT_EQ(o.backend->framesKept(), kept + 5) << "a still menu was drawn again";
  auto still = o.backend->ReadPixels();
  ASSERT_TRUE(still);
  EXPECT_NEAR(still->GetPixel(5, 5).b, Color::FromHex(0x203050).b, 0.01f);

  // Everything drawn, every frame: the same picture.
  o.backend->SetSkipping(false, false);
  o.Step();
  EXPECT_GT(o.backend->stats().sceneDrawCalls, 0u);
  EXPECT_EQ(o.backend->ReadPixels()->pixels, still->pixels);
  o.backend->SetSkipping(true, true);
  o.Step(2);

  // A change of the text is drawn at once.
  label->text = "PAUSED";
  const uint64_t before = o.backend->framesKept();
  o.Step();
  EXPECT_EQ(o.backend->framesKept(), before);
  EXPECT_GT(Differing(*o.backend->ReadPixels(), *still, 8), 0.001);

  // A panel one can see through shows the scene again.
  panel->color.a = 0.8f;
  o.Step();
  EXPECT_GT(o.backend->stats().sceneDrawCalls, 0u);
}

// A paused game under a see-through dialogue: the scene shows but stands still, so the frames
// are kept; anything that moves or changes in the scene is drawn at once.
TEST(FrameSkipping, APausedSceneUnderItsDialogueIsKeptUntilSomethingInItChanges) {
  Offscreen o;
  if (!o.backend) GTEST_SKIP() << "no GL surface here";
  BuildScene();
  Canvas* dialogue = ui::MakeCanvas("Pause");
  dialogue->sortOrder = 10;
  ui::MakeImage(&dialogue->gameObject(), "Backdrop", ui::Place::Fill(), Color{0, 0, 0, 0.6f});
  o.Step(2);
  o.runtime->timeScale = 0;  // paused
  o.Step(2);
  const uint64_t kept = o.backend->framesKept();
  o.Step(4);
  EXPECT_EQ(o.backend->framesKept(), kept + 4) << "a paused scene was drawn again";
  auto paused = o.backend->ReadPixels();
  ASSERT_TRUE(paused);

  struct Change {
    const char* what;
    std::function<void()> make;
  } changes[] = {
      {"a player moved", [] { SceneObject::Find("Player")->transform().Translate({0.5f, 0, 0}); }},
      {"the pitch's colour", [] { SceneObject::Find("Pitch")->GetComponent<MeshRenderer>()->material.color = Color::FromHex(0x9E2E3A); }},
      {"the sky", [] { Camera::main()->clearColor = Color::FromHex(0xE6A05A); }},
      {"the game running again", [&] { o.runtime->timeScale = 1; }},
  };
  for (const Change& c : changes) {
    const auto before = o.backend->ReadPixels();
    c.make();
    const uint64_t k = o.backend->framesKept();
    o.Step();
    EXPECT_EQ(o.backend->framesKept(), k) << c.what << " was not drawn";
    if (std::string(c.what) != "the game running again") {
      EXPECT_GT(Differing(*o.backend->ReadPixels(), *before, 8), 0.0001) << c.what;
    }
  }
}

TEST(FrameSkipping, OnlyAFlatOpaqueUnrotatedRectangleOverTheWholeScreenCountsAsCover) {
  Offscreen o;
  if (!o.backend) GTEST_SKIP() << "no GL surface here";
  Canvas* canvas = ui::MakeCanvas("Menu");
  Image* panel = ui::MakeImage(&canvas->gameObject(), "Panel", ui::Place::Fill(), Color::FromHex(0x203050));
  ui::MakeImage(&canvas->gameObject(), "Badge", ui::Place::At({0.5f, 0.5f}, {200, 200}, {0, 0}), Color::FromHex(0xFFFFFF));
  const Vec2 screen = o.backend->screenSize();
  struct Case {
    const char* what;
    std::function<void()> change;
    bool covers;
  } cases[] = {
      {"a flat opaque panel", [] {}, true},
      {"see-through", [&] { panel->color.a = 0.98f; }, false},
      {"rounded corners", [&] { panel->cornerRadius = 12; }, false},
      {"part filled", [&] { panel->fillMethod = Image::FillMethod::Horizontal, panel->fillAmount = 0.5f; }, false},
      {"short of an edge", [&] { panel->rectTransform()->SetStretch(0, 0, 0, 4); }, false},
      {"turned", [&] { panel->transform().SetLocalEulerAngles({0, 0, 5}); }, false},
  };
  for (const Case& c : cases) {
    panel->color = Color::FromHex(0x203050);
    panel->cornerRadius = 0;
    panel->fillMethod = Image::FillMethod::None;
    panel->fillAmount = 1;
    panel->rectTransform()->SetStretch();
    panel->transform().SetLocalEulerAngles({0, 0, 0});
    c.change();
    o.runtime->ui().Layout();
    const auto items = o.runtime->ui().DrawList();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(render::OpaqueCover(items, screen), c.covers ? 0u : items.size()) << c.what;
  }
}

// The scene at half resolution, scaled up, looks like the full one; the UI over it is drawn at
// the window's own resolution, pixel for pixel the same.
TEST(FrameSkipping, AReducedSceneScaleKeepsTheLookAndLeavesTheUISharp) {
  std::shared_ptr<Texture> pictures[2];
  int card[4] = {0, 0, 0, 0};
  for (int i = 0; i < 2; ++i) {
    Offscreen o(i == 0 ? 1.0f : 0.5f);
    if (!o.backend) GTEST_SKIP() << "no GL surface here";
    Text* label = nullptr;
    BuildScene(&label);
    o.Step(3);
    EXPECT_FLOAT_EQ(o.backend->renderScale(), i == 0 ? 1.0f : 0.5f);
    pictures[i] = o.backend->ReadPixels();
    ASSERT_TRUE(pictures[i]);
    const Rect r = label->rectTransform()->screenRect();
    const int h = pictures[i]->height;
    card[0] = int(std::ceil(r.xMin())), card[1] = int(std::ceil(h - r.yMax()));
    card[2] = int(std::floor(r.xMax())), card[3] = int(std::floor(h - r.yMin()));
  }
  const Texture& full = *pictures[0];
  const Texture& half = *pictures[1];
  ASSERT_EQ(full.pixels.size(), half.pixels.size());
  // The label's pixels: the same.
  size_t labelDiffers = 0;
  for (int y = card[1]; y < card[3]; ++y)
    for (int x = card[0]; x < card[2]; ++x)
      for (int k = 0; k < 3; ++k)
        labelDiffers += full.pixels[(size_t(y) * size_t(full.width) + size_t(x)) * 4 + size_t(k)] !=
                        half.pixels[(size_t(y) * size_t(full.width) + size_t(x)) * 4 + size_t(k)];
  EXPECT_EQ(labelDiffers, 0u);
  // The scene: softer edges only. Most of it within a few levels, little of it far off.
  EXPECT_LT(Differing(full, half, 6), 0.08);
  EXPECT_LT(Differing(full, half, 48), 0.01);
}

// A window draws its frames straight into the back buffer; a picture asked for then, or one due
// at a frame, is the frame's picture all the same.
TEST(FrameSkipping, FramesDrawnIntoTheBackBufferStillGiveTheirPicture) {
  std::vector<uint8_t> pictures[2];
  for (int direct = 0; direct < 2; ++direct) {
    Offscreen o;
    if (!o.backend) GTEST_SKIP() << "no GL surface here";
    o.backend->SetDrawDirect(direct == 1);
    BuildScene();
    o.Step(3);
    auto frame = o.backend->ReadPixels();
    ASSERT_TRUE(frame);
    pictures[direct] = frame->pixels;
    const std::filesystem::path shot =
        std::filesystem::temp_directory_path() / ("frame-skipping-" + std::to_string(::getpid()) + ".png");
    o.backend->RequestScreenshot(shot.string(), o.runtime->unscaledTime() + 1.0 / 120);
    o.Step();
    EXPECT_TRUE(std::filesystem::is_regular_file(shot));
    std::filesystem::remove(shot);
    EXPECT_EQ(o.backend->ReadPixels()->pixels, pictures[direct]) << "a still scene changed between frames";
  }
  ASSERT_EQ(pictures[0].size(), pictures[1].size());
  EXPECT_EQ(pictures[0], pictures[1]);
}

// As on a GPU: a multisampled frame buffer, resolved for its picture, at a pinned lower scale
// too; the picture is the same scene with smoother edges.
TEST(FrameSkipping, MultisampledFramesDrawTheSameScene) {
  std::shared_ptr<Texture> pictures[3];
  const std::pair<std::optional<float>, int> runs[3] = {{std::nullopt, 0}, {std::nullopt, 4}, {0.5f, 4}};
  for (int i = 0; i < 3; ++i) {
    Offscreen o(runs[i].first, runs[i].second);
    if (!o.backend) GTEST_SKIP() << "no GL surface here";
    BuildScene();
    o.Step(3);
    pictures[i] = o.backend->ReadPixels();
    ASSERT_TRUE(pictures[i]);
  }
  EXPECT_LT(Differing(*pictures[0], *pictures[1], 48), 0.01);
  EXPECT_LT(Differing(*pictures[0], *pictures[2], 48), 0.01);
}
