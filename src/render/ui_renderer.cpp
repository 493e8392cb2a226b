// UI batching and drawing.
#include "render/ui_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>

#include "engine/text_fit.hpp"
#include "render/shaders/ui.frag.hpp"
#include "render/shaders/ui.vert.hpp"

namespace render {

// Only one of the two pairs is rewritten, and with a zero or negative aspect or size neither is,
// so the caller must set both to 0..1 beforehand.
void FitAspect(float aspect, float& a0, float& b0, float& a1, float& b1, float width, float height) {
  if (aspect <= 0 || width <= 0 || height <= 0) return;
  const float frameAspect = width / height;
  // A frame too wide for the picture loses width on both sides: aspect 1 in 200 x 100 gives share
  // 0.5 and a0..a1 = 0.25..0.75. Aspect 2 in 100 x 100 takes the other branch and gives b0..b1 =
  // 0.25..0.75.
  if (frameAspect > aspect) {
    const float share = aspect / frameAspect;
    a0 = 0.5f - share * 0.5f;
    a1 = 0.5f + share * 0.5f;
  } else {
    const float share = frameAspect / aspect;
    b0 = 0.5f - share * 0.5f;
    b1 = 0.5f + share * 0.5f;
  }
}

namespace {

using engine::Color;
using engine::Vec2;

constexpr float kPi = 3.14159265358979f;

const char* kVertex = shader_text::ui_vert;

// Built in variants: SLOTS, the texture slots a batch samples, SHAPED and RADIAL, whether it has
// the rounded mask and a radial fill, and OPAQUE for opaque quads drawn without blending. A
// software rasterizer runs every branch of a shader for every pixel, so a batch drawn by the
// variant that has only its own branches makes the same pixels for less.
const char* kFragment = shader_text::ui_frag;

// Rounds to the nearest byte, so an alpha of 0.999 is stored as 255. Quad tests this byte, not the
// float, when it decides whether a colour is opaque.
uint8_t ToByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

// Each name stays 0 until Open creates it, so this also works when Open was not called or failed
// early. The GL context must still be current here.
UIRenderer::~UIRenderer() {
  if (ebo_) glDeleteBuffers(1, &ebo_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (sampler_) glDeleteSamplers(1, &sampler_);
  if (white_) glDeleteTextures(1, &white_);
}

// The shader is built first, so a failed build returns before any buffer, sampler or texture has
// been made.
bool UIRenderer::Open(std::string& error) {
  // glGetString can return null, which std::string must not be built from.
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string name = renderer ? renderer : "";
  // This overwrites the flag, so SetSoftwareRasterizer takes effect only when called after Open.
  software_ = name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
              name.find("swrast") != std::string::npos;
  if (!shader_.Build("ui", kVertex, kFragment, error)) return false;
  // glUniform1i writes to the program in use, so Use has to come before the sampler units are set.
  // Slot i always reads texture unit i, which is why setting them once is enough.
  shader_.Use();
  uScreen_ = shader_.Uniform("uScreen");
  for (int i = 1; i < kTextureSlots; ++i) glUniform1i(shader_.Uniform(("uTex" + std::to_string(i)).c_str()), i);

  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ebo_);
  // The vertex array records the index buffer binding and the attribute layout below, so Draw gets
  // both back by binding it. The GL_ARRAY_BUFFER binding is not part of it, and Draw binds that
  // again for its uploads.
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  const GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(Vertex, x));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(Vertex, u));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (void*)offsetof(Vertex, rgba));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(Vertex, lx));
  glEnableVertexAttribArray(4);
  // One four-float attribute reads hw, hh, radius and slot, and the next reads the four fill
  // fields. Each group must stay contiguous and in this order in Vertex.
  glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(Vertex, hw));
  glEnableVertexAttribArray(5);
  glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(Vertex, fillMode));
  glBindVertexArray(0);

  // A sampler object overrides the filtering and wrapping stored in the textures themselves, so
  // pictures are sampled the same way here whatever their own settings are.
  glGenSamplers(1, &sampler_);
  glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  // Draw binds this texel to picture slots that a batch leaves empty.
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Room for 1024 quads at 4 vertices and 6 indices each; larger lists simply grow the vectors.
  vertices_.reserve(4096);
  indices_.reserve(6144);
  return true;
}

// A blended rounded picture costs 1 + 1 + 3 + 0.5 = 5.5, a flat opaque quad without the mask 1.
// Only the ratios matter: Quad compares these costs, times area, with its draw-call cost in the
// same unit.
float UIRenderer::Needs::PixelCost() const {
  // In shading one pixel: a texture lookup (filtered between mipmap levels) weighs about three
  // times the rest of the shader, blending the colour in once more.
  return 1.0f + (opaque ? 0.0f : 1.0f) + 3.0f * float(__builtin_popcount(slots)) + (shaped ? 0.5f : 0.0f) +
         (radial ? 2.0f : 0.0f);
}

