// 3D drawing: sky, lit meshes, blob shadows and effects.
#include "render/scene_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "render/shaders/effect.frag.hpp"
#include "render/shaders/effect.vert.hpp"
#include "render/shaders/lit.frag.hpp"
#include "render/shaders/lit.vert.hpp"
#include "render/shaders/sky.frag.hpp"
#include "render/shaders/sky.vert.hpp"

namespace render {
namespace {

using engine::Color;
using engine::Mat4;
using engine::Vec3;

const char* kLitVertex = shader_text::lit_vert;

// Compiled in variants: with POINT_LIGHTS 0 for scenes without point lights, TEXTURED 0 for
// untextured materials and EMISSIVE 0 for materials without emission. A software rasterizer
// runs the light loop, the texture lookup and the emission term for every pixel even where a
// uniform turns them off; the variants make the same pixels without them (an emission of 0
// leaves the colour as it is, to the bit).
// The highlight's and the rim's powers are multiplied out, and the fog is a power of two of the
// squared distance (uFogScale is the density squared over ln 2): a software rasterizer works out
// each pow and exp as a logarithm and an exponential, and the distance as a square root, for
// every pixel.
const char* kLitFragment = shader_text::lit_frag;

const char* kSkyVertex = shader_text::sky_vert;

const char* kSkyFragment = shader_text::sky_frag;

const char* kEffectVertex = shader_text::effect_vert;

const char* kEffectFragment = shader_text::effect_frag;

uint8_t ToByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

Vec3 ToVec(Color c) { return {c.r, c.g, c.b}; }
Vec3 Mix(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

// Front faces wind clockwise on screen: the engine's world is left-handed (+z forward) and so
// are its view and projection, which keeps triangle order from the meshes' outward winding.
constexpr GLenum kFrontFace = GL_CW;

}  // namespace

SceneRenderer::~SceneRenderer() {
  if (effectVbo_) glDeleteBuffers(1, &effectVbo_);
  if (effectVao_) glDeleteVertexArrays(1, &effectVao_);
  if (skyVao_) glDeleteVertexArrays(1, &skyVao_);
  if (sampler_) glDeleteSamplers(1, &sampler_);
}

bool SceneRenderer::LitProgram::Build(int features, std::string& error) {
  std::string name = "lit";
  if (features & kPointLights) name += " with point lights";
  if (!(features & kTextured)) name += ", untextured";
  if (!(features & kEmissive)) name += ", without emission";
  // The defines go after the #version line, which must stay first.
  std::string source = kLitFragment;
  const auto define = [&](const char* what, int feature) {
    return std::string("#define ") + what + ((features & feature) ? " 1\n" : " 0\n");
  };
  source.insert(source.find('\n') + 1,
                define("POINT_LIGHTS", kPointLights) + define("TEXTURED", kTextured) + define("EMISSIVE", kEmissive));
  if (!program.Build(name, kLitVertex, source.c_str(), error)) {
    failed = true;
    return false;
  }
  u.model = program.Uniform("uModel");
  u.normal = program.Uniform("uNormal");
  u.viewProj = program.Uniform("uViewProj");
  u.color = program.Uniform("uColor");
  u.emission = program.Uniform("uEmission");
  u.unlit = program.Uniform("uUnlit");
  u.textured = program.Uniform("uTextured");
  u.tiling = program.Uniform("uTiling");
  u.lightDir = program.Uniform("uLightDir");
  u.lightColor = program.Uniform("uLightColor");
  u.skyAmbient = program.Uniform("uSkyAmbient");
  u.groundAmbient = program.Uniform("uGroundAmbient");
  u.eye = program.Uniform("uEye");
  u.fogColor = program.Uniform("uFogColor");
  u.fogScale = program.Uniform("uFogScale");
  u.pointCount = program.Uniform("uPointCount");
  u.pointPos = program.Uniform("uPointPos");
  u.pointColor = program.Uniform("uPointColor");
  u.pointRange = program.Uniform("uPointRange");
  program.Use();
  glUniform1i(program.Uniform("uTex"), 0);
  return true;
}

bool SceneRenderer::Open(std::string& error) {
  // The lit shader's variants are built when first drawn with, the full one without point lights
  // (which stands in for any that does not build) in the tenth frame at the latest: the first
  // frame shows sooner, the second (the first with content drawn on a software rasterizer, and
  // the longest) does not grow, and the first one with meshes does not wait for it.
  if (!sky_.Build("sky", kSkyVertex, kSkyFragment, error)) return false;
  if (!effect_.Build("effect", kEffectVertex, kEffectFragment, error)) return false;
  uSkyInvViewProj_ = sky_.Uniform("uInvViewProj");
  uSkyHorizon_ = sky_.Uniform("uHorizon");
  uSkyZenith_ = sky_.Uniform("uZenith");
  uSkyGround_ = sky_.Uniform("uGround");
  uSkyOrtho_ = sky_.Uniform("uOrtho");
  uEffectViewProj_ = effect_.Uniform("uViewProj");

  meshes_[size_t(engine::MeshRenderer::Primitive::Box)].Upload(BuildBox());
  meshes_[size_t(engine::MeshRenderer::Primitive::Sphere)].Upload(BuildSphere());
  meshes_[size_t(engine::MeshRenderer::Primitive::Capsule)].Upload(BuildCapsule());
  meshes_[size_t(engine::MeshRenderer::Primitive::Cylinder)].Upload(BuildCylinder());
  meshes_[size_t(engine::MeshRenderer::Primitive::Plane)].Upload(BuildPlane());
  meshes_[size_t(engine::MeshRenderer::Primitive::Quad)].Upload(BuildQuad());

  glGenVertexArrays(1, &skyVao_);
  glGenVertexArrays(1, &effectVao_);
  glGenBuffers(1, &effectVbo_);
  glBindVertexArray(effectVao_);
  glBindBuffer(GL_ARRAY_BUFFER, effectVbo_);
  const GLsizei stride = sizeof(EffectVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(EffectVertex, x));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(EffectVertex, u));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (void*)offsetof(EffectVertex, rgba));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(EffectVertex, shape));
  glBindVertexArray(0);

  glGenSamplers(1, &sampler_);
  glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_REPEAT);
  effects_.reserve(8192);
  return true;
}

