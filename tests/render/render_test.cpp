// The window backend against a real GL context (the offscreen driver without a display): what
// a known scene looks like in the read-back frame, the UI staying in the window when it is
// resized, device events becoming engine input, focus and quit, screenshots, and the mixing
// of engine voices into the audio stream.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/render_components.hpp"
#include "engine/runtime.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "game/app/screenshot_key.hpp"
#include "render/audio_device.hpp"
#include "render/depth_scheme.hpp"
#include "render/input_mapping.hpp"
#include "render/sdl_backend.hpp"
#include "render/pin_graphics_driver.hpp"
#include "render/pitch_scene.hpp"
#include "render/ui_renderer.hpp"

using namespace engine;
namespace ui = engine::ui;

namespace {

struct Box {
  int x0, y0, x1, y1;  // pixels, y from the top, end exclusive
};

float Luma(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Mean colour of a region of a frame.
Color Mean(const Texture& t, Box b) {
  double r = 0, g = 0, bl = 0;
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      const Color c = t.GetPixel(x, y);
      r += c.r, g += c.g, bl += c.b;
      ++n;
    }
  return {float(r / n), float(g / n), float(bl / n), 1};
}

// Pixel box (y from the top) of a UI rectangle on a frame of height h.
Box ToBox(const Rect& r, int h) {
  return {int(std::ceil(r.xMin())), int(std::ceil(h - r.yMax())), int(std::floor(r.xMax())),
          int(std::floor(h - r.yMin()))};
}

const Color kButtonRed{0.90f, 0.10f, 0.10f, 1};

// A runtime on an offscreen window backend, or a skip when no GL surface can be had.
using testing_support::PinGraphicsDriver;

class RenderFixture : public ::testing::Test {
 protected:
  // The depth scheme to draw with; none: the one the rasterizer picks.
  virtual std::optional<render::DepthMode> Depth() const { return std::nullopt; }

  void SetUp() override {
    render::SdlBackendDesc desc;
    desc.offscreen = true;
    desc.audio = false;
    desc.depth = Depth();
    std::string error;
    auto b = render::SdlBackend::Create(desc, &error);
    if (!b) GTEST_SKIP() << "neither a display nor SDL's offscreen driver works: " << error;
    backend = b.get();
    PinGraphicsDriver();
    RuntimeDesc rd;
    rd.backend = std::move(b);
    runtime = std::make_unique<Runtime>(std::move(rd));
  }

  // A camera 1 unit up looking level over a wide green plane: the horizon is the middle line.
  void BuildScene() {
    auto* cam = SceneObject::Create("Camera");
    cam->SetTag("MainCamera");
    cam->transform().SetLocalPosition({0, 1, 0});
    cam->AddComponent<Camera>()->clearColor = Color::FromHex(0x5AA0E6);
    auto* pitch = SceneObject::Create("Pitch");
    pitch->transform().SetLocalScale({200, 1, 200});
    auto* mr = pitch->AddComponent<MeshRenderer>();
    mr->primitive = MeshRenderer::Primitive::Plane;
    mr->material.color = Color::FromHex(0x2E9E3A);
    auto* sun = SceneObject::Create("Sun");
    sun->transform().SetEulerAngles({50, 30, 0});
    sun->AddComponent<Light>();

    Canvas* canvas = ui::MakeCanvas("Canvas");
    ui::ButtonStyle style;
    style.background = kButtonRed;
    style.cornerRadius = 8;
    button = ui::MakeButton(&canvas->gameObject(), "Play", "PLAY", ui::Place::At({0, 1}, {360, 160}, {40, -40}), style);
    corner = ui::MakeImage(&canvas->gameObject(), "Corner", ui::Place::At({1, 0}, {200, 200}, {-20, 20}),
                           Color::FromHex(0xF2C230));
    // Dark words on a light card.
    card = ui::MakeImage(&canvas->gameObject(), "Card", ui::Place::At({0.5f, 0.5f}, {800, 200}, {0, 300}),
                         Color::FromHex(0xF4F4F4));
    ui::MakeText(&card->gameObject(), "Words", "Pass Chain 2024", ui::Place::Fill(10), 90, Color::FromHex(0x101010));
  }