// Building a variant leaves that program in use, so the caller must call Use on the returned one
// before setting uniforms. The key joins slot bits and flags: a masked picture in slot 2 gives 4 +
// 256 = 260.
std::pair<const ShaderProgram*, GLint> UIRenderer::ProgramFor(const Needs& n) {
  const int key = n.key();
  if (key == kEveryBranch.key()) return {&shader_, uScreen_};  // every branch: the one built at Open
  Variant& v = variants_[key];
  // A failure is remembered, so a variant that does not build is not compiled again for each later
  // batch.
  if (!v.program && !v.failed) {
    // Built when a batch first needs it; the full shader stands in should it not build.
    std::string source = kFragment;
    // The defines go after the source's first line because GLSL wants the #version directive ahead
    // of them.
    source.insert(source.find('\n') + 1, "#define SLOTS " + std::to_string(n.slots) + "\n#define SHAPED " +
                                              (n.shaped ? "1" : "0") + "\n#define RADIAL " + (n.radial ? "1" : "0") +
                                              "\n#define OPAQUE " + (n.opaque ? "1" : "0") + "\n");
    auto program = std::make_unique<ShaderProgram>();
    std::string error;
    if (program->Build("ui variant", kVertex, source.c_str(), error)) {
      program->Use();
      v.uScreen = program->Uniform("uScreen");
      // Sampler units are set just for the slots this variant was built to sample.
      for (int i = 1; i < kTextureSlots; ++i)
        if (n.slots & (1u << i)) glUniform1i(program->Uniform(("uTex" + std::to_string(i)).c_str()), i);
      v.program = std::move(program);
    } else {
      v.failed = true;
    }
  }
  if (v.program) return {v.program.get(), v.uScreen};
  return {&shader_, uScreen_};
}

// Finds the texture in the current batch, else takes a free slot, else closes the batch and starts
// another: a seventh distinct picture lands in slot 2 of a new batch. `texture` must not be 0,
// which marks a free slot. The result holds only for the current batch, so it has to reach Quad
// before anything else flushes.
int UIRenderer::Slot(GLuint texture) {
  for (int i = 2; i < kTextureSlots; ++i)
    if (current_.textures[i] == texture) return i;
  for (int i = 2; i < kTextureSlots; ++i)
    if (current_.textures[i] == 0) {
      current_.textures[i] = texture;
      return i;
    }
  Flush();
  current_.textures[2] = texture;
  return 2;
}

// Closes the batch over the indices added since its start: with first = 6 and 18 indices in all,
// count is 12. An empty batch is not recorded, but its textures, needs and area are reset all the
// same.
void UIRenderer::Flush() {
  current_.count = GLsizei(indices_.size()) - current_.first;
  if (current_.count > 0) batches_.push_back(current_);
  current_ = Batch{};
  current_.first = GLsizei(indices_.size());
}

// Flush clears the slot table, so the picture is saved before and put back after; otherwise the
// quad's slot would be empty in the new batch and draw the white texel. Slots 0 and 1 need no such
// care, as the atlas is bound for all batches.
void UIRenderer::Split(int slot) {
  const GLuint picture = slot >= 2 ? current_.textures[size_t(slot)] : 0;
  Flush();
  if (slot >= 2) current_.textures[size_t(slot)] = picture;
}