const GpuMesh& SceneRenderer::MeshFor(engine::MeshRenderer::Primitive p) const {
  const size_t i = size_t(p);
  return meshes_[i < meshes_.size() ? i : 0];
}

bool SceneRenderer::InView(Vec3 half, const Mat4& viewProj, const Mat4& model) {
  // A hundredth larger, so that rounding can never cull a mesh that touches the view.
  half = half * 1.01f + Vec3(1e-3f);
  const Mat4 m = viewProj * model;
  // The box is out of view when all eight corners lie beyond one of the six clip planes; the
  // test is linear in clip space, so it holds for corners behind the eye too.
  unsigned inside = 0;  // bit per plane: some corner on the inner side
  for (int i = 0; i < 8; ++i) {
    const glm::vec4 c = m * glm::vec4((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z, 1);
    if (c.x >= -c.w) inside |= 1;
    if (c.x <= c.w) inside |= 2;
    if (c.y >= -c.w) inside |= 4;
    if (c.y <= c.w) inside |= 8;
    if (c.z >= -c.w) inside |= 16;
    if (c.z <= c.w) inside |= 32;
    if (inside == 63) return true;
  }
  return false;
}

Mat4 SceneRenderer::ViewProjection(const engine::Camera& camera, float aspect) {
  const engine::Transform& t = camera.transform();
  // A punch or push-in moves the drawn eye only (see Camera::ViewPush).
  const Vec3 eye = t.position() + t.forward() * camera.ViewPushAt(engine::Time::time());
  const Mat4 view = glm::lookAtLH(eye, eye + t.forward(), t.up());
  const float nearClip = std::max(1e-3f, camera.nearClip);
  const float farClip = std::max(nearClip + 1e-3f, camera.farClip);
  Mat4 proj;
  if (camera.orthographic) {
    const float h = std::max(1e-3f, camera.orthographicSize);
    proj = glm::orthoLH_NO(-h * aspect, h * aspect, -h, h, nearClip, farClip);
  } else {
    proj = glm::perspectiveLH_NO(glm::radians(std::clamp(camera.fieldOfView, 1.0f, 179.0f)), aspect, nearClip, farClip);
  }
  return proj * view;
}

void SceneRenderer::Draw(engine::Vec2 size, TextureCache& textures) {
  lastDrawCalls_ = 0;
  if (++framesDrawn_ == 10) Lit(kAllFeatures & ~kPointLights);
  std::vector<engine::Camera*> cameras = engine::SceneObject::FindComponents<engine::Camera>();
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const engine::Camera* a, const engine::Camera* b) { return a->depth < b->depth; });
  glViewport(0, 0, GLsizei(size.x), GLsizei(size.y));
  if (cameras.empty()) {
    glClearColor(0.09f, 0.10f, 0.12f, 1);
    depth_.ClearFrameWithoutCamera();
    return;
  }
  depth_.BeginFrame();
  bool first = true;
  for (const engine::Camera* c : cameras) {
    DrawCamera(*c, size, first, textures);
    first = false;
  }
  depth_.EndFrame();
}

