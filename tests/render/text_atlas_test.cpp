// The string atlas against a real GL context (SDL's offscreen driver): it opens small, grows
// when the strings of one frame need more room (wider only for a string wider than it), keeps
// every string readable where its sprite says it is after growing, and repacks rather than
// grows for strings of frames gone by.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "render/pin_graphics_driver.hpp"
#include "render/sdl_backend.hpp"
#include "render/text_atlas.hpp"

namespace {

class TextAtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render::SdlBackendDesc desc;
    desc.offscreen = true;
    desc.audio = false;
    std::string error;
    backend_ = render::SdlBackend::Create(desc, &error);
    if (!backend_) GTEST_SKIP() << "neither a display nor SDL's offscreen driver works: " << error;
    testing_support::PinGraphicsDriver();
    atlas_ = std::make_unique<render::TextAtlas>();
    ASSERT_TRUE(atlas_->Open(desc.fontPath, desc.boldFontPath, error)) << error;
  }
  void TearDown() override {
    atlas_.reset();
    backend_.reset();
  }

  // The atlas texture as it is now, one byte a pixel, rows from the top.
  std::vector<uint8_t> ReadAtlas() const {
    std::vector<uint8_t> px(size_t(atlas_->width()) * size_t(atlas_->height()));
    glBindTexture(GL_TEXTURE_2D, atlas_->texture());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, px.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return px;
  }

  // Whether the sprite's box in the atlas holds ink (a string drawn there, not an empty cell).
  bool HasInk(const std::vector<uint8_t>& px, const render::TextSprite& s) const {
    const int w = atlas_->width(), h = atlas_->height();
    const int x0 = int(s.uv0.x * float(w) + 0.5f), y0 = int(s.uv0.y * float(h) + 0.5f);
    int ink = 0;
    for (int y = y0; y < y0 + s.height; ++y)
      for (int x = x0; x < x0 + s.width; ++x) ink += px[size_t(y) * size_t(w) + size_t(x)] > 128;
    return ink > s.width;  // more than a stray pixel a column
  }

  std::unique_ptr<render::SdlBackend> backend_;
  std::unique_ptr<render::TextAtlas> atlas_;
};

TEST_F(TextAtlasTest, GrowsForOneFramesStringsAndKeepsThemWhereTheirSpritesSay) {
  EXPECT_EQ(atlas_->width(), render::TextAtlas::kStartSize);
  EXPECT_EQ(atlas_->height(), render::TextAtlas::kStartSize);
  // One frame of large strings: more than the starting atlas holds.
  std::vector<render::TextKey> keys;
  for (int i = 0; i < 60; ++i) keys.push_back({"Level " + std::to_string(100 + i) + " complete", 24, i % 2 == 0});
  const uint64_t frame = 7;
  for (const auto& k : keys) ASSERT_NE(atlas_->Get(k, frame), nullptr) << k.text;
  EXPECT_GT(atlas_->height(), render::TextAtlas::kStartSize);
  EXPECT_LE(atlas_->height(), render::TextAtlas::kSize);
  EXPECT_EQ(atlas_->width(), render::TextAtlas::kStartSize);  // no string is wider than it
  EXPECT_EQ(atlas_->size(), keys.size());

  // Every string of the frame is still there, drawn where its (fresh) sprite points, at the
  // size it was rasterised at.
  const std::vector<uint8_t> px = ReadAtlas();
  const float w = float(atlas_->width()), h = float(atlas_->height());
  for (const auto& k : keys) {
    const render::TextSprite* s = atlas_->Get(k, frame);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR((s->uv1.x - s->uv0.x) * w, float(s->width), 0.01f) << k.text;
    EXPECT_NEAR((s->uv1.y - s->uv0.y) * h, float(s->height), 0.01f) << k.text;
    EXPECT_LE(s->uv1.x, 1.0f);
    EXPECT_LE(s->uv1.y, 1.0f);
    EXPECT_TRUE(HasInk(px, *s)) << k.text;
  }
  EXPECT_EQ(atlas_->rasterised(), keys.size());  // growing rasterises nothing again

  // A title wider than the atlas widens it, and only as far as it needs.
  const render::TextKey title{"A title line that runs wider than five hundred pixels", 64, true};
  const render::TextSprite* wide = atlas_->Get(title, frame);
  ASSERT_NE(wide, nullptr);
  EXPECT_GT(wide->width, render::TextAtlas::kStartSize);
  EXPECT_GE(atlas_->width(), wide->width);
  EXPECT_LT(atlas_->width(), 2 * (wide->width + 4));
  EXPECT_TRUE(HasInk(ReadAtlas(), *wide));
}

TEST_F(TextAtlasTest, StringsOfPastFramesAreRepackedAwayWithoutGrowing) {
  // A timer: one new string a frame, for long enough to fill the starting atlas many times.
  for (uint64_t frame = 1; frame <= 600; ++frame)
    ASSERT_NE(atlas_->Get({"Time left " + std::to_string(100000 + frame * 7) + " s", 40, false}, frame), nullptr);
  EXPECT_EQ(atlas_->width(), render::TextAtlas::kStartSize);
  EXPECT_EQ(atlas_->height(), render::TextAtlas::kStartSize);
  EXPECT_GT(atlas_->generation(), 0u);  // it was repacked
  EXPECT_LT(atlas_->size(), 600u);
}

}  // namespace