// Corners run bottom-left, top-left, top-right, bottom-right. A `slot` of 2 or more must come from
// Slot() for the current batch. The quad's needs and area are worked out before its vertices are
// added, since they may first close the batch.
void UIRenderer::Quad(const Frame& f, float a0, float b0, float a1, float b1, Vec2 uvTL, Vec2 uvBR, Color color,
                      float radius, int slot, const float fill[4]) {
  const float as[4] = {a0, a0, a1, a1};
  const float bs[4] = {b0, b1, b1, b0};
  Needs needs;
  needs.slots = slot > 0 ? 1u << slot : 0u;
  // Radius 0 still goes through the mask; only a negative radius, as text passes, leaves it out.
  needs.shaped = radius >= 0;
  needs.radial = fill[0] > 0.5f;
  const Vec2 ex = f.ex * (a1 - a0), ey = f.ey * (b1 - b0);
  // The cross product of the drawn part's edges gives its area for rotated and skewed frames too.
  const float area = std::abs(ex.x * ey.y - ex.y * ey.x);
  // Only set for a software rasterizer, so on a GPU no batch is opaque and blending never splits
  // one. The quad must have no texture, no radial fill, no rounding, a stored alpha of 255 and
  // edges along the axes.
  if (software_ && slot == 0 && !needs.radial && radius <= 0 && ToByte(color.a) == 255 && std::abs(ex.y) < 1e-4f &&
      std::abs(ey.x) < 1e-4f) {
    // Opaque where its edges lie between pixels: every pixel whose centre it covers lies half a
    // pixel or more inside, where the mask leaves the colour whole.
    const Vec2 p0 = f.origin + f.ex * a0 + f.ey * b0, p1 = p0 + ex + ey;
    const auto whole = [](float v) { return std::abs(v - std::round(v)) < 1e-4f; };
    // All four edges must lie on whole pixels within 1e-4: an edge at 10.5 would cover a pixel
    // partly and needs blending.
    needs.opaque = whole(p0.x) && whole(p0.y) && whole(p1.x) && whole(p1.y);
  }
  if (GLsizei(indices_.size()) > current_.first) {
    // A new batch where the blending differs, or (on a software rasterizer) where the pixels of
    // this quad and of the batch so far shaded through each other's branches cost more than a
    // draw call.
    constexpr float kDrawCost = 20000;  // pixels through the plainest branch
    // Say the batch has 100000 px of rounded flat colour (cost 2.5) and a text quad adds 2000 px
    // (cost 5). Apart they cost 250000 + 10000 + 20000 = 280000, together 102000 * 5.5 = 561000,
    // so they split. With only 2000 px in the batch it is 35000 against 22000, and they stay
    // together.
    const Needs merged = current_.needs.With(needs);
    bool split = needs.opaque != current_.needs.opaque;
    if (!split && software_)
      split = current_.area * current_.needs.PixelCost() + area * needs.PixelCost() + kDrawCost <
              (current_.area + area) * merged.PixelCost();
    if (split) Split(slot);
  }
  // The emptiness test is repeated because Split may just have started a new batch. An empty batch
  // takes the quad's needs as they are: With() keeps opaque only when both sides have it, and a
  // fresh batch's default is false.
  current_.needs = GLsizei(indices_.size()) > current_.first ? current_.needs.With(needs) : needs;
  current_.area += area;
  // Indices count from the start of the shared vertex buffer, not from the batch, so a batch needs
  // no base vertex when drawn.
  const uint32_t base = uint32_t(vertices_.size());
  const float us[4] = {uvTL.x, uvTL.x, uvBR.x, uvBR.x};
  // v grows downwards while b grows upwards, so the two bottom corners take uvBR.y.
  const float vs[4] = {uvBR.y, uvTL.y, uvTL.y, uvBR.y};
  for (int i = 0; i < 4; ++i) {
    const Vec2 p = f.origin + f.ex * as[i] + f.ey * bs[i];
    Vertex v;
    v.x = p.x;
    v.y = p.y;
    v.u = us[i];
    v.v = vs[i];
    v.rgba[0] = ToByte(color.r);
    v.rgba[1] = ToByte(color.g);
    v.rgba[2] = ToByte(color.b);
    v.rgba[3] = ToByte(color.a);
    // Measured from the centre of the whole frame, not of the part drawn, so a partly filled shape
    // keeps the corners of the full one: for a 100 px frame filled to 0.25, lx runs from -50 to
    // -25.
    v.lx = (as[i] - 0.5f) * f.width;
    v.ly = (bs[i] - 0.5f) * f.height;
    v.hw = f.width * 0.5f;
    v.hh = f.height * 0.5f;
    v.radius = radius;
    v.slot = float(slot);
    v.fillMode = fill[0];
    v.fillAmount = fill[1];
    v.fillStart = fill[2];
    v.fillDir = fill[3];
    vertices_.push_back(v);
  }
  // Two triangles sharing the diagonal from bottom-left to top-right.
  indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  ++lastQuads_;
}

namespace {

// Shrinks a frame to the given aspect ratio (width / height), centred.

Vec2 LerpUV(Vec2 tl, Vec2 br, float a, float b) { return {tl.x + (br.x - tl.x) * a, tl.y + (br.y - tl.y) * (1 - b)}; }

}  // namespace

// Takes as many characters as fit, then starts the next piece. With 10 px characters and width 25,
// "abcde" becomes "ab", "cd", "e". The pieces joined give the word again, and an empty word gives
// none.
std::vector<std::string> BreakWord(const std::string& word, float width, const std::function<int(const std::string&)>& measure) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < word.size()) {
    size_t end = start;
    while (end < word.size()) {
      size_t next = end + 1;  // whole UTF-8 characters: continuation bytes stay with their lead
      while (next < word.size() && (static_cast<unsigned char>(word[next]) & 0xC0) == 0x80) ++next;
      // The first character is taken unmeasured (end == start), so every piece has at least one
      // and the loop ends even at width 0. The half pixel of slack matches the line breaking in
      // LayoutText.
      if (end > start && float(measure(word.substr(start, next - start))) > width + 0.5f) break;
      end = next;
    }
    parts.push_back(word.substr(start, end - start));
    start = end;
  }
  return parts;
}

namespace {

// A rectangle 200 units wide that covers 300 pixels gives 1.5. Without a usable width in units the
// canvas scale stands in, or 1 when there is no canvas.
float PixelsPerUnit(const engine::UISystem::DrawItem& item, float pixelWidth) {
  const float units = item.rect->rect().width;
  if (units > 1e-4f) return pixelWidth / units;
  return item.canvas ? item.canvas->scaleFactor() : 1.0f;
}

}  // namespace

