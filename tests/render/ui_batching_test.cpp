// The UI renderer's two ways of batching against a real GL context: the one for a software
// rasterizer (draws split by the shader branches their pixels need, opaque quads without
// blending) and the one for a GPU (as few draws as the texture slots allow) draw the same pixels.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/runtime.hpp"
#include "engine/texture.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "render/pin_graphics_driver.hpp"
#include "render/sdl_backend.hpp"
#include "render/text_atlas.hpp"
#include "render/texture_cache.hpp"
#include "render/ui_renderer.hpp"

using namespace engine;
namespace ui = engine::ui;

namespace {

constexpr int kW = 540, kH = 960;

// A picture with transparent and opaque texels.
std::shared_ptr<Texture> Checker() {
  std::vector<uint8_t> px(16 * 16 * 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = &px[size_t((y * 16 + x) * 4)];
      const bool on = ((x / 4) + (y / 4)) % 2 == 0;
      p[0] = on ? 250 : 20, p[1] = uint8_t(x * 16), p[2] = uint8_t(y * 16), p[3] = on ? 255 : 90;
    }
  return Texture::FromPixels(16, 16, std::move(px), "Checker");
}

class UIBatching : public ::testing::Test {
 protected:
  void SetUp() override {
    render::SdlBackendDesc desc;
    desc.offscreen = true;
    desc.audio = false;
    std::string error;
    auto b = render::SdlBackend::Create(desc, &error);
    if (!b) GTEST_SKIP() << "neither a display nor SDL's offscreen driver works: " << error;
    testing_support::PinGraphicsDriver();
    fonts = desc;
    RuntimeDesc rd;
    rd.backend = std::move(b);
    runtime = std::make_unique<Runtime>(std::move(rd));
  }

  // A frame drawn by a renderer of its own into a framebuffer of its own, rows bottom up.
  std::vector<uint8_t> Draw(bool software, size_t* drawCalls) {
    runtime->ui().Layout();
    const auto items = runtime->ui().DrawList();
    render::TextAtlas atlas;
    render::TextureCache textures;
    std::string error;
    EXPECT_TRUE(atlas.Open(fonts.fontPath, fonts.boldFontPath, error)) << error;
    render::UIRenderer renderer;
    EXPECT_TRUE(renderer.Open(error)) << error;
    renderer.SetSoftwareRasterizer(software);
    GLuint fbo = 0, colour = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kW, kH);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport(0, 0, kW, kH);
    glClearColor(0.8f, 0.1f, 0.7f, 0.6f);  // what blending shows through, alpha too
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.Draw(items, {float(kW), float(kH)}, atlas, textures, 1);
    *drawCalls = renderer.lastDrawCalls();
    std::vector<uint8_t> px(size_t(kW * kH * 4));
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &fbo);
    return px;
  }

  static size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i += 4)
      if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3]) ++n;
    return n;
  }

  render::SdlBackendDesc fonts;
  std::unique_ptr<Runtime> runtime;
};

TEST_F(UIBatching, SoftwareAndGpuBatchingDrawTheSamePixels) {
  Canvas* canvas = ui::MakeCanvas("Canvas");
  SceneObject* root = &canvas->gameObject();
  // Opaque on whole pixels: the top half; at a fractional place: a band whose edges blend.
  ui::MakePanel(root, "Top", {0, 0.5f}, {1, 1}, Color::FromHex(0x203040));
  Image* band = ui::MakeImage(root, "Band", ui::Place::Center({700.3f, 101.7f}, {0.37f, -200.2f}), Color::FromHex(0x30A050));
  band->raycastTarget = false;
  ui::ButtonStyle style;
  ui::MakeButton(root, "Play", "PLAY", ui::Place::Center({500, 180}, {0, 300}), style);
  Image* picture = ui::MakeImage(root, "Picture", ui::Place::Center({300, 300}, {-150, -450}), Color{1, 1, 1, 1}, Checker());
  picture->cornerRadius = 30;
  Image* ring = ui::MakeImage(root, "Ring", ui::Place::Center({200, 200}, {200, -450}), Color::FromHex(0xF2C230));
  ring->fillMethod = Image::FillMethod::Radial360;
  ring->fillAmount = 0.6f;
  ui::MakeImage(root, "Veil", ui::Place::Center({400, 400}, {0, 0}), Color{0, 0, 0, 0.4f});
  ui::MakeText(root, "Words", "Pass Chain <color=#FF8000>2024</color>", ui::Place::Center({900, 120}, {0, -150}), 64);
  // Opaque again over the text and the picture.
  ui::MakeImage(root, "Cover", ui::Place::Center({120, 120}, {-150, -450}), Color::FromHex(0xE0E0E0));

  size_t softwareDraws = 0, gpuDraws = 0;
  const std::vector<uint8_t> software = Draw(true, &softwareDraws);
  const std::vector<uint8_t> gpu = Draw(false, &gpuDraws);
  EXPECT_EQ(Differing(software, gpu), 0u);
  // The software way splits the large plain and opaque quads from the text and the picture.
  EXPECT_GT(softwareDraws, gpuDraws);
  EXPECT_EQ(gpuDraws, 1u);
  // The frame is not the clear colour where the panel lies, nor where the half-pixel band is.
  const size_t top = size_t(((kH * 3 / 4) * kW + 10) * 4);
  EXPECT_EQ(software[top], 0x20);
  EXPECT_EQ(software[top + 3], 255);
}

}  // namespace
