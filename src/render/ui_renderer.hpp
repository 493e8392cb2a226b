// Draws the UI system's draw list over the frame: rounded, tinted, textured and partly filled
// rectangles and rich text, batched into one dynamic vertex buffer per frame. Textures are
// bound several at a time, so a draw call is issued only when more distinct pictures than
// that appear in a row.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ui.hpp"
#include "render/shader.hpp"
#include "render/text_atlas.hpp"
#include "render/texture_cache.hpp"

namespace render {

// Splits a word that is wider than `width` (as `measure` gives it) into pieces that each fit,
// between whole UTF-8 characters; a single character wider than the line is a piece of its own.
std::vector<std::string> BreakWord(const std::string& word, float width, const std::function<int(const std::string&)>& measure);

// Narrows a0..a1 (across) or b0..b1 (up), fractions of a width x height frame, to the centred
// part with the given width / height aspect: a picture drawn there keeps its shape and stays
// inside the frame (preserveAspect).
void FitAspect(float aspect, float& a0, float& b0, float& a1, float& b1, float width, float height);

class UIRenderer {
 public:
  static constexpr int kTextureSlots = 8;  // 0: none, 1: the text atlas, 2..7: pictures

  UIRenderer() = default;
  ~UIRenderer();
  UIRenderer(const UIRenderer&) = delete;
  UIRenderer& operator=(const UIRenderer&) = delete;

  // Builds the shader and buffers; false with `error` set.
  bool Open(std::string& error);
  // Draws `items` (back to front) onto the bound framebuffer of size `screen` pixels.
  void Draw(const std::vector<engine::UISystem::DrawItem>& items, engine::Vec2 screen, TextAtlas& text,
            TextureCache& textures, uint64_t frame);
  size_t lastDrawCalls() const { return lastDrawCalls_; }  // draw calls of the last Draw
  size_t lastQuads() const { return lastQuads_; }

 private:
  struct Vertex {
    float x, y;        // pixels
    float u, v;        // texture coordinates, v = 0 at the top of the picture
    uint8_t rgba[4];   // colour
    float lx, ly;      // position within the rectangle, pixels from its centre, y up
    float hw, hh;      // half size of the rectangle, pixels
    float radius;      // corner radius, pixels; < 0: no shape mask (text)
    float slot;        // texture slot
    float fillMode;    // 0 none, 1 radial
    float fillAmount;  // 0..1
    float fillStart;   // radians
    float fillDir;     // 1 counter-clockwise, -1 clockwise
  };
  struct Batch {
    GLsizei first = 0, count = 0;                 // indices
    std::array<GLuint, kTextureSlots> textures{};  // per slot
    int maxSlot = 0;                               // highest slot its quads sample
    bool radial = false;                           // a quad has a radial fill
  };
  // A build of the shader with only the branches some batches need (see ProgramFor).
  struct Variant {
    std::unique_ptr<ShaderProgram> program;
    GLint uScreen = -1;
    bool failed = false;
  };
  // A laid-out text: runs of one style at offsets from the rectangle's top-left corner.
  struct Segment {
    TextKey key;
    float x = 0, y = 0;     // pixels, y down from the top
    bool baseColor = true;  // take the graphic's colour
    engine::Color color;    // explicit colour of a rich-text run
  };
  struct Layout {
    std::vector<Segment> segments;
    uint64_t lastFrame = 0;
  };

  // A parallelogram given by its bottom-left corner and the two edge vectors.
  struct Frame {
    engine::Vec2 origin, ex, ey;  // pixels
    float width, height;          // edge lengths, pixels
  };
  // The part (a0..a1 across, b0..b1 up, fractions of the frame) of a frame, textured from
  // uvTopLeft to uvBottomRight; radius < 0 skips the rounded-rectangle mask.
  void Quad(const Frame& f, float a0, float b0, float a1, float b1, engine::Vec2 uvTopLeft,
            engine::Vec2 uvBottomRight, engine::Color color, float radius, int slot, const float fill[4]);
  int Slot(GLuint texture);
  void DrawImage(const engine::UISystem::DrawItem& item, const Frame& f, TextureCache& textures);
  void DrawRawImage(const engine::UISystem::DrawItem& item, const Frame& f, TextureCache& textures);
  void DrawText(const engine::UISystem::DrawItem& item, const Frame& f, TextAtlas& text, uint64_t frame);
  const Layout& LayoutText(const engine::Text& t, int pixelSize, float width, TextAtlas& atlas, uint64_t frame);
  void Flush();
  // The shader variant that draws the batch: the same pixels as the full shader, less work.
  const ShaderProgram& ProgramFor(const Batch& b);

  ShaderProgram shader_;  // every branch
  std::array<Variant, 2 * kTextureSlots> variants_;  // by highest slot, then with a radial fill
  GLint uScreen_ = -1;
  GLuint vao_ = 0, vbo_ = 0, ebo_ = 0, sampler_ = 0, white_ = 0;
  size_t vboCapacity_ = 0, eboCapacity_ = 0;
  std::vector<Vertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<Batch> batches_;
  Batch current_;
  std::unordered_map<std::string, Layout> layouts_;
  size_t lastDrawCalls_ = 0, lastQuads_ = 0;
};

}  // namespace render