// Build calls this only for graphics of kind Image, which is what makes the cast valid.
void UIRenderer::DrawImage(const engine::UISystem::DrawItem& item, const Frame& f, TextureCache& textures) {
  const auto& img = static_cast<const engine::Image&>(*item.graphic);
  float a0 = 0, b0 = 0, a1 = 1, b1 = 1;
  int slot = 0;
  if (img.texture) {
    // When the cache gives no texture the slot stays 0 and the rectangle is drawn in flat colour,
    // still fitted to the picture's aspect.
    if (GLuint id = textures.Get(img.texture)) slot = Slot(id);
    if (img.preserveAspect && img.texture->height > 0)
      FitAspect(float(img.texture->width) / float(img.texture->height), a0, b0, a1, b1, f.width, f.height);
  }
  // The shape (rounded corners, radial centre) belongs to the fitted rectangle.
  Frame shape = f;
  shape.origin = f.origin + f.ex * a0 + f.ey * b0;
  shape.ex = f.ex * (a1 - a0);
  shape.ey = f.ey * (b1 - b0);
  shape.width = f.width * (a1 - a0);
  shape.height = f.height * (b1 - b0);
  // The scale comes from the unfitted width, the one that matches the rect's units. The radius is
  // held to half the shorter side: 20 units at 1.5 make 30 px, cut to 20 on a shape 40 px high.
  // Negative radii count as 0.
  const float radius = std::min(std::max(0.0f, img.cornerRadius) * PixelsPerUnit(item, f.width),
                                std::min(shape.width, shape.height) * 0.5f);
  // Mode, amount, start angle and direction, in the order Quad copies them into the vertex; these
  // values mean no radial fill.
  float fill[4] = {0, 1, 0, 1};
  float s0 = 0, t0 = 0, s1 = 1, t1 = 1;  // part of the shape drawn
  const float amount = std::clamp(img.fillAmount, 0.0f, 1.0f);
  using FM = engine::Image::FillMethod;
  switch (img.fillMethod) {
    case FM::None:
      break;
    // Linear fills cut the quad instead of using the shader: amount 0.25 draws 0..0.25 across, or
    // 0.75..1 with fillOrigin 1. An amount of 0 draws nothing.
    case FM::Horizontal:
      if (amount <= 0) return;
      if (img.fillOrigin == 1) s0 = 1 - amount;
      else s1 = amount;
      break;
    case FM::Vertical:
      if (amount <= 0) return;
      if (img.fillOrigin == 1) t0 = 1 - amount;
      else t1 = amount;
      break;
    case FM::Radial360: {
      if (amount <= 0) return;
      static const float kStart[4] = {-kPi / 2, 0, kPi / 2, kPi};
      // A full circle is drawn as no fill at all, which spares the batch the radial branch.
      fill[0] = amount >= 1 ? 0.0f : 1.0f;
      fill[1] = amount;
      // Clamped so that an origin outside 0..3 cannot index past the table.
      fill[2] = kStart[std::clamp(img.fillOrigin, 0, 3)];
      fill[3] = img.fillClockwise ? -1.0f : 1.0f;
      break;
    }
  }
  // The texture coordinates are cut along with the quad, so a fill uncovers the picture rather
  // than squeezing it: with t0..t1 = 0..0.25, v runs from 0.75 to 1, the picture's bottom quarter.
  Quad(shape, s0, t0, s1, t1, LerpUV({0, 0}, {1, 1}, s0, t1), LerpUV({0, 0}, {1, 1}, s1, t0), item.color, radius,
       slot, fill);
}

void UIRenderer::DrawRawImage(const engine::UISystem::DrawItem& item, const Frame& f, TextureCache& textures) {
  const auto& raw = static_cast<const engine::RawImage&>(*item.graphic);
  float a0 = 0, b0 = 0, a1 = 1, b1 = 1;
  int slot = 0;
  if (raw.texture) {
    if (GLuint id = textures.Get(raw.texture)) slot = Slot(id);
    // The aspect is that of the part shown: half the width of a 400 x 200 texture is 200 x 200, so
    // 1. The tests keep the divisor from being zero.
    if (raw.preserveAspect && raw.texture->height > 0 && raw.uvRect.height != 0)
      FitAspect(float(raw.texture->width) * raw.uvRect.width / (float(raw.texture->height) * raw.uvRect.height), a0,
                b0, a1, b1, f.width, f.height);
  }
  Frame shape = f;
  shape.origin = f.origin + f.ex * a0 + f.ey * b0;
  shape.ex = f.ex * (a1 - a0);
  shape.ey = f.ey * (b1 - b0);
  shape.width = f.width * (a1 - a0);
  shape.height = f.height * (b1 - b0);
  // uvRect has y up; texture rows run top-down.
  const engine::Rect& r = raw.uvRect;
  const float fill[4] = {0, 1, 0, 1};
  // A uvRect with y = 0 and height 0.25 is the bottom quarter of the picture, so v runs from 0.75
  // at the top to 1 at the bottom.
  Quad(shape, 0, 0, 1, 1, {r.x, 1 - (r.y + r.height)}, {r.x + r.width, 1 - r.y}, item.color, 0, slot, fill);
}

