// Draws the 3D scene of every live camera: a sky gradient from the camera's clear colour, lit
// primitive meshes (directional and point lights, hemispheric ambient, a little rim light and
// distance haze), a soft round shadow on the ground under each shadow caster, then lines,
// trails and particles as camera-facing ribbons and billboards in one dynamic buffer.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/math.hpp"
#include "engine/render_components.hpp"
#include "render/depth_scheme.hpp"
#include "render/mesh.hpp"
#include "render/shader.hpp"
#include "render/texture_cache.hpp"

namespace render {

class SceneRenderer {
 public:
  static constexpr int kMaxPointLights = 4;
  static constexpr float kGroundY = 0.0f;  // where blob shadows lie

  SceneRenderer() = default;
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Builds shaders, meshes and buffers; false with `error` set.
  bool Open(std::string& error);
  // Draws for a software rasterizer, which shades on its own threads only once this one has set
  // up every triangle handed to it: simple meshes (boxes, planes, quads: the ground, walls and
  // stands that fill most of the screen) are drawn first and handed over at once; the
  // rasterizer shades them while this thread sets up the detailed ones, whose thousands of
  // triangles take it far longer. A GPU starts at once, so it draws the solid meshes near to far.
  // The depth scheme follows the rasterizer (kept on a software one, see DepthScheme) unless
  // `depth` forces one.
  void SetSoftwareRasterizer(bool software, std::optional<DepthMode> depth = std::nullopt) {
    software_ = software;
    depth_.SetMode(depth.value_or(software ? DepthMode::Kept : DepthMode::Cleared));
  }
  const DepthScheme& depthScheme() const { return depth_; }
  // The depth buffer's format for the framebuffer drawn on.
  GLenum DepthFormat() const { return depth_.Format(); }
  // The framebuffer's depth buffer was replaced (or written by someone else): the next frame
  // clears it.
  void ForgetDepth() { depth_.Forget(); }
  // Draws every live camera's view onto the bound framebuffer of `size` pixels. Without a
  // camera, the frame is cleared to a neutral background.
  void Draw(engine::Vec2 size, TextureCache& textures);
  size_t lastDrawCalls() const { return lastDrawCalls_; }
  // Before a scene's first frame: builds every variant of the lit shader, uploads the textures of
  // the scene's meshes and draws the scene, and a stand-in for each variant and state a frame
  // may draw with (opaque and blended, each shape of texture, both sides of a kept depth range),
  // into a framebuffer of one pixel of its own, so that the rasterizer builds its code for them
  // now rather than in the frames of play (the stand-ins once, not with the first scene unless
  // it has meshes). Leaves the bound framebuffer and the depth as they were.
  void WarmUp(TextureCache& textures);

  // The view-projection of a camera for a viewport aspect (width / height); for picking and tests.
  static engine::Mat4 ViewProjection(const engine::Camera& camera, float aspect);
  // Whether any of the box of half size `half` around the origin, placed by `model`, lies inside
  // the view of `viewProj`; false only when no point of it can reach the frame.
  static bool InView(engine::Vec3 half, const engine::Mat4& viewProj, const engine::Mat4& model);

 private:
  struct EffectVertex {
    float x, y, z;
    float u, v;
    uint8_t rgba[4];
    float shape;  // 0 flat, 1 soft disc, 2 ribbon with soft edges
  };
  struct MeshDraw {
    const engine::MeshRenderer* renderer;
    engine::Mat4 model;
    float distance;  // to the camera, for sorting blended meshes
    bool onScreen;   // some of it may lie inside the view; false: it cannot make a pixel
  };
  void DrawCamera(const engine::Camera& camera, engine::Vec2 size, bool first, TextureCache& textures);
  void SkyColours(const engine::Camera& camera);
  void DrawSky(const engine::Mat4& viewProj, bool orthographic);
  void DrawMeshes(std::span<const MeshDraw> draws, TextureCache& textures);
  void BuildShadows(const std::vector<MeshDraw>& draws);
  void BuildEffects(const engine::Camera& camera, engine::Vec3 eye, engine::Vec3 camForward);
  void Ribbon(const std::vector<engine::Vec3>& points, const std::vector<float>& widths,
              const std::vector<engine::Color>& colors, engine::Vec3 eye, bool orthographic, engine::Vec3 camForward);
  void Billboard(engine::Vec3 centre, engine::Vec3 right, engine::Vec3 up, float size, engine::Color color, float shape);
  void FlushEffects(const engine::Mat4& viewProj);
  const GpuMesh& MeshFor(engine::MeshRenderer::Primitive p) const;

  struct LitUniforms {
    GLint model, normal, viewProj, color, emission, unlit, textured, tiling, lightDir, lightColor, skyAmbient,
        groundAmbient, eye, fogColor, fogScale, pointCount, pointPos, pointColor, pointRange;
  };
  // The lit shader is built in variants, each with only the features its draws use: the
  // point-light loop, the texture lookup, the emission term. The same pixels for less work.
  enum LitFeature : int { kPointLights = 1, kTextured = 2, kEmissive = 4, kAllFeatures = 7 };
  struct LitProgram {
    ShaderProgram program;
    LitUniforms u{};
    bool failed = false;
    uint64_t camera = 0;  // the camera whose uniforms it holds (see cameraSerial_)
    bool Build(int features, std::string& error);
  };
  // The variant with `features` (built on first need), or one with more of them should it not
  // build; a program that is not valid when not even the full one without point lights builds.
  LitProgram& Lit(int features);
  // Binds the variant for a material (unless it is `bound`) and gives it the current camera's
  // uniforms when it has not had them yet.
  const LitProgram& UseLit(int features, const LitProgram*& bound);
  std::array<LitProgram, 8> lit_;  // by features
  int litPoints_ = 0;              // kPointLights when the current camera sees point lights
  int framesDrawn_ = 0;
  bool warming_ = false;  // drawing for WarmUp: stand-in effects where there are none
  std::vector<std::shared_ptr<engine::Texture>> warmTextures_;  // WarmUp's stand-in pictures
  bool standInsDrawn_ = false;
  int loadsWithoutStandIns_ = 0;
  // A box has 36 indices; the sphere, capsule and cylinder hundreds.
  static constexpr GLsizei kSimpleMeshIndices = 36;
  bool software_ = false;
  DepthScheme depth_;
  // The current camera's share of the lit shader's uniforms.
  struct CameraUniforms {
    engine::Mat4 viewProj{1};
    engine::Vec3 lightDir{0}, lightColor{0}, skyAmbient{0}, groundAmbient{0}, eye{0};
    float fogScale = 0;  // the fog density squared over ln 2
    int points = 0;
    std::array<engine::Vec3, kMaxPointLights> pointPos{}, pointColor{};
    std::array<float, kMaxPointLights> pointRange{};
  };
  CameraUniforms camera_;
  uint64_t cameraSerial_ = 0;
  ShaderProgram sky_, effect_;
  GLint uSkyInvViewProj_ = -1, uSkyHorizon_ = -1, uSkyZenith_ = -1, uSkyGround_ = -1, uSkyOrtho_ = -1;
  GLint uEffectViewProj_ = -1;
  std::array<GpuMesh, 6> meshes_;
  GLuint skyVao_ = 0, effectVao_ = 0, effectVbo_ = 0, sampler_ = 0;
  size_t effectCapacity_ = 0;
  std::vector<EffectVertex> effects_;
  std::vector<MeshDraw> opaque_, blended_;
  engine::Color horizon_{}, zenith_{}, ground_{};
  size_t lastDrawCalls_ = 0;
};

}  // namespace render
