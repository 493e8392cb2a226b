// The string atlas against a real GL context (SDL's offscreen driver): it opens small, grows
// when the strings of one frame need more room, keeps every string readable where its sprite
// says it is after growing, and repacks rather than grows for strings of frames gone by.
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
    std::vector<uint8_t> px(size_t(atlas_->side()) * size_t(atlas_->side()));
    glBindTexture(GL_TEXTURE_2D, atlas_->texture());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, px.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return px;
  }

  // Whether the sprite's box in the atlas holds ink (a string drawn there, not an empty cell).
  bool HasInk(const std::vector<uint8_t>& px, const render::TextSprite& s) const {
    const int side = atlas_->side();
    const int x0 = int(s.uv0.x * float(side) + 0.5f), y0 = int(s.uv0.y * float(side) + 0.5f);
    int ink = 0;
    for (int y = y0; y < y0 + s.height; ++y)
      for (int x = x0; x < x0 + s.width; ++x) ink += px[size_t(y) * size_t(side) + size_t(x)] > 128;
    return ink > s.width;  // more than a stray pixel a column
  }

  std::unique_ptr<render::SdlBackend> backend_;
  std::unique_ptr<render::TextAtlas> atlas_;
};

TEST_F(TextAtlasTest, GrowsForOneFramesStringsAndKeepsThemWhereTheirSpritesSay) {
  EXPECT_EQ(atlas_->side(), render::TextAtlas::kStartSize);
  // One frame of large strings: more than the starting atlas holds.
  std::vector<render::TextKey> keys;
  for (int i = 0; i < 40; ++i) keys.push_back({"Level " + std::to_string(100 + i) + " complete", 48, i % 2 == 0});
  const uint64_t frame = 7;
  for (const auto& k : keys) ASSERT_NE(atlas_->Get(k, frame), nullptr) << k.text;
  EXPECT_GT(atlas_->side(), render::TextAtlas::kStartSize);
  EXPECT_LE(atlas_->side(), render::TextAtlas::kSize);
  EXPECT_EQ(atlas_->size(), keys.size());

  // Every string of the frame is still there, drawn where its (fresh) sprite points, at the
  // size it was rasterised at.
  const std::vector<uint8_t> px = ReadAtlas();
  const float side = float(atlas_->side());
  for (const auto& k : keys) {
    const render::TextSprite* s = atlas_->Get(k, frame);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR((s->uv1.x - s->uv0.x) * side, float(s->width), 0.01f) << k.text;
    EXPECT_NEAR((s->uv1.y - s->uv0.y) * side, float(s->height), 0.01f) << k.text;
    EXPECT_LE(s->uv1.x, 1.0f);
    EXPECT_LE(s->uv1.y, 1.0f);
    EXPECT_TRUE(HasInk(px, *s)) << k.text;
  }
  EXPECT_EQ(atlas_->rasterised(), keys.size());  // growing rasterises nothing again
}

TEST_F(TextAtlasTest, StringsOfPastFramesAreRepackedAwayWithoutGrowing) {
  // A timer: one new string a frame, for long enough to fill the starting atlas many times.
  for (uint64_t frame = 1; frame <= 600; ++frame)
    ASSERT_NE(atlas_->Get({"Time left " + std::to_string(100000 + frame * 7) + " s", 40, false}, frame), nullptr);
  EXPECT_EQ(atlas_->side(), render::TextAtlas::kStartSize);
  EXPECT_GT(atlas_->generation(), 0u);  // it was repacked
  EXPECT_LT(atlas_->size(), 600u);
}

}  // namespace