// Breaks the text into lines, places each line's segments and caches the result. The returned
// reference stays good for the rest of the frame: growing the map does not move its elements, and
// eviction spares recently used ones.
const UIRenderer::Layout& UIRenderer::LayoutText(const engine::Text& t, int px, float width, TextAtlas& atlas,
                                                 uint64_t frame) {
  const int column = int(t.alignment) % 3;  // 0 left, 1 centre, 2 right
  std::string key = t.text;
  // Whatever changes the layout must be in this key, or a stale layout is returned. Width is
  // rounded to whole pixels and line spacing to hundredths. The text's own colour is left out
  // because base-coloured segments get it only when drawn.
  key += '\x1f' + std::to_string(px) + ',' + std::to_string(t.bold) + std::to_string(t.richText) +
         std::to_string(t.wrap) + std::to_string(t.bestFit) + std::to_string(t.balanced) + ',' + std::to_string(std::lround(width)) + ',' +
         std::to_string(column) + ',' +
         std::to_string(std::lround(t.lineSpacing * 100));
  auto found = layouts_.find(key);
  if (found != layouts_.end()) {
    found->second.lastFrame = frame;
    return found->second;
  }

  // Rich-text runs; the sentinel colour marks runs that take the graphic's colour.
  const Color kBase{-1, -1, -1, -1};
  // Pieces and runOf point into this vector, so it must not change once breaking starts.
  std::vector<engine::TextRun> runs =
      t.richText ? engine::ParseRichText(t.text, kBase, t.bold) : std::vector<engine::TextRun>{{t.text, kBase, t.bold, false}};

  // A stretch of either blanks or non-blanks from one run.
  struct Piece {
    std::string text;
    const engine::TextRun* run;
    int width;
    bool space;
  };
  std::vector<std::vector<Piece>> lines;
  std::vector<int> lineWidths;
  const auto measure = [&](const std::string& s, const engine::TextRun& run) {
    return atlas.MeasureWidth({s, px, run.bold, run.italic});
  };
  // The current line's text in the run being laid out and the width of the runs before it on
  // the line: a line is measured whole, as it is drawn (a string can be wider than the sum of
  // its words, by kerning and the glyphs' overhang).
  std::string runText;
  const engine::TextRun* runOf = nullptr;
  int before = 0;
  const auto newLine = [&] {
    // Trailing spaces do not count toward a line's width.
    while (!lines.back().empty() && lines.back().back().space) {
      lineWidths.back() -= lines.back().back().width;
      lines.back().pop_back();
    }
    lines.emplace_back();
    lineWidths.push_back(0);
    runText.clear();
    // With no current run, the next piece restarts runText and takes `before` from the new line's
    // width of 0.
    runOf = nullptr;
    before = 0;
  };
  // Breaks the runs into lines no wider than wrapWidth (where wrapping is on).
  const auto breakLines = [&](float wrapWidth) {
    // Both lists start over, so the balancing below can call this again with other widths.
    lines.assign(1, {});
    lineWidths.assign(1, 0);
    for (const engine::TextRun& run : runs) {
      size_t i = 0;
      const std::string& s = run.text;
      while (i < s.size()) {
        if (s[i] == '\n') {
          newLine();
          ++i;
          continue;
        }
        // Carriage returns are dropped, so "\r\n" makes one line break.
        if (s[i] == '\r') {
          ++i;
          continue;
        }
        const bool space = s[i] == ' ' || s[i] == '\t';
        size_t j = i;
        while (j < s.size() && s[j] != '\n' && s[j] != '\r' && ((s[j] == ' ' || s[j] == '\t') == space)) ++j;
        std::string piece = s.substr(i, j - i);
        if (space) std::replace(piece.begin(), piece.end(), '\t', ' ');
        i = j;
        const int w = measure(piece, run);
        // At a change of run the line's width so far is frozen in `before`, and measuring starts
        // again with the new style.
        if (runOf != &run) {
          runOf = &run;
          runText.clear();
          before = lineWidths.back();
        }
        const bool hasWord = std::any_of(lines.back().begin(), lines.back().end(), [](const Piece& p) { return !p.space; });
        // Only words wrap, and only when the line already holds one, so an overlong word does not
        // leave an empty line above it. At wrapWidth 100 a line of 100 px stays and one of 101 px
        // breaks.
        if (!space && t.wrap && wrapWidth > 0 && hasWord &&
            float(before + measure(runText + piece, run)) > wrapWidth + 0.5f) {
          newLine();
          runOf = &run;
        }
        // With bestFit an overlong word stays whole, so DrawText finds it too wide and tries a
        // smaller size. Otherwise each part starts a line, and the text after the word continues
        // behind the last part.
        if (!space && t.wrap && !t.bestFit && wrapWidth > 0 && float(w) > wrapWidth + 0.5f) {
          // A word longer than a line (a link, say) is broken between its characters.
          for (const std::string& part : BreakWord(piece, wrapWidth, [&](const std::string& x) { return measure(x, run); })) {
            if (!lines.back().empty()) newLine();
            const int pw = measure(part, run);
            lines.back().push_back({part, &run, pw, false});
            lineWidths.back() += pw;
            runOf = &run;
            runText = part;
            before = 0;
          }
          continue;
        }
        if (space && lines.back().empty() && lines.size() > 1 && t.wrap) continue;  // no leading space after a wrap
        runText += piece;
        lines.back().push_back({std::move(piece), &run, w, space});
        // Set from a fresh measurement of the run's whole text on this line, not by adding up the
        // pieces.
        lineWidths.back() = before + measure(runText, run);
      }
    }
    // Trims the last line's trailing spaces and clears the running state for the next call; the
    // empty line it opens is removed again.
    newLine();
    lines.pop_back();
    lineWidths.pop_back();
  };
  breakLines(width);
  if (t.balanced && t.wrap && width > 0 && lines.size() > 1) {
    // The narrowest width that still takes no more lines evens them out.
    const size_t count = lines.size();
    float lo = 0, hi = width;  // hi keeps the count; lo is known not to (or is the floor)
    // Halving stops once the gap is a pixel or less: a width of 1000 takes 10 steps.
    for (int step = 0; step < 12 && hi - lo > 1; ++step) {
      const float mid = (lo + hi) / 2;
      breakLines(mid);
      (lines.size() <= count ? hi : lo) = mid;
    }
    // The last width tried may have been one that took too many lines, so the lines are broken
    // once more at the width known to work.
    breakLines(hi);
  }

  const FontMetrics m = atlas.Metrics(px, t.bold);
  const float lineHeight = float(m.lineSkip) * std::max(0.0f, t.lineSpacing);
  Layout layout;
  layout.lastFrame = frame;
  for (size_t li = 0; li < lines.size(); ++li) {
    // Runs of one style become one string each.
    float x = 0;
    size_t k = 0;
    const auto& line = lines[li];
    // Segments wait here until the line's full width is known, which the shift for centred and
    // right-aligned text depends on.
    std::vector<std::pair<Segment, int>> pending;
    while (k < line.size()) {
      const engine::TextRun* run = line[k].run;
      std::string text;
      size_t e = k;
      while (e < line.size() && line[e].run->bold == run->bold && line[e].run->italic == run->italic &&
             line[e].run->color == run->color) {
        text += line[e].text;
        ++e;
      }
      Segment seg;
      seg.key = {text, px, run->bold, run->italic};
      seg.baseColor = run->color == kBase;
      seg.color = run->color;
      seg.x = x;
      seg.y = float(li) * lineHeight;
      const int w = atlas.MeasureWidth(seg.key);
      x += float(w);
      // A segment of spaces alone moves x on but is not stored, as it has nothing to draw.
      if (text.find_first_not_of(' ') != std::string::npos) pending.emplace_back(seg, w);
      k = e;
    }
    const float lineWidth = x;
    // In a width of 200, a 120 px line shifts by 40 when centred and 80 at the right. A line wider
    // than the rectangle shifts left of it, which the bestFit check notices as a negative x.
    const float shift = column == 0 ? 0.0f : column == 1 ? (width - lineWidth) * 0.5f : width - lineWidth;
    for (auto& [seg, w] : pending) {
      seg.x += shift;
      layout.segments.push_back(std::move(seg));
    }
  }
  // Drops layouts unused for more than 120 frames: at frame 500, those last used before 380. It
  // runs before the new layout goes in, and the cache may pass 2048 while its entries are all
  // recent.
  if (layouts_.size() > 2048) {
    std::erase_if(layouts_, [frame](const auto& kv) { return kv.second.lastFrame + 120 < frame; });
  }
  auto [it, inserted] = layouts_.emplace(std::move(key), std::move(layout));
  (void)inserted;
  return it->second;
}