  Button* button = nullptr;
  Image* corner = nullptr;
  Image* card = nullptr;
  render::SdlBackend* backend = nullptr;
  std::unique_ptr<Runtime> runtime;
};

// The tests of what the scene looks like, drawn with each depth scheme in turn: the one a
// software rasterizer picks and the one a GPU does are both tested on whatever rasterizer runs.
class RenderBothDepths : public RenderFixture, public ::testing::WithParamInterface<render::DepthMode> {
 protected:
  std::optional<render::DepthMode> Depth() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Depth, RenderBothDepths,
                         ::testing::Values(render::DepthMode::Kept, render::DepthMode::Cleared),
                         [](const ::testing::TestParamInfo<render::DepthMode>& param) {
                           return std::string(param.param == render::DepthMode::Kept ? "Kept" : "Cleared");
                         });

TEST_P(RenderBothDepths, KnownSceneHasItsColoursWhereTheyBelong) {
  ASSERT_EQ(backend->depthMode(), GetParam());
  BuildScene();
  runtime->Step(1.0 / 60);
  runtime->Step(1.0 / 60);
  auto frame = backend->ReadPixels();
  ASSERT_TRUE(frame);
  const int w = frame->width, h = frame->height;
  EXPECT_EQ(w, 540);
  EXPECT_EQ(h, 960);

  // Sky above, pitch below the horizon.
  const Color sky = Mean(*frame, {w / 2 - 20, 40, w / 2 + 20, 60});
  EXPECT_GT(sky.b, sky.r + 0.1f) << "sky " << sky.r << "," << sky.g << "," << sky.b;
  const Color pitch = Mean(*frame, {w / 2 - 40, h - 120, w / 2 + 40, h - 100});
  EXPECT_GT(pitch.g, pitch.r + 0.15f) << "pitch " << pitch.r << "," << pitch.g << "," << pitch.b;
  EXPECT_GT(pitch.g, pitch.b + 0.15f);

  // The button's face (away from its label) has its colour.
  const Box b = ToBox(button->GetComponent<UIRect>()->screenRect(), h);
  EXPECT_GE(b.x0, 0);
  EXPECT_LE(b.y0, 40);  // at the top-left corner
  const Color face = Mean(*frame, {b.x0 + 4, b.y0 + 4, b.x0 + 14, b.y0 + 14});
  EXPECT_NEAR(face.r, kButtonRed.r, 0.03f);
  EXPECT_NEAR(face.g, kButtonRed.g, 0.03f);
  EXPECT_NEAR(face.b, kButtonRed.b, 0.03f);
  // Rounded corners: the very corner pixel is not the button's colour.
  const Color tip = frame->GetPixel(b.x0, b.y0);
  EXPECT_GT(std::abs(tip.r - kButtonRed.r) + std::abs(tip.b - kButtonRed.b), 0.1f);

  // The text card holds both dark glyph pixels and light background pixels.
  const Box c = ToBox(card->GetComponent<UIRect>()->screenRect(), h);
  int dark = 0, light = 0;
  for (int y = c.y0; y < c.y1; ++y)
    for (int x = c.x0; x < c.x1; ++x) {
      const float l = Luma(frame->GetPixel(x, y));
      dark += l < 0.25f;
      light += l > 0.85f;
    }
  const int area = (c.x1 - c.x0) * (c.y1 - c.y0);
  EXPECT_GT(dark, area / 50) << "no text drawn";
  EXPECT_GT(light, area / 3);

  // A label is drawn on the button too: its middle has light pixels.
  int labelLight = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) labelLight += Luma(frame->GetPixel(x, y)) > 0.8f;
  EXPECT_GT(labelLight, 50);
}

TEST_P(RenderBothDepths, APointLightBrightensThePitchUnderItAndGoingAwayItLeavesNoTrace) {
  BuildScene();
  runtime->Step(1.0 / 60);
  auto before = backend->ReadPixels();
  ASSERT_TRUE(before);
  const Box under{250, 820, 290, 860};  // the pitch near the camera's feet
  auto* lamp = SceneObject::Create("Lamp");
  lamp->transform().SetLocalPosition({0, 0.4f, 2.2f});
  auto* light = lamp->AddComponent<Light>();
  light->type = Light::Type::Point;
  light->color = {1, 0.2f, 0.2f, 1};
  light->intensity = 3;
  light->range = 4;
  runtime->Step(1.0 / 60);
  auto lit = backend->ReadPixels();
  EXPECT_GT(Mean(*lit, under).r, Mean(*before, under).r + 0.1f);
  lamp->SetActive(false);
  runtime->Step(1.0 / 60);
  auto after = backend->ReadPixels();
  EXPECT_EQ(after->pixels, before->pixels);
}

// The depth buffer may be kept from one frame to the next rather than cleared. Whatever an
// earlier frame drew, near or far, and whether the pixel showed the sky in between, the nearest
// box of this frame is what the middle of the picture shows.
TEST_P(RenderBothDepths, DepthLeftByEarlierFramesHidesNothing) {
  auto* cam = SceneObject::Create("Camera");
  cam->SetTag("MainCamera");
  cam->AddComponent<Camera>()->clearColor = Color::FromHex(0x808080);
  struct Shape {
    float z, size;
    Color color;
  };
  const Shape shapes[] = {{3, 1, {1, 0, 0, 1}}, {6, 2, {0, 1, 0, 1}}, {10, 3.5f, {0, 0, 1, 1}}};
  std::vector<SceneObject*> boxes;
  for (const Shape& s : shapes) {
    auto* box = SceneObject::Create("Box");
    box->transform().SetLocalPosition({0, 0, s.z});
    box->transform().SetLocalScale(Vec3(s.size));
    auto* mr = box->AddComponent<MeshRenderer>();
    mr->material.color = s.color;
    mr->material.unlit = true;
    mr->castShadows = false;
    boxes.push_back(box);
  }
  // Which boxes are up in each frame (bit 0 the near red one, bit 2 the far blue one). Runs of
  // one and two frames put every change on frames of both kinds.
  const int frames[] = {1, 0, 4, 4, 0, 0, 2, 5, 4, 2, 0, 4, 1, 1, 4, 6, 0, 2, 2, 3, 0, 4};
  for (size_t f = 0; f < std::size(frames); ++f) {
    for (size_t i = 0; i < boxes.size(); ++i) boxes[i]->SetActive((frames[f] >> i) & 1);
    runtime->Step(1.0 / 60);
    auto frame = backend->ReadPixels();
    ASSERT_TRUE(frame);
    const Color c = frame->GetPixel(frame->width / 2, frame->height / 2);
    int nearest = -1;
    for (int i = 0; i < 3 && nearest < 0; ++i)
      if ((frames[f] >> i) & 1) nearest = i;
    const Color want = nearest >= 0 ? shapes[nearest].color : Color{c.g, c.g, c.g, 1};  // the grey sky
    EXPECT_NEAR(c.r, want.r, 0.02f) << "frame " << f;
    EXPECT_NEAR(c.g, want.g, 0.02f) << "frame " << f;
    EXPECT_NEAR(c.b, want.b, 0.02f) << "frame " << f;
  }
}