void SceneRenderer::WarmUp(TextureCache& textures) {
  const std::vector<engine::MeshRenderer*> meshes = engine::SceneObject::FindComponents<engine::MeshRenderer>();
  for (const engine::MeshRenderer* r : meshes)
    if (r->material.texture) textures.Get(r->material.texture);
  // The scene is drawn where it has meshes and a camera to see them. The stand-ins are drawn
  // once, with the first such scene or the second scene loaded (most build their objects after
  // the load), not the first: the first picture (a splash) shows sooner.
  const bool scene3D = !meshes.empty() && !engine::SceneObject::FindComponents<engine::Camera>().empty();
  const bool standIns = !standInsDrawn_ && (scene3D || ++loadsWithoutStandIns_ >= 2);
  if (!scene3D && !standIns) return;
  for (int features = 0; features <= kAllFeatures; ++features) Lit(features);
  // Pictures of each shape the rasterizer builds its own texture lookup for, a power of two wide
  // and high or not, and whose mipmaps it makes with code of their own (down to levels a pixel
  // high or wide); every scene texture has its mipmaps.
  if (warmTextures_.empty())
    for (const auto& [w, h] : {std::pair{4, 4}, std::pair{3, 4}, std::pair{4, 3}, std::pair{3, 3}, std::pair{96, 12},
                               std::pair{12, 96}, std::pair{96, 24}, std::pair{24, 96}})
      warmTextures_.push_back(engine::Texture::FromPixels(w, h, std::vector<uint8_t>(size_t(w * h * 4), 255)));

  // A framebuffer of the formats the scene is drawn in, of one pixel, for the warm-up alone; the
  // frames' own depth and sides stay as they were.
  GLint previous = 0, viewport[4] = {};
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLuint fbo = 0, colour = 0, depth = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, DepthFormat(), 1, 1);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  const DepthScheme scheme = depth_;
  const size_t drawCalls = lastDrawCalls_;
  const int framesDrawn = framesDrawn_;
  depth_.Forget();
  warming_ = true;
  const int sides = depth_.kept() ? 2 : 1;
  // The scene as it stands (its sky and effects too), then every lit variant without point
  // lights, opaque with each shape of picture and blended; each frame takes the next side of the
  // depth range.
  for (int side = 0; side < sides && scene3D; ++side) Draw({1, 1}, textures);
  for (int side = 0; side < sides && standIns; ++side) {
    depth_.BeginFrame();
    glViewport(0, 0, 1, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(depth_.Function());
    glActiveTexture(GL_TEXTURE0);
    glBindSampler(0, sampler_);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const LitProgram* bound = nullptr;
    for (int blended = 0; blended < 2; ++blended) {
      if (blended) glEnable(GL_BLEND);
      else glDisable(GL_BLEND);
      glDepthMask(blended ? GL_FALSE : GL_TRUE);
      for (int features : {0, int(kEmissive), int(kTextured), int(kTextured | kEmissive)}) {
        const bool textured = features & kTextured;
        if (textured && blended) continue;  // the scene's see-through surfaces are plain
        for (size_t t = 0; t < (textured ? warmTextures_.size() : 1); ++t) {
          const LitProgram& lit = UseLit(features, bound);
          if (!lit.program.valid()) continue;
          if (textured) glBindTexture(GL_TEXTURE_2D, textures.Get(warmTextures_[t]));
          MeshFor(engine::MeshRenderer::Primitive::Box).Draw();
        }
      }
    }
    glBindSampler(0, 0);
    // The sky, and the effects with the shadows' offset and without, as a camera draws them.
    DrawSky(Mat4(1), false);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    for (int offset = 1; offset >= 0; --offset) {
      if (offset) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        depth_.OffsetTowardCamera(2);
      }
      effects_.clear();
      Billboard(Vec3(0), Vec3(1, 0, 0), Vec3(0, 1, 0), 0.1f, {1, 1, 1, 0.5f}, 1);
      FlushEffects(Mat4(1));
      glDisable(GL_POLYGON_OFFSET_FILL);
    }
    effects_.clear();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    depth_.EndFrame();
  }
  warming_ = false;
  standInsDrawn_ = standInsDrawn_ || standIns;  // the code they made stays
  depth_ = scheme;
  lastDrawCalls_ = drawCalls;
  framesDrawn_ = framesDrawn;
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glDeleteRenderbuffers(1, &depth);
  glDeleteTextures(1, &colour);
  glDeleteFramebuffers(1, &fbo);
}