void UIRenderer::DrawText(const engine::UISystem::DrawItem& item, const Frame& f, TextAtlas& atlas, uint64_t frame) {
  const auto& t = static_cast<const engine::Text&>(*item.graphic);
  // The sizes are divided by further down, so empty rectangles stop here.
  if (t.text.empty() || f.width <= 0 || f.height <= 0) return;
  const float ppu = PixelsPerUnit(item, f.width);
  int px = std::clamp(int(std::lround(t.fontSize * ppu)), 4, 512);
  // Declared out here because `fitted` may point to it until the end of the method.
  Layout oneLine;
  const Layout* fitted = nullptr;
  if (t.ellipsis) {
    // One line in one style, shrunk and then cut to the rectangle by the same rule as headless.
    std::string plain;
    // Parsing removes the tags; the runs' text is joined and their separate styles and colours are
    // not used.
    if (t.richText) {
      for (const engine::TextRun& run : engine::ParseRichText(t.text, t.color, t.bold)) plain += run.text;
    } else {
      plain = t.text;
    }
    const engine::FittedLine line = engine::FitOneLine(
        plain, px, f.width, f.height,
        [&](const std::string& s, int size) { return atlas.MeasureWidth({s, size, t.bold, false}); },
        [&](int size) { return atlas.Metrics(size, t.bold).height; });
    px = line.pixelSize;
    if (line.text.empty()) return;
    Segment seg;
    seg.key = {line.text, px, t.bold, false};
    seg.baseColor = true;
    seg.color = t.color;
    const int column = int(t.alignment) % 3;
    const float w = float(atlas.MeasureWidth(seg.key));
    seg.x = column == 0 ? 0.0f : column == 1 ? (f.width - w) * 0.5f : f.width - w;
    seg.y = 0;
    oneLine.segments.push_back(std::move(seg));
    fitted = &oneLine;
  } else {
    fitted = &LayoutText(t, px, f.width, atlas, frame);
  }
  // From 40 px the sizes go 36, 33, 30, 27, 24. Cutting to an integer lowers the size by at least
  // 1 each time, so the loop ends, and the smallest size is used even if it does not fit.
  if (t.bestFit && !t.ellipsis) {
    // Smaller steps until every line fits the width and the block the height, to 60 % at most.
    const int smallest = std::max(4, int(float(px) * 0.6f));
    auto fits = [&](const Layout& l, int size) {
      float lastLine = 0;
      for (const Segment& s : l.segments) {
        if (s.x + float(atlas.MeasureWidth(s.key)) > f.width + 0.5f || s.x < -0.5f) return false;
        lastLine = std::max(lastLine, s.y);
      }
      return lastLine + float(atlas.Metrics(size, t.bold).height) <= f.height + 0.5f;
    };
    while (px > smallest && !fits(*fitted, px)) {
      px = std::max(smallest, int(float(px) * 0.92f));
      fitted = &LayoutText(t, px, f.width, atlas, frame);
    }
  }
  const Layout& layout = *fitted;
  if (layout.segments.empty()) return;

  const FontMetrics m = atlas.Metrics(px, t.bold);
  float lastLine = 0;
  // Blank lines at the end have no segments, so they add nothing to the block's height when it is
  // aligned.
  for (const Segment& s : layout.segments) lastLine = std::max(lastLine, s.y);
  const float blockHeight = lastLine + float(m.height);
  const int row = int(t.alignment) / 3;  // 0 upper, 1 middle, 2 lower
  const float top = row == 0 ? 0.0f : row == 1 ? (f.height - blockHeight) * 0.5f : f.height - blockHeight;

  // Recovers the fade applied on top of the text's own alpha, so runs with their own colour fade
  // too: item alpha 0.4 over text alpha 0.8 gives 0.5.
  const float groupAlpha = t.color.a > 0 ? item.color.a / t.color.a : 0.0f;
  const bool axisAligned = std::abs(f.ex.y) < 1e-3f && std::abs(f.ey.x) < 1e-3f && f.ex.x > 0 && f.ey.y > 0;
  const float noFill[4] = {0, 1, 0, 1};
  for (const Segment& s : layout.segments) {
    const TextSprite* sprite = atlas.Get(s.key, frame);
    if (!sprite) continue;
    Color c = item.color;
    if (!s.baseColor) {
      c = s.color;
      c.a *= groupAlpha;
    }
    float x = s.x, y = top + s.y;
    if (axisAligned) {
      // Whole pixels keep one texel per pixel: crisp glyphs.
      x = std::round(f.origin.x + x) - f.origin.x;
      // The top edge is rounded in screen space, where y points up: with the frame's top at 300.4
      // and y = 10, the edge goes from 290.4 to 290 and y becomes 10.4.
      y = f.origin.y + f.height - std::round(f.origin.y + f.height - y);
    }
    const float a0 = x / f.width, a1 = (x + float(sprite->width)) / f.width;
    // y counts down from the top and b up from the bottom: a 30 px sprite at y = 20 in a 100 px
    // frame spans b = 0.5..0.8.
    const float b1 = 1 - y / f.height, b0 = 1 - (y + float(sprite->height)) / f.height;
    // Radius -1 skips the mask, and slot 1 is the atlas, which needs no call to Slot().
    Quad(f, a0, b0, a1, b1, sprite->uv0, sprite->uv1, c, -1, 1, noFill);
  }
}