// Frames that keep the depth buffer take turns with two mappings of depth; a still scene looks
// the same in both, shadows and translucent surfaces included.
TEST_P(RenderBothDepths, AStillSceneLooksTheSameFrameAfterFrame) {
  BuildScene();
  for (int i = 0; i < 3; ++i) {
    auto* p = SceneObject::Create("Player");
    p->transform().SetLocalPosition({-1.5f + 1.5f * float(i), 0.9f, 5});
    p->transform().SetLocalScale({0.8f, 0.9f, 0.8f});
    auto* mr = p->AddComponent<MeshRenderer>();
    mr->primitive = MeshRenderer::Primitive::Capsule;
    mr->material.color = i == 1 ? Color{1, 1, 1, 0.4f} : Color::FromHex(0xE74C3C);
  }
  runtime->Step(1.0 / 60);
  auto first = backend->ReadPixels();
  ASSERT_TRUE(first);
  runtime->Step(1.0 / 60);
  EXPECT_EQ(backend->ReadPixels()->pixels, first->pixels);
  runtime->Step(1.0 / 60);
  EXPECT_EQ(backend->ReadPixels()->pixels, first->pixels);
}

// The warm-up after a scene load (every lit variant and state drawn into a pixel of its own)
// leaves the frames as they would have been, and the draw counts the frame's own.
TEST_P(RenderBothDepths, AWarmUpBetweenFramesChangesNothing) {
  BuildScene();
  for (int i = 0; i < 2; ++i) {
    auto* p = SceneObject::Create("Player");
    p->transform().SetLocalPosition({-1.0f + 2.0f * float(i), 0.9f, 5});
    auto* mr = p->AddComponent<MeshRenderer>();
    mr->primitive = MeshRenderer::Primitive::Capsule;
    mr->material.color = i == 1 ? Color{1, 1, 1, 0.4f} : Color::FromHex(0xE74C3C);
    mr->material.texture = Texture::Solid(Color::FromHex(0xC0C0C0), 6, 6);
  }
  runtime->Step(1.0 / 60);
  auto first = backend->ReadPixels();
  ASSERT_TRUE(first);
  const size_t draws = backend->stats().sceneDrawCalls;
  for (int i = 0; i < 3; ++i) {
    backend->SceneLoaded(*runtime);
    runtime->Step(1.0 / 60);
    EXPECT_EQ(backend->ReadPixels()->pixels, first->pixels) << "frame " << i;
    EXPECT_EQ(backend->stats().sceneDrawCalls, draws);
  }
}

// A scene load has its meshes' textures uploaded (and its shaders built) before its first frame.
TEST_F(RenderFixture, ASceneLoadUploadsItsTexturesBeforeItsFirstFrame) {
  BuildScene();
  auto* box = SceneObject::Create("Box");
  box->transform().SetLocalPosition({0, 0.5f, 4});
  box->AddComponent<MeshRenderer>()->material.texture = Texture::Solid(Color::FromHex(0x808080), 4, 4);
  const uint64_t before = backend->stats().textureUploads;
  backend->SceneLoaded(*runtime);
  const uint64_t after = backend->stats().textureUploads;
  EXPECT_GT(after, before);
  runtime->Step(1.0 / 60);
  EXPECT_EQ(backend->stats().textureUploads, after);  // the frame finds them there
}

// Either scheme draws the same picture of a scene with solids, a translucent body, shadows
// and the sky, frame after frame.
TEST(RenderDepthScheme, BothSchemesDrawTheSamePicture) {
  std::vector<uint8_t> pictures[2];
  for (render::DepthMode mode : {render::DepthMode::Kept, render::DepthMode::Cleared}) {
    render::SdlBackendDesc desc;
    desc.offscreen = true;
    desc.audio = false;
    desc.depth = mode;
    std::string error;
    auto b = render::SdlBackend::Create(desc, &error);
    if (!b) GTEST_SKIP() << "neither a display nor SDL's offscreen driver works: " << error;
    render::SdlBackend* backend = b.get();
    PinGraphicsDriver();
    RuntimeDesc rd;
    rd.backend = std::move(b);
    auto runtime = std::make_unique<Runtime>(std::move(rd));
    testing_support::BuildPitchWithPlayers(true);
    for (int f = 0; f < 3; ++f) runtime->Step(1.0 / 60);
    auto frame = backend->ReadPixels();
    ASSERT_TRUE(frame);
    pictures[mode == render::DepthMode::Kept ? 0 : 1] = frame->pixels;
  }
  ASSERT_EQ(pictures[0].size(), pictures[1].size());
  size_t differ = 0;
  for (size_t i = 0; i < pictures[0].size(); ++i) differ += std::abs(int(pictures[0][i]) - int(pictures[1][i])) > 1;
  EXPECT_EQ(differ, 0u);
}