void SceneRenderer::DrawCamera(const engine::Camera& camera, engine::Vec2 size, bool first, TextureCache& textures) {
  const float aspect = size.y > 0 ? size.x / size.y : 1.0f;
  const Mat4 viewProj = ViewProjection(camera, aspect);
  const Vec3 forward = camera.transform().forward();
  const Vec3 eye = camera.transform().position() + forward * camera.ViewPushAt(engine::Time::time());

  depth_.BeginCamera(first);
  if (first) SkyColours(camera);

  // Lights: the first live directional one is the sun; point lights add up to kMaxPointLights.
  Vec3 lightDir = glm::normalize(Vec3(-0.35f, -1.0f, 0.45f));
  Vec3 lightColor(1.0f, 0.96f, 0.9f);
  bool haveSun = false;
  std::array<Vec3, kMaxPointLights> pointPos{}, pointColor{};
  std::array<float, kMaxPointLights> pointRange{};
  int points = 0;
  for (const engine::Light* l : engine::SceneObject::FindComponents<engine::Light>()) {
    const Vec3 c = ToVec(l->color) * std::max(0.0f, l->intensity);
    if (l->type == engine::Light::Type::Directional) {
      if (haveSun) continue;
      haveSun = true;
      const Vec3 f = l->transform().forward();
      if (glm::length(f) > 1e-4f) lightDir = glm::normalize(f);
      lightColor = c;
    } else if (points < kMaxPointLights) {
      pointPos[size_t(points)] = l->transform().position();
      pointColor[size_t(points)] = c;
      pointRange[size_t(points)] = l->range;
      ++points;
    }
  }
  const Vec3 sky = ToVec(camera.clearColor);
  // Balanced so that a surface facing a high sun comes out near its own colour.
  const Vec3 skyAmbient = Mix(sky, Vec3(1), 0.5f) * 0.36f;
  const Vec3 groundAmbient = Vec3(0.30f, 0.28f, 0.26f) * 0.6f;
  lightColor *= 0.72f;

  if (points > 0 && !Lit(kAllFeatures).program.valid()) points = 0;  // said once, when it failed to build
  litPoints_ = points > 0 ? kPointLights : 0;
  const float fogDensity = camera.orthographic ? 0.0f : 1.6f / std::max(40.0f, std::min(camera.farClip, 400.0f));
  const float fogScale = fogDensity * fogDensity / std::numbers::ln2_v<float>;
  camera_ = {viewProj, lightDir, lightColor, skyAmbient, groundAmbient, eye, fogScale, points, pointPos, pointColor,
             pointRange};
  ++cameraSerial_;  // each lit variant takes these when it first draws for this camera

  opaque_.clear();
  blended_.clear();
  for (const engine::MeshRenderer* r : engine::SceneObject::FindComponents<engine::MeshRenderer>()) {
    if (!r->visible) continue;
    Mat4 model = r->transform().localToWorld();
    if (r->bounce != 0) {
      // Each bouncing mesh keeps its own phase, from where it stands.
      const float phase = model[3].x * 1.7f + model[3].z * 0.61f;
      const float t = float(engine::Time::time()) * 7.0f + phase;
      model[3].y += r->bounce * (0.5f + 0.5f * std::sin(t)) * (0.6f + 0.4f * std::sin(t * 0.37f + phase));
    }
    if (r->ripple != 0) {
      // The wobble moves the mesh across its thinnest axis (a net's face).
      if (const float across = r->RippleAt(engine::Time::time()); across != 0) {
        int thin = 0;
        for (int a = 1; a < 3; ++a)
          if (glm::length(Vec3(model[a])) < glm::length(Vec3(model[thin]))) thin = a;
        const Vec3 axis = Vec3(model[thin]);
        const float len = glm::length(axis);
        if (len > 0) model[3] += engine::Vec4(axis / len * across, 0);
      }
    }
    MeshDraw d{r, model, glm::length(Vec3(model[3]) - eye), InView(MeshFor(r->primitive).halfExtents(), viewProj, model)};
    (r->material.color.a < 0.999f ? blended_ : opaque_).push_back(d);
  }
  // Near to far lets the depth test skip hidden pixels; blended surfaces go far to near. Planes
  // come after the solid meshes: a plane is ground or a wall that the solids stand on or in front
  // of, and its centre says little of how near its pixels are, so drawn last it skips every pixel
  // the solids cover. On a software rasterizer, the detailed meshes come after all of them (see
  // SetSoftwareRasterizer).
  const auto plane = [](const MeshDraw& d) { return d.renderer->primitive == engine::MeshRenderer::Primitive::Plane; };
  const auto detailed = [this](const MeshDraw& d) {
    return software_ && MeshFor(d.renderer->primitive).indexCount() > kSimpleMeshIndices;
  };
  std::sort(opaque_.begin(), opaque_.end(), [&](const MeshDraw& a, const MeshDraw& b) {
    if (detailed(a) != detailed(b)) return detailed(b);
    if (plane(a) != plane(b)) return plane(b);
    return a.distance < b.distance;
  });
  const auto firstDetailed = std::find_if(opaque_.begin(), opaque_.end(), detailed);
  std::sort(blended_.begin(), blended_.end(), [](const MeshDraw& a, const MeshDraw& b) { return a.distance > b.distance; });

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(depth_.Function());
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  DrawMeshes(std::span(opaque_.begin(), firstDetailed), textures);
  if (firstDetailed != opaque_.begin() && firstDetailed != opaque_.end()) glFlush();  // the rasterizer starts on them
  DrawMeshes(std::span(firstDetailed, opaque_.end()), textures);
  // The sky fills what the opaque surfaces left; drawing it after them skips the hidden part.
  if (first) DrawSky(viewProj, camera.orthographic);

  // Soft shadows lie on the ground under the casters, over the opaque surfaces.
  effects_.clear();
  BuildShadows(opaque_);
  BuildShadows(blended_);
  if (warming_ && effects_.empty()) Billboard(eye + forward * 2.0f, Vec3(1, 0, 0), Vec3(0, 0, 1), 0.1f, {0, 0, 0, 0.5f}, 1);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  depth_.OffsetTowardCamera(2);
  FlushEffects(viewProj);
  glDisable(GL_POLYGON_OFFSET_FILL);

  if (!blended_.empty()) {
    glEnable(GL_CULL_FACE);
    DrawMeshes(blended_, textures);
    glDisable(GL_CULL_FACE);
  }

  effects_.clear();
  BuildEffects(camera, eye, forward);
  if (warming_ && effects_.empty())
    Billboard(eye + forward * 2.0f, camera.transform().right(), camera.transform().up(), 0.1f, {1, 1, 1, 0.5f}, 1);
  FlushEffects(viewProj);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
}