void UIRenderer::Build(const std::vector<engine::UISystem::DrawItem>& items, TextAtlas& atlas, TextureCache& textures,
                       uint64_t frame) {
  // Strings that move in the atlas while the list is built invalidate the quads made so far;
  // the second pass finds every string in place.
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass starts from nothing, so quads with outdated atlas coordinates from the first do
    // not survive.
    vertices_.clear();
    indices_.clear();
    batches_.clear();
    current_ = Batch{};
    lastQuads_ = 0;
    const uint64_t generation = atlas.generation();
    for (const auto& item : items) {
      if (item.color.a <= 0.001f || !item.rect) continue;
      const auto c = item.rect->screenCorners();
      Frame f;
      // Corner 0 is the origin, corner 3 ends the edge across and corner 1 the edge up, which
      // gives rotated rectangles their frame too.
      f.origin = c[0];
      f.ex = c[3] - c[0];
      f.ey = c[1] - c[0];
      f.width = glm::length(f.ex);
      f.height = glm::length(f.ey);
      // Written as a negated comparison so that a NaN size is skipped as well.
      if (!(f.width > 0.01f) || !(f.height > 0.01f)) continue;
      switch (item.graphic->kind()) {
        case engine::UIGraphic::Kind::Image:
          DrawImage(item, f, textures);
          break;
        case engine::UIGraphic::Kind::RawImage:
          DrawRawImage(item, f, textures);
          break;
        case engine::UIGraphic::Kind::Text:
          DrawText(item, f, atlas, frame);
          break;
      }
    }
    if (atlas.generation() == generation) break;
  }
  // Records the last batch, which no later quad would close.
  Flush();
}