// PASSCHAIN_DEPTH names a scheme, which the backend draws with unless its description forces
// one; a value it does not know leaves the choice to the rasterizer.
TEST(RenderDepthScheme, TheEnvironmentPicksASchemeUnlessTheDescriptionDoes) {
  struct Case {
    const char* name;
    std::optional<render::DepthMode> mode;
  };
  for (const Case& c : {Case{"kept", render::DepthMode::Kept}, Case{"cleared", render::DepthMode::Cleared},
                        Case{"Kept", std::nullopt}, Case{"", std::nullopt}, Case{"kept ", std::nullopt}})
    EXPECT_EQ(render::DepthScheme::Parse(c.name), c.mode) << '"' << c.name << '"';

  const char* before = std::getenv(render::DepthScheme::kEnvironment);
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv(render::DepthScheme::kEnvironment, "cleared", 1);
  EXPECT_EQ(render::DepthScheme::FromEnvironment(), render::DepthMode::Cleared);
  for (std::optional<render::DepthMode> forced : {std::optional(render::DepthMode::Kept), std::optional<render::DepthMode>()}) {
    render::SdlBackendDesc desc;
    desc.offscreen = true;
    desc.audio = false;
    desc.depth = forced;
    std::string error;
    auto b = render::SdlBackend::Create(desc, &error);
    if (!b) break;
    PinGraphicsDriver();
    EXPECT_EQ(b->depthMode(), forced.value_or(render::DepthMode::Cleared));
  }
  ::setenv(render::DepthScheme::kEnvironment, "sideways", 1);
  EXPECT_EQ(render::DepthScheme::FromEnvironment(), std::nullopt);
  ::unsetenv(render::DepthScheme::kEnvironment);
  EXPECT_EQ(render::DepthScheme::FromEnvironment(), std::nullopt);
  if (saved) ::setenv(render::DepthScheme::kEnvironment, saved->c_str(), 1);
}

TEST_F(RenderFixture, PressedAndDisabledButtonsLookDifferent) {
  BuildScene();
  runtime->Step(1.0 / 60);
  const Box b = ToBox(button->GetComponent<UIRect>()->screenRect(), 960);
  const Box face{b.x0 + 4, b.y0 + 4, b.x0 + 14, b.y0 + 14};
  const Color normal = Mean(*backend->ReadPixels(), face);

  // Hold the pointer on the button.
  const Vec2 centre = button->GetComponent<UIRect>()->screenRect().center();
  runtime->input().SetPointerPosition(centre);
  runtime->input().PressPointer(0);
  runtime->Step(1.0 / 60);
  const Color pressed = Mean(*backend->ReadPixels(), face);
  EXPECT_LT(pressed.r, normal.r - 0.1f);
  runtime->input().ReleasePointer(0);

  button->interactable = false;
  runtime->Step(1.0 / 60);
  const Color disabled = Mean(*backend->ReadPixels(), face);
  // Half transparent over the sky: no longer the button's red.
  EXPECT_GT(std::abs(disabled.b - normal.b), 0.1f);
}

TEST_F(RenderFixture, ResizedWindowKeepsAnchoredUIInside) {
  BuildScene();
  runtime->Step(1.0 / 60);
  struct Size {
    int w, h;
  };
  for (Size s : {Size{960, 540}, Size{400, 700}, Size{1200, 1300}}) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    backend->Resize(s.w, s.h);
    runtime->Step(1.0 / 60);
    auto frame = backend->ReadPixels();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, s.w);
    ASSERT_EQ(frame->height, s.h);
    for (Image* img : {button->GetComponent<Image>(), corner}) {
      const Rect r = img->GetComponent<UIRect>()->screenRect();
      EXPECT_GE(r.xMin(), 0);
      EXPECT_GE(r.yMin(), 0);
      EXPECT_LE(r.xMax(), float(s.w));
      EXPECT_LE(r.yMax(), float(s.h));
    }
    // The yellow square anchored bottom-right is drawn where its rectangle says.
    const Rect r = corner->GetComponent<UIRect>()->screenRect();
    const Vec2 mid = r.center();
    const Color c = frame->GetPixel(int(mid.x), s.h - 1 - int(mid.y));
    EXPECT_GT(c.r, 0.85f);
    EXPECT_GT(c.g, 0.65f);
    EXPECT_LT(c.b, 0.35f);
  }
}

// Words longer than a line break between their characters and stay inside their rectangle: no
// dark text pixel lies outside the light card, and the link takes more than one line.
TEST_F(RenderFixture, AWordLongerThanItsLineBreaksInsideTheRectangle) {
  SceneObject::Create("Camera")->AddComponent<Camera>()->clearColor = Color::FromHex(0xC8D6E5);
  Canvas* canvas = ui::MakeCanvas("Canvas");
  Image* panel = ui::MakeImage(&canvas->gameObject(), "Panel", ui::Place::At({0.5f, 0.5f}, {600, 400}),
                               Color::FromHex(0xF4F4F4));
  ui::MakeText(&panel->gameObject(), "Link", "https://play.example.com/store/apps/details?id=com.velmarinteractive.passchain",
               ui::Place::Fill(20), 48, Color::FromHex(0x101010), TextAlign::UpperLeft);
  runtime->Step(1.0 / 60);
  auto frame = backend->ReadPixels();
  ASSERT_TRUE(frame);
  const Rect card = panel->GetComponent<UIRect>()->screenRect();
  int inside = 0, outside = 0, rowsWithInk = 0;
  for (int y = 0; y < frame->height; ++y) {
    bool ink = false;
    for (int x = 0; x < frame->width; ++x) {
      const Color c = frame->GetPixel(x, y);
      if (c.r > 0.3f || c.g > 0.3f || c.b > 0.3f) continue;
      const Vec2 p{float(x) + 0.5f, float(frame->height - 1 - y) + 0.5f};
      (card.Contains(p) ? inside : outside) += 1;
      ink = true;
    }
    rowsWithInk += ink;
  }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(rowsWithInk, 90) << "the link was not broken into lines";
}