void SceneRenderer::SkyColours(const engine::Camera& camera) {
  const Vec3 clear = ToVec(camera.clearColor);
  // The clear colour is the sky's middle; the horizon pales toward white, the zenith deepens.
  const Vec3 horizon = Mix(clear, Vec3(1), 0.30f);
  const Vec3 zenith = clear * Vec3(0.72f, 0.80f, 0.92f);
  const Vec3 ground = Mix(horizon, Vec3(0.42f, 0.45f, 0.40f), 0.6f);
  horizon_ = {horizon.x, horizon.y, horizon.z, 1};
  zenith_ = {zenith.x, zenith.y, zenith.z, 1};
  ground_ = {ground.x, ground.y, ground.z, 1};
}

void SceneRenderer::DrawSky(const Mat4& viewProj, bool orthographic) {
  const Mat4 inv = glm::inverse(viewProj);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(depth_.Function());
  glDepthMask(depth_.SkyWritesDepth());
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  sky_.Use();
  glUniformMatrix4fv(uSkyInvViewProj_, 1, GL_FALSE, glm::value_ptr(inv));
  glUniform3fv(uSkyHorizon_, 1, &horizon_.r);
  glUniform3fv(uSkyZenith_, 1, &zenith_.r);
  glUniform3fv(uSkyGround_, 1, &ground_.r);
  glUniform1i(uSkyOrtho_, orthographic ? 1 : 0);
  glBindVertexArray(skyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++lastDrawCalls_;
  glDepthMask(GL_TRUE);
}

SceneRenderer::LitProgram& SceneRenderer::Lit(int features) {
  LitProgram& p = lit_[size_t(features)];
  if (!p.program.valid() && !p.failed) {
    std::string error;
    if (!p.Build(features, error)) {
      if (features == kAllFeatures) engine::Log::Error("Point lights are not drawn: " + error);
      else if (features == (kAllFeatures & ~kPointLights)) engine::Log::Error("Lit meshes are not drawn: " + error);
      else engine::Log::Warning("A fuller lit shader draws in place of a variant: " + error);
    }
  }
  if (p.program.valid() || features == kAllFeatures) return p;
  // A variant with every feature turned on makes the same pixels.
  return features == (kAllFeatures & ~kPointLights) ? p : Lit((features & kPointLights) | kTextured | kEmissive);
}

const SceneRenderer::LitProgram& SceneRenderer::UseLit(int features, const LitProgram*& bound) {
  LitProgram& p = Lit(features);
  if (!p.program.valid()) return p;  // not even the full variant builds: said once, drawn with none
  if (&p != bound) p.program.Use();
  bound = &p;
  if (p.camera != cameraSerial_) {
    p.camera = cameraSerial_;
    const CameraUniforms& c = camera_;
    const LitUniforms& u = p.u;
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(c.viewProj));
    glUniform3fv(u.lightDir, 1, glm::value_ptr(c.lightDir));
    glUniform3fv(u.lightColor, 1, glm::value_ptr(c.lightColor));
    glUniform3fv(u.skyAmbient, 1, glm::value_ptr(c.skyAmbient));
    glUniform3fv(u.groundAmbient, 1, glm::value_ptr(c.groundAmbient));
    glUniform3fv(u.eye, 1, glm::value_ptr(c.eye));
    glUniform3fv(u.fogColor, 1, &horizon_.r);
    glUniform1f(u.fogScale, c.fogScale);
    glUniform1i(u.pointCount, c.points);
    glUniform3fv(u.pointPos, kMaxPointLights, glm::value_ptr(c.pointPos[0]));
    glUniform3fv(u.pointColor, kMaxPointLights, glm::value_ptr(c.pointColor[0]));
    glUniform1fv(u.pointRange, kMaxPointLights, c.pointRange.data());
  }
  return p;
}

