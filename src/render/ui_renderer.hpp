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
#include <utility>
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

  // Builds the shader and buffers; false with `error` set. Takes the software rasterizer's way
  // of batching when the context's renderer is one (see SetSoftwareRasterizer).
  bool Open(std::string& error);
  // A software rasterizer shades every pixel of a draw through every texture lookup and mask its
  // shader has, and blends each layer over the last where a GPU does neither at that cost: drawn
  // for one, a quad starts a new draw where the pixels it and the batch so far would shade
  // through lookups and masks they do not use cost more than the draw call, and a quad that
  // covers its pixels whole with an opaque colour is drawn without blending (the rasterizer then
  // drops what lay beneath it). The same pixels either way; a GPU keeps to few draw calls.
  void SetSoftwareRasterizer(bool software) { software_ = software; }
  bool softwareRasterizer() const { return software_; }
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
  // What a quad's pixels go through in the shader.
  struct Needs {
    unsigned slots = 0;  // bit per sampled texture slot (1 to 7)
    bool shaped = false;  // the rounded-rectangle mask
    bool radial = false;  // a radial fill
    bool opaque = false;  // covers its pixels whole with an opaque colour: no blending
    // The variant of the shader that has just these branches.
    int key() const { return int(slots) | (shaped ? 1 << 8 : 0) | (radial ? 1 << 9 : 0) | (opaque ? 1 << 10 : 0); }
    Needs With(const Needs& o) const { return {slots | o.slots, shaped || o.shaped, radial || o.radial, opaque && o.opaque}; }
    float PixelCost() const;  // relative cost of shading one pixel through these branches
  };
  struct Batch {
    GLsizei first = 0, count = 0;                 // indices
    std::array<GLuint, kTextureSlots> textures{};  // per slot
    Needs needs;                                  // of its quads together
    float area = 0;                               // pixels its quads cover, overlaps counted again
  };
  // A build of the shader with only the branches some batches need (see ProgramFor).
  struct Variant {
    std::unique_ptr<ShaderProgram> program;
    GLint uScreen = -1;
    bool failed = false;
  };
  static constexpr Needs kEveryBranch{0xFE, true, true, false};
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
  // Where a quad should not join the batch so far: a new batch starts, keeping the picture of
  // the quad's slot.
  void Split(int slot);
  // Builds the draw list's quads into batches (both passes over a changing atlas).
  void Build(const std::vector<engine::UISystem::DrawItem>& items, TextAtlas& text, TextureCache& textures,
             uint64_t frame);
  int Slot(GLuint texture);
  void DrawImage(const engine::UISystem::DrawItem& item, const Frame& f, TextureCache& textures);
  void DrawRawImage(const engine::UISystem::DrawItem& item, const Frame& f, TextureCache& textures);
  void DrawText(const engine::UISystem::DrawItem& item, const Frame& f, TextAtlas& text, uint64_t frame);
  const Layout& LayoutText(const engine::Text& t, int pixelSize, float width, TextAtlas& atlas, uint64_t frame);
  void Flush();
  // The shader variant that draws the batch: the same pixels as the full shader, less work.
  // (its program and the program's uScreen)
  std::pair<const ShaderProgram*, GLint> ProgramFor(const Needs& needs);

  ShaderProgram shader_;  // every branch
  std::unordered_map<int, Variant> variants_;  // by Needs::key
  bool software_ = false;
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