// F12 writes the frame on screen into the pictures folder's "Pass Chain" folder and says where.
TEST_F(RenderFixture, TheScreenshotKeySavesAPictureAndSaysWhere) {
  BuildScene();
  const std::filesystem::path pictures =
      std::filesystem::temp_directory_path() / ("passchain-pictures-" + std::to_string(::getpid()));
  std::filesystem::create_directories(pictures);
  setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
  game::ScreenshotKey* key = game::InstallScreenshotKey("/nonexistent");
  runtime->Step(1.0 / 60);
  engine::LogCapture log;
  runtime->input().PressKey(Key::F12);
  runtime->Step(1.0 / 60);
  runtime->input().ReleaseKey(Key::F12);
  runtime->Step(1.0 / 60);
  unsetenv("XDG_PICTURES_DIR");
  std::vector<std::filesystem::path> written;
  for (const auto& e : std::filesystem::directory_iterator(pictures / "Pass Chain")) written.push_back(e.path());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].extension(), ".png");
  EXPECT_EQ(written[0].filename().string().rfind("Pass Chain ", 0), 0u);
  SDL_Surface* png = IMG_Load(written[0].c_str());
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->w, int(backend->screenSize().x));
  SDL_FreeSurface(png);
  EXPECT_TRUE(log.ContainsPart(written[0].string()));
  SceneObject* note = key->gameObject().FindChild("ScreenshotNote");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->activeSelf());
  EXPECT_NE(note->FindPath("Pill/Text")->GetComponent<Text>()->text.find(written[0].string()), std::string::npos);
  std::filesystem::remove_all(pictures);
}

// The dark pixels of a picture (text ink on a light ground): how many lie inside and outside box,
// and the rows and the rightmost column they reach.
struct Ink {
  int inside = 0, outside = 0, top = 0, bottom = -1, right = -1;
};
Ink DarkInk(const Texture& frame, const Rect& box) {
  Ink ink;
  ink.top = frame.height;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const Color c = frame.GetPixel(x, y);
      if (c.r > 0.3f || c.g > 0.3f || c.b > 0.3f) continue;
      const Vec2 p{float(x) + 0.5f, float(frame.height - 1 - y) + 0.5f};
      (box.Contains(p) ? ink.inside : ink.outside) += 1;
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
      ink.right = std::max(ink.right, x);
    }
  return ink;
}
// A button's label a little too long for it shrinks to fit on its line instead of breaking.
TEST_F(RenderFixture, AButtonLabelTooLongForItShrinksInsideIt) {
  SceneObject::Create("Camera")->AddComponent<Camera>()->clearColor = Color::FromHex(0xC8D6E5);
  Canvas* canvas = ui::MakeCanvas("Canvas");
  ui::ButtonStyle style;
  style.background = Color::FromHex(0xF4F4F4);
  style.textColor = Color::FromHex(0x101010);
  style.fontSize = 60;
  Button* button = ui::MakeButton(&canvas->gameObject(), "Social", "Instagram", ui::Place::At({0.5f, 0.5f}, {240, 120}), style);
  runtime->Step(1.0 / 60);
  auto frame = backend->ReadPixels();
  ASSERT_TRUE(frame);
  const Rect box = button->GetComponent<UIRect>()->screenRect();
  const Ink ink = DarkInk(*frame, box);
  EXPECT_GT(ink.inside, 50);
  EXPECT_EQ(ink.outside, 0);
  EXPECT_LT(ink.bottom - ink.top, int(box.height * 0.6f)) << "the label took two lines";
}

// A one-line label with an ellipsis keeps a name of any length inside its rectangle, on one line.
TEST_F(RenderFixture, ALongNameEndsInAnEllipsisInsideItsLabel) {
  SceneObject::Create("Camera")->AddComponent<Camera>()->clearColor = Color::FromHex(0xC8D6E5);
  Canvas* canvas = ui::MakeCanvas("Canvas");
  Image* panel = ui::MakeImage(&canvas->gameObject(), "Panel", ui::Place::At({0.5f, 0.5f}, {500, 90}),
                               Color::FromHex(0xF4F4F4));
  Text* name = ui::MakeText(&panel->gameObject(), "Name",
                            "Dribble Dash Ultimate Championship Season Deluxe Edition of the Year Collection",
                            ui::Place::Fill(), 56, Color::FromHex(0x101010), TextAlign::MiddleLeft);
  name->wrap = false;
  name->ellipsis = true;
  name->bold = true;
  runtime->Step(1.0 / 60);
  auto frame = backend->ReadPixels();
  ASSERT_TRUE(frame);
  const Rect box = panel->GetComponent<UIRect>()->screenRect();
  const Ink ink = DarkInk(*frame, box);
  EXPECT_GT(ink.inside, 200);
  EXPECT_EQ(ink.outside, 0);
  EXPECT_LT(ink.bottom - ink.top, int(box.height)) << "the name took more than one line";
  EXPECT_GT(float(ink.right), box.x + box.width * 0.8f) << "the cut name does not use its label's width";
}