namespace {
// The colour a mesh is drawn in: its material's, or for a mesh wearing part of another mesh's
// kit the colour the kit texture keeps for that part (see engine::MeshRenderer::kitPart).
engine::Color KitTint(const engine::MeshRenderer& r) {
  const engine::Color own = r.material.color;
  if (r.kitPart == engine::MeshRenderer::KitPart::None || !r.kitFrom) return own;
  const auto* from = r.kitFrom->GetComponent<engine::MeshRenderer>();
  if (!from || !from->material.texture || from->material.texture->width < 3) return own;
  const int pixel = r.kitPart == engine::MeshRenderer::KitPart::Shorts ? 0
                    : r.kitPart == engine::MeshRenderer::KitPart::Socks ? 1
                                                                        : 2;
  const engine::Color k = from->material.texture->GetPixel(pixel, 0);
  const engine::Color t = from->material.color;
  return {k.r * t.r, k.g * t.g, k.b * t.b, own.a};
}
}  // namespace

void SceneRenderer::DrawMeshes(std::span<const MeshDraw> draws, TextureCache& textures) {
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, sampler_);
  const LitProgram* bound = nullptr;
  for (const MeshDraw& d : draws) {
    if (!d.onScreen) continue;  // its shadow may still show; that is drawn apart
    const engine::Material& m = d.renderer->material;
    const glm::mat3 basis(d.model);
    const float det = glm::determinant(basis);
    if (std::abs(det) < 1e-12f) continue;  // scaled flat to nothing
    glFrontFace(det < 0 ? (kFrontFace == GL_CW ? GL_CCW : GL_CW) : kFrontFace);
    // Planes and quads are seen from both sides.
    const auto prim = d.renderer->primitive;
    if (prim == engine::MeshRenderer::Primitive::Plane || prim == engine::MeshRenderer::Primitive::Quad)
      glDisable(GL_CULL_FACE);
    else
      glEnable(GL_CULL_FACE);
    const glm::mat3 normal = glm::transpose(glm::inverse(basis));
    const GLuint tex = m.texture ? textures.Get(m.texture) : 0;
    const float emission = std::clamp(m.emission, 0.0f, 1.0f);
    const LitProgram& lit = UseLit(litPoints_ | (tex ? kTextured : 0) | (emission != 0 ? kEmissive : 0), bound);
    if (!lit.program.valid()) continue;
    const LitUniforms& u = lit.u;
    glUniformMatrix4fv(u.model, 1, GL_FALSE, glm::value_ptr(d.model));
    glUniformMatrix3fv(u.normal, 1, GL_FALSE, glm::value_ptr(normal));
    const engine::Color colour = KitTint(*d.renderer);
    glUniform4f(u.color, colour.r, colour.g, colour.b, colour.a);
    glUniform1f(u.emission, emission);
    glUniform1i(u.unlit, m.unlit ? 1 : 0);
    glUniform1i(u.textured, tex ? 1 : 0);
    if (tex) glBindTexture(GL_TEXTURE_2D, tex);
    glUniform2f(u.tiling, m.tiling.x, m.tiling.y);
    MeshFor(prim).Draw();
    ++lastDrawCalls_;
  }
  glFrontFace(kFrontFace);
  glBindSampler(0, 0);
}