void UIRenderer::Draw(const std::vector<engine::UISystem::DrawItem>& items, Vec2 screen, TextAtlas& atlas,
                      TextureCache& textures, uint64_t frame) {
  // Reset before the early returns, so a frame with no UI reports 0.
  lastDrawCalls_ = 0;
  lastQuads_ = 0;
  if (items.empty() || screen.x <= 0 || screen.y <= 0) return;
  Build(items, atlas, textures, frame);
  if (indices_.empty()) return;

  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const size_t vbytes = vertices_.size() * sizeof(Vertex);
  // Capacity at least doubles when it is outgrown, so a slowly growing UI does not enlarge the
  // buffer each frame: 120 KB needed at a capacity of 100 KB allocates 200 KB.
  if (vbytes > vboCapacity_) {
    vboCapacity_ = std::max(vbytes, vboCapacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vboCapacity_), nullptr, GL_STREAM_DRAW);
  } else {
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vboCapacity_), nullptr, GL_STREAM_DRAW);  // orphan last frame's data
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vbytes), vertices_.data());
  const size_t ibytes = indices_.size() * sizeof(uint32_t);
  if (ibytes > eboCapacity_) eboCapacity_ = std::max(ibytes, eboCapacity_ * 2);
  // Respecified each frame like the vertex buffer, so the upload need not wait for draws still
  // reading the old data.
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(eboCapacity_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(ibytes), indices_.data());

  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that the target gathers coverage: 0.5 over 0.5 gives 0.5 + 0.5 *
  // 0.5 = 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // The atlas is bound once for all batches, since the loop below changes only units 2 and up.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, atlas.texture());
  glBindSampler(1, sampler_);
  for (int i = 2; i < kTextureSlots; ++i) glBindSampler(GLuint(i), sampler_);
  const ShaderProgram* bound = nullptr;
  bool blending = true;
  for (const Batch& b : batches_) {
    const auto [program, uScreen] = ProgramFor(b.needs);
    // uScreen belongs to each program, so it is set at every switch. A variant just built is a new
    // pointer and always takes this path.
    if (program != bound) {
      bound = program;
      program->Use();
      glUniform2f(uScreen, screen.x, screen.y);
    }
    // True exactly when the blend state differs from what the batch needs, so GL is called only on
    // a change.
    if (b.needs.opaque == blending) {
      blending = !b.needs.opaque;
      if (blending) glEnable(GL_BLEND);
      else glDisable(GL_BLEND);
    }
    for (int i = 2; i < kTextureSlots; ++i) {
      glActiveTexture(GLenum(GL_TEXTURE0 + i));
      glBindTexture(GL_TEXTURE_2D, b.textures[i] ? b.textures[i] : white_);
    }
    // `first` counts indices, while GL wants a byte offset: 12 becomes 48.
    glDrawElements(GL_TRIANGLES, b.count, GL_UNSIGNED_INT, (void*)(uintptr_t(b.first) * sizeof(uint32_t)));
    ++lastDrawCalls_;
  }
  // Samplers left bound would override the texture settings of whatever draws next on these units.
  // Blending is switched back on below because the last batch may have been opaque; depth test,
  // culling and depth writes stay off.
  for (int i = 1; i < kTextureSlots; ++i) glBindSampler(GLuint(i), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  glEnable(GL_BLEND);
}

}  // namespace render