// A balanced label wraps into lines of even length (no word left alone on the last line), and a
// label that shrinks to fit keeps its size when its wrapped lines already fit.
TEST_F(RenderFixture, ABalancedLabelWrapsIntoEvenLines) {
  SceneObject::Create("Camera")->AddComponent<Camera>()->clearColor = Color::FromHex(0xF4F4F4);
  Canvas* canvas = ui::MakeCanvas("Canvas");
  auto label = [&](const char* name, Vec2 at, bool balanced) {
    Text* t = ui::MakeText(&canvas->gameObject(), name, "Too slow! A defender reached your team.",
                           ui::Place::At({0.5f, 0.5f}, {900, 200}, at), 50, Color::FromHex(0x101010), TextAlign::MiddleCenter);
    t->bold = true;
    t->balanced = balanced;
    t->bestFit = true;
    return t->rectTransform();
  };
  UIRect* greedy = label("Greedy", {0, 300}, false);
  UIRect* even = label("Even", {0, -300}, true);
  runtime->Step(1.0 / 60);
  auto frame = backend->ReadPixels();
  ASSERT_TRUE(frame);
  // The widths of the ink of the upper and the lower half of a label's lines, and its height.
  struct Lines {
    int top = 0, bottom = 0, height = 0;
  };
  auto lines = [&](const UIRect* r) {
    const Box b = ToBox(r->screenRect(), frame->height);
    auto dark = [&](int x, int y) {
      const Color c = frame->GetPixel(x, y);
      return c.r < 0.3f && c.g < 0.3f && c.b < 0.3f;
    };
    int y0 = b.y1, y1 = -1;
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x)
        if (dark(x, y)) y0 = std::min(y0, y), y1 = std::max(y1, y);
    Lines out;
    out.height = y1 - y0;
    const int middle = (y0 + y1) / 2;
    for (int half = 0; half < 2; ++half) {
      int left = b.x1, right = -1;
      for (int y = half ? middle + 1 : y0; y <= (half ? y1 : middle); ++y)
        for (int x = b.x0; x < b.x1; ++x)
          if (dark(x, y)) left = std::min(left, x), right = std::max(right, x);
      (half ? out.bottom : out.top) = std::max(0, right - left);
    }
    return out;
  };
  const Lines g = lines(greedy), e = lines(even);
  ASSERT_GT(g.top, 0);
  ASSERT_GT(e.bottom, 0);
  EXPECT_LT(g.bottom, g.top / 2) << "the text does not leave a short last line to even out";
  EXPECT_GT(e.bottom, e.top * 0.6f) << "the lines are " << e.top << " and " << e.bottom << " px wide";
  EXPECT_LE(e.top, g.top);
  // Shrinking to fit left it at its size: two lines of 50 units are more than 1.6 x 50 tall.
  EXPECT_GT(float(e.height), 1.6f * 50 * canvas->scaleFactor());
}

TEST(RenderText, LongWordsBreakBetweenWholeCharacters) {
  // Each character 10 px wide, an accented one (two bytes) as one character.
  const auto measure = [](const std::string& s) {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n * 10;
  };
  struct Case {
    std::string word;
    float width;
    std::vector<std::string> parts;
  };
  for (const Case& c : std::vector<Case>{{"abcdefghij", 35, {"abc", "def", "ghi", "j"}},
                                         {"abcdef", 60, {"abcdef"}},
                                         {"\xC3\xA9\xC3\xA9\xC3\xA9", 20, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
                                         {"abc", 5, {"a", "b", "c"}}}) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(render::BreakWord(c.word, c.width, measure), c.parts);
  }
}

TEST_F(RenderFixture, ScreenshotsAreWrittenAtTheirTimeAndAtClose) {
  BuildScene();
  const auto dir = std::filesystem::temp_directory_path() / ("render-shots-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string timed = (dir / "at-half.png").string(), last = (dir / "last.png").string();
  backend->RequestScreenshot(timed, 0.5);
  backend->RequestScreenshot(last);
  for (int i = 0; i < 5; ++i) runtime->Step(0.05);
  EXPECT_FALSE(std::filesystem::exists(timed));
  for (int i = 0; i < 6; ++i) runtime->Step(0.05);
  EXPECT_TRUE(std::filesystem::exists(timed));
  EXPECT_FALSE(std::filesystem::exists(last));
  backend->Close();
  ASSERT_TRUE(std::filesystem::exists(last));
  SDL_Surface* png = IMG_Load(last.c_str());
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->w, 540);
  EXPECT_EQ(png->h, 960);
  SDL_FreeSurface(png);
  std::filesystem::remove_all(dir);
}

class PauseProbe : public Component {
 public:
  std::vector<bool> calls;
  void OnApplicationPause(bool paused) override { calls.push_back(paused); }
};

TEST_F(RenderFixture, FocusPausesTheAppAndItsSoundAndClosingQuits) {
  auto* probe = SceneObject::Create("Probe")->AddComponent<PauseProbe>();
  runtime->Step(1.0 / 60);
  auto pushWindowEvent = [](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
  };
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // a repeat changes nothing
  runtime->Step(1.0 / 60);
  EXPECT_EQ(probe->calls, std::vector<bool>{true});
  EXPECT_TRUE(runtime->audio().paused());
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  runtime->Step(1.0 / 60);
  EXPECT_EQ(probe->calls, (std::vector<bool>{true, false}));
  EXPECT_FALSE(runtime->audio().paused());

  EXPECT_FALSE(runtime->quitRequested());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  runtime->Step(1.0 / 60);
  EXPECT_TRUE(runtime->quitRequested());
}