void SceneRenderer::Billboard(Vec3 centre, Vec3 right, Vec3 up, float size, Color color, float shape) {
  const Vec3 a = right * (size * 0.5f), b = up * (size * 0.5f);
  const Vec3 corners[4] = {centre - a - b, centre - a + b, centre + a + b, centre + a - b};
  const float us[4] = {0, 0, 1, 1}, vs[4] = {0, 1, 1, 0};
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int i : order) {
    EffectVertex v{corners[i].x, corners[i].y, corners[i].z, us[i], vs[i],
                   {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)}, shape};
    effects_.push_back(v);
  }
}

void SceneRenderer::BuildShadows(const std::vector<MeshDraw>& draws) {
  using P = engine::MeshRenderer::Primitive;
  for (const MeshDraw& d : draws) {
    const engine::MeshRenderer& r = *d.renderer;
    if (!r.castShadows || r.primitive == P::Plane || r.primitive == P::Quad) continue;
    const Vec3 half = (r.primitive == P::Capsule || r.primitive == P::Cylinder) ? Vec3(0.5f, 1, 0.5f) : Vec3(0.5f);
    // World-space box around the mesh: |basis| times the local half extents.
    const glm::mat3 basis(d.model);
    Vec3 ext(0);
    for (int i = 0; i < 3; ++i) ext += glm::abs(basis[i]) * half[i];
    const Vec3 centre(d.model[3]);
    const float bottom = centre.y - ext.y - kGroundY;
    if (centre.y < kGroundY || bottom > 8) continue;
    const float lift = std::max(0.0f, bottom);
    const float strength = 0.42f * std::clamp(1 - lift / 6, 0.0f, 1.0f) * std::min(1.0f, r.material.color.a * 2);
    if (strength <= 0.01f) continue;
    const float spread = 1.15f + lift * 0.12f;
    Billboard({centre.x, kGroundY + 0.01f, centre.z}, {ext.x * spread * 2, 0, 0}, {0, 0, ext.z * spread * 2}, 1,
              {0.02f, 0.03f, 0.05f, strength}, 1);
  }
}