TEST_F(RenderFixture, TexturesAndStringsAreUploadedOnce) {
  BuildScene();
  auto tex = Texture::Solid(Color::FromHex(0x3366CC), 8, 8);
  ui::MakeImage(&card->gameObject(), "Badge", ui::Place::At({0, 0}, {50, 50}), {1, 1, 1, 1}, tex);
  runtime->Step(1.0 / 60);
  const auto first = backend->stats();
  for (int i = 0; i < 5; ++i) runtime->Step(1.0 / 60);
  const auto later = backend->stats();
  EXPECT_EQ(later.textureUploads, first.textureUploads);
  EXPECT_EQ(later.stringsRendered, first.stringsRendered);
  // A GPU draws the UI in two draws at most; a software rasterizer draws the plain, the opaque
  // and the textured quads apart (see UIRenderer::SetSoftwareRasterizer), as many each frame.
  const bool software = backend->rendererName().find("llvmpipe") != std::string::npos ||
                        backend->rendererName().find("softpipe") != std::string::npos;
  EXPECT_LE(later.uiDrawCalls, software ? 6u : 2u);
  EXPECT_EQ(later.uiDrawCalls, first.uiDrawCalls);
  // A changed picture (a video frame) is uploaded again.
  tex->SetPixel(0, 0, {1, 0, 0, 1});
  tex->MarkChanged();
  runtime->Step(1.0 / 60);
  EXPECT_EQ(backend->stats().textureUploads, later.textureUploads + 1);
}

// Text that changes every frame (a timer) fills the string atlas again and again; after the
// repacks the label must look exactly as it does on a fresh renderer.
TEST_F(RenderFixture, ChangingTextSurvivesAtlasRepacks) {
  auto build = [](Text*& label) {
    SceneObject::Create("Camera")->AddComponent<Camera>();
    Canvas* canvas = ui::MakeCanvas("Canvas");
    Image* card = ui::MakeImage(&canvas->gameObject(), "Card", ui::Place::Fill(), Color::FromHex(0xF4F4F4));
    label = ui::MakeText(&card->gameObject(), "Timer", "", ui::Place::Fill(), 150, Color::FromHex(0x101010));
  };
  auto line = [](int i) { return "Time left " + std::to_string(100000 + i * 7) + " s"; };
  Text* label = nullptr;
  build(label);
  for (int i = 0; i < 60; ++i) {
    label->text = line(i) + "\n" + line(i + 1000);
    runtime->Step(1.0 / 60);
  }
  ASSERT_GE(backend->stats().atlasRepacks, 1u);
  auto churned = backend->ReadPixels();
  const std::string last = label->text;
  runtime.reset();

  render::SdlBackendDesc desc;
  desc.offscreen = true;
  desc.audio = false;
  auto fresh = render::SdlBackend::Create(desc);
  ASSERT_TRUE(fresh);
  render::SdlBackend* freshBackend = fresh.get();
  RuntimeDesc rd;
  rd.backend = std::move(fresh);
  runtime = std::make_unique<Runtime>(std::move(rd));
  build(label);
  label->text = last;
  runtime->Step(1.0 / 60);
  auto reference = freshBackend->ReadPixels();
  ASSERT_TRUE(churned && reference);
  size_t dark = 0, differ = 0;
  for (int y = 0; y < reference->height; ++y)
    for (int x = 0; x < reference->width; ++x) {
      const Color a = churned->GetPixel(x, y), b = reference->GetPixel(x, y);
      dark += Luma(b) < 0.3f;
      differ += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 0.05f;
    }
  EXPECT_GT(dark, 2000u);
  EXPECT_EQ(differ, 0u);
}

// ---- device events ----

SDL_Event Key(Uint32 type, SDL_Keycode sym) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  return e;
}

TEST(RenderInput, MouseAndTouchDriveThePointerFromTheBottomLeft) {
  Input input;
  render::InputMapping map;
  // A high-density window: 100 × 200 points over 200 × 400 pixels.
  const render::PointerSpace space{100, 200, 200, 400};
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 10;
  e.button.y = 20;
  map.Handle(e, input, space);
  EXPECT_EQ(input.pointerPosition(), Vec2(20, 360));
  EXPECT_TRUE(input.GetPointerDown(0));

  // Mouse events synthesised from touches are ignored; the finger itself counts.
  Input touch;
  e.button.which = SDL_TOUCH_MOUSEID;
  map.Handle(e, touch, space);
  EXPECT_FALSE(touch.GetPointer(0));
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 7;
  f.tfinger.x = 0.5f;
  f.tfinger.y = 0.25f;
  map.Handle(f, touch, space);
  EXPECT_EQ(touch.pointerPosition(), Vec2(100, 300));
  EXPECT_TRUE(touch.GetPointer(0));
  // A second finger does not move the pointer or release it.
  SDL_Event g = f;
  g.tfinger.fingerId = 8;
  g.tfinger.x = 0.9f;
  g.type = SDL_FINGERUP;
  map.Handle(g, touch, space);
  EXPECT_TRUE(touch.GetPointer(0));
  f.type = SDL_FINGERUP;
  map.Handle(f, touch, space);
  EXPECT_FALSE(touch.GetPointer(0));
  EXPECT_TRUE(touch.GetPointerUp(0));
}

TEST(RenderInput, KeysAndControllerSteerTheHorizontalAxis) {
  Input input;
  render::InputMapping map;
  const render::PointerSpace space;
  struct Step {
    SDL_Event event;
    float axis;
  };
  SDL_Event stick{};
  stick.type = SDL_CONTROLLERAXISMOTION;
  stick.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
  auto stickAt = [&](float v) {
    SDL_Event s = stick;
    s.caxis.value = Sint16(v * 32767);
    return s;
  };
  const std::vector<Step> steps = {
      {Key(SDL_KEYDOWN, SDLK_RIGHT), 1},   {Key(SDL_KEYDOWN, SDLK_a), 0},     {Key(SDL_KEYUP, SDLK_RIGHT), -1},
      {Key(SDL_KEYUP, SDLK_a), 0},         {stickAt(0.1f), 0},                {stickAt(0.6f), 0.5f},
      {stickAt(-1), -1},                   {stickAt(0), 0},                   {Key(SDL_KEYDOWN, SDLK_d), 1},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    map.Handle(steps[i].event, input, space);
    map.Finish(input);
    EXPECT_NEAR(input.GetAxis("Horizontal"), steps[i].axis, 1e-3f) << "step " << i;
  }
  // At rest, the mapping leaves a value written by code (the on-screen joystick) alone.
  map.Handle(Key(SDL_KEYUP, SDLK_d), input, space);
  map.Finish(input);
  input.SetAxis("Horizontal", 0.3f);
  map.Finish(input);
  EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.3f);
}

TEST(RenderInput, ButtonsAndKeysPassThroughAsEngineKeys) {
  Input input;
  render::InputMapping map;
  const render::PointerSpace space;
  SDL_Event a{};
  a.type = SDL_CONTROLLERBUTTONDOWN;
  a.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  map.Handle(a, input, space);
  SDL_Event start = a;
  start.cbutton.button = SDL_CONTROLLER_BUTTON_START;
  map.Handle(start, input, space);
  map.Handle(Key(SDL_KEYDOWN, SDLK_p), input, space);
  map.Handle(Key(SDL_KEYDOWN, SDLK_RETURN), input, space);
  SDL_Event repeat = Key(SDL_KEYDOWN, SDLK_F11);
  repeat.key.repeat = 1;
  map.Handle(repeat, input, space);
  EXPECT_TRUE(input.GetKeyDown(engine::Key::Space));
  EXPECT_TRUE(input.GetKeyDown(engine::Key::Escape));
  EXPECT_TRUE(input.GetKeyDown(engine::Key::P));
  EXPECT_TRUE(input.GetKeyDown(engine::Key::Enter));
  EXPECT_FALSE(input.GetKey(engine::Key::F11));  // key repeats are not presses
  a.type = SDL_CONTROLLERBUTTONUP;
  map.Handle(a, input, space);
  EXPECT_TRUE(input.GetKeyUp(engine::Key::Space));
  EXPECT_FALSE(input.GetKey(engine::Key::Space));
}

// ---- mixing ----

std::shared_ptr<const AudioClip> Clip(std::vector<float> samples, int rate = 1000, int channels = 1) {
  return AudioClip::FromSamples("clip", std::move(samples), rate, channels);
}

// A clip whose sample at frame i is i / 1000: the output tells where the voice is.
std::shared_ptr<const AudioClip> Ramp(int frames) {
  std::vector<float> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) s[size_t(i)] = float(i) / 1000.0f;
  return Clip(std::move(s));
}

std::vector<float> MixFrames(render::VoiceMixer& m, int frames) {
  std::vector<float> out(size_t(frames) * 2);
  m.Mix(out.data(), frames);
  return out;
}

TEST(RenderMixer, VoicesPlayWithTheirGainFromWhereTheEngineHasThem) {
  render::VoiceMixer mixer(1000);
  const auto flat = Clip(std::vector<float>(1000, 0.8f));
  mixer.Submit({{1, flat, 0, 0.5f, 1, false, false}, {2, flat, 0, 0.25f, 1, false, false}});
  auto out = MixFrames(mixer, 10);
  EXPECT_NEAR(out[0], 0.8f * 0.75f, 1e-4f);
  EXPECT_NEAR(out[1], 0.8f * 0.75f, 1e-4f);  // mono reaches both channels

  // The engine moved a voice (SetTime): the mixer follows; small drift is kept smooth.
  render::VoiceMixer jump(1000);
  const auto ramp = Ramp(1000);
  jump.Submit({{1, ramp, 0, 1, 1, false, false}});
  MixFrames(jump, 100);
  jump.Submit({{1, ramp, 0.11, 1, 1, false, false}});  // 10 ms off: no jump
  EXPECT_NEAR(MixFrames(jump, 1)[0], 0.100f, 1e-3f);
  jump.Submit({{1, ramp, 0.6, 1, 1, false, false}});
  EXPECT_NEAR(MixFrames(jump, 1)[0], 0.600f, 1e-3f);

  // Pitch 2 runs through the clip twice as fast.
  render::VoiceMixer fast(1000);
  fast.Submit({{1, ramp, 0, 1, 2, false, false}});
  const auto f = MixFrames(fast, 11);
  EXPECT_NEAR(f[20], 0.020f, 1e-4f);
}

TEST(RenderMixer, EndsLoopsPausesAndCutOffs) {
  const auto shortClip = Clip(std::vector<float>(50, 0.5f));
  struct Case {
    const char* name;
    bool loop, paused;
    float expectAfterEnd;
  };
  for (const Case& c : {Case{"one-shot ends", false, false, 0}, Case{"loop wraps", true, false, 0.5f},
                        Case{"paused holds silent", false, true, 0}}) {
    SCOPED_TRACE(c.name);
    render::VoiceMixer m(1000);
    m.Submit({{1, shortClip, 0, 1, 1, c.loop, c.paused}});
    const auto out = MixFrames(m, 120);
    EXPECT_NEAR(out[2 * 110], c.expectAfterEnd, 1e-4f);
  }
  // A voice the engine dropped (an effect cut off by the next) fades out within the ramp.
  render::VoiceMixer m(1000);
  const auto flat = Clip(std::vector<float>(5000, 0.5f));
  m.Submit({{1, flat, 0, 1, 1, false, false}});
  MixFrames(m, 10);
  m.Submit({{2, flat, 0, 0.2f, 1, false, false}});
  const auto out = MixFrames(m, 40);
  EXPECT_NEAR(out[2 * 39], 0.1f, 1e-4f);
  EXPECT_EQ(m.playingVoices(), 1u);
}

}  // namespace