void SceneRenderer::Ribbon(const std::vector<Vec3>& pts, const std::vector<float>& widths,
                           const std::vector<Color>& colors, Vec3 eye, bool orthographic, Vec3 camForward) {
  const size_t n = pts.size();
  if (n < 2) return;
  std::array<Vec3, 2> prev{};
  std::array<uint8_t, 4> prevColor{};
  float prevT = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vec3 a = pts[i > 0 ? i - 1 : 0], b = pts[i + 1 < n ? i + 1 : n - 1];
    Vec3 tangent = b - a;
    if (glm::length(tangent) < 1e-6f) tangent = Vec3(1, 0, 0);
    const Vec3 view = orthographic ? -camForward : eye - pts[i];
    Vec3 side = glm::cross(tangent, view);
    if (glm::length(side) < 1e-6f) side = glm::cross(tangent, Vec3(0, 1, 0));
    if (glm::length(side) < 1e-6f) side = Vec3(1, 0, 0);
    side = glm::normalize(side) * (widths[i] * 0.5f);
    const std::array<Vec3, 2> cur{pts[i] - side, pts[i] + side};
    const Color& c = colors[i];
    const std::array<uint8_t, 4> col{ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
    const float t = float(i) / float(n - 1);
    if (i > 0) {
      const EffectVertex q[4] = {
          {prev[0].x, prev[0].y, prev[0].z, prevT, 0, {prevColor[0], prevColor[1], prevColor[2], prevColor[3]}, 2},
          {prev[1].x, prev[1].y, prev[1].z, prevT, 1, {prevColor[0], prevColor[1], prevColor[2], prevColor[3]}, 2},
          {cur[1].x, cur[1].y, cur[1].z, t, 1, {col[0], col[1], col[2], col[3]}, 2},
          {cur[0].x, cur[0].y, cur[0].z, t, 0, {col[0], col[1], col[2], col[3]}, 2}};
      for (int k : {0, 1, 2, 0, 2, 3}) effects_.push_back(q[k]);
    }
    prev = cur;
    prevColor = col;
    prevT = t;
  }
}

void SceneRenderer::BuildEffects(const engine::Camera& camera, Vec3 eye, Vec3 camForward) {
  const bool ortho = camera.orthographic;
  std::vector<Vec3> pts;
  std::vector<float> widths;
  std::vector<Color> colors;
  for (const engine::LineRenderer* l : engine::SceneObject::FindComponents<engine::LineRenderer>()) {
    pts = l->WorldPositions();
    if (l->loop && pts.size() > 2) pts.push_back(pts.front());
    widths.resize(pts.size());
    colors.resize(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
      const float t = pts.size() > 1 ? float(i) / float(pts.size() - 1) : 0.0f;
      widths[i] = l->WidthAt(t);
      colors[i] = l->ColorAt(t);
    }
    Ribbon(pts, widths, colors, eye, ortho, camForward);
  }
  for (const engine::TrailRenderer* tr : engine::SceneObject::FindComponents<engine::TrailRenderer>()) {
    const auto& points = tr->points();
    pts.clear();
    widths.clear();
    colors.clear();
    for (const engine::TrailPoint& p : points) {
      const float age = tr->time > 0 ? std::clamp(tr->AgeOf(p) / tr->time, 0.0f, 1.0f) : 1.0f;
      pts.push_back(p.position);
      widths.push_back(engine::LerpUnclamped(tr->startWidth, tr->endWidth, age));
      colors.push_back(engine::Lerp(tr->startColor, tr->endColor, age));
    }
    Ribbon(pts, widths, colors, eye, ortho, camForward);
  }
  const Vec3 right = camera.transform().right(), up = camera.transform().up();
  for (const engine::ParticleEffect* fx : engine::SceneObject::FindComponents<engine::ParticleEffect>())
    for (const engine::Particle& p : fx->particles()) Billboard(p.position, right, up, p.size, p.color, 1);
}

void SceneRenderer::FlushEffects(const Mat4& viewProj) {
  if (effects_.empty()) return;
  glBindVertexArray(effectVao_);
  glBindBuffer(GL_ARRAY_BUFFER, effectVbo_);
  const size_t bytes = effects_.size() * sizeof(EffectVertex);
  if (bytes > effectCapacity_) effectCapacity_ = std::max(bytes, effectCapacity_ * 2);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(effectCapacity_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), effects_.data());
  effect_.Use();
  glUniformMatrix4fv(uEffectViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(effects_.size()));
  ++lastDrawCalls_;
  glBindVertexArray(0);
}

}  // namespace render
