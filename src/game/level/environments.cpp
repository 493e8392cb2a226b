// Pitch environments: reading the file and building the pitch, markings, stands and light.
#include "game/level/environments.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/log.hpp"
#include "engine/texture.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"

namespace game {
namespace {

// The pitch covers every authored chain: x within ±kHalfWidth, z from kNear down to kFar.
constexpr float kHalfWidth = 16;
constexpr float kNear = 14;
constexpr float kFar = -90;
constexpr float kStripe = 8;  // length of one mown stripe along z

EnvironmentLayout DaylightFallback() {
  EnvironmentLayout e;
  e.name = "Plain Daylight";
  e.cameraColor = engine::Color::FromHex(0x87CEEB);
  e.grass = engine::Color::FromHex(0x3E9B4F);
  e.grassStripe = engine::Color::FromHex(0x4BAE5C);
  e.lines = engine::Color::FromHex(0xF5F5F5);
  e.stands = engine::Color::FromHex(0x6C7A89);
  e.crowd = engine::Color::FromHex(0xE67E22);
  return e;
}

EnvironmentLayout ParseEnvironment(const DataReader& r) {
  r.OnlyKeys({"name", "cameraColor", "grass", "grassStripe", "lines", "stands", "crowd", "light"});
  EnvironmentLayout e;
  e.name = r["name"].Name();
  e.cameraColor = r["cameraColor"].Color();
  e.grass = r["grass"].Color();
  e.grassStripe = r["grassStripe"].Color();
  e.lines = r["lines"].Color();
  e.stands = r["stands"].Color();
  e.crowd = r["crowd"].Color();
  if (r.Has("light")) {
    const DataReader light = r["light"];
    light.OnlyKeys({"color", "intensity"});
    e.lightColor = light["color"].Color();
    e.lightIntensity = light["intensity"].Number();
    if (e.lightIntensity < 0) light["intensity"].Fail("must not be negative");
  }
  return e;
}

// A flat box: markings and stripes lie a hair above the grass so they never fight it.
engine::SceneObject* Slab(engine::SceneObject* parent, const std::string& name, engine::Vec3 center,
                          engine::Vec3 size, engine::Color color) {
  engine::SceneObject* o = engine::SceneObject::Create(name, parent);
  o->transform().SetLocalPosition(center);
  o->transform().SetLocalScale(size);
  auto* mesh = o->AddComponent<engine::MeshRenderer>();
  mesh->primitive = engine::MeshRenderer::Primitive::Box;
  mesh->material.name = name;
  mesh->material.color = color;
  mesh->castShadows = false;
  return o;
}

uint8_t Byte(float c) { return uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255)); }

// Fine, even noise from a pixel's place: -1..1.
float Noise(int x, int y, uint32_t salt) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + salt * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFF) / 32767.5f - 1;
}

// Two mown stripes of grass (u runs along the pitch), with fine noise and short blade streaks.
std::shared_ptr<engine::Texture> GrassTexture(engine::Color grass, engine::Color stripe) {
  // Made once per pair of colours (an environment is built again for every level).
  static std::vector<std::pair<std::pair<engine::Color, engine::Color>, std::shared_ptr<engine::Texture>>> made;
  for (const auto& [colours, tex] : made)
    if (colours.first == grass && colours.second == stripe) return tex;
  constexpr int W = 128, H = 64;
  std::vector<uint8_t> px(size_t(W * H * 4));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const engine::Color base = x < W / 2 ? grass : stripe;
      // Blades: streaks a few pixels long across the mowing direction.
      const float blade = Noise(x, y / 3, 7) * 0.05f;
      const float fine = Noise(x, y, 1) * 0.035f;
      const float k = 1 + blade + fine;
      uint8_t* p = &px[size_t((y * W + x) * 4)];
      p[0] = Byte(base.r * k), p[1] = Byte(base.g * k), p[2] = Byte(base.b * k), p[3] = 255;
    }
  auto tex = engine::Texture::FromPixels(W, H, std::move(px), "Grass");
  if (made.size() < 16) made.push_back({{grass, stripe}, tex});
  return tex;
}

// A painted ring (the centre circle) with the centre spot, white in its alpha.
std::shared_ptr<engine::Texture> CircleTexture() {
  static const std::shared_ptr<engine::Texture> tex = [] {
    constexpr int N = 256;
    constexpr float kLineWidth = 0.15f / 18.3f;  // of the circle's diameter
    std::vector<uint8_t> px(size_t(N * N * 4));
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) {
        const float dx = (float(x) + 0.5f) / N - 0.5f, dy = (float(y) + 0.5f) / N - 0.5f;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float ring = 1 - std::clamp((std::abs(r - (0.5f - kLineWidth)) - kLineWidth / 2) * N, 0.0f, 1.0f);
        const float spot = 1 - std::clamp((r - 0.012f) * N, 0.0f, 1.0f);
        uint8_t* p = &px[size_t((y * N + x) * 4)];
        p[0] = p[1] = p[2] = 255;
        p[3] = Byte(std::max(ring, spot));
      }
    return engine::Texture::FromPixels(N, N, std::move(px), "CentreCircle");
  }();
  return tex;
}

}  // namespace

EnvironmentCatalog LoadEnvironments(const std::string& path, const std::string& file) {
  EnvironmentCatalog out;
  out.environments = ReadDataEntries<EnvironmentLayout>(path, file, "environments", "Environment", ParseEnvironment, out.errors);
  if (out.environments.empty()) {
    engine::Log::Error("No environment could be read from " + file + "; playing on a plain daylight pitch");
    out.environments.push_back(DaylightFallback());
  }
  return out;
}

engine::SceneObject* BuildEnvironment(const EnvironmentLayout& e, engine::SceneObject* parent) {
  engine::SceneObject* root = engine::SceneObject::Create(e.name, parent);
  root->SetActive(false);

  const float length = kNear - kFar, midZ = (kNear + kFar) / 2;
  // The pitch sits just below y = 0 so its top face is the ground plane. Its texture holds two
  // mown stripes (kStripe each) with fine noise; u runs along the pitch.
  engine::SceneObject* grass = Slab(root, "Grass", {0, -0.05f, midZ}, {2 * kHalfWidth + 8, 0.1f, length + 8}, e.grass);
  if (auto* mesh = grass->GetComponent<engine::MeshRenderer>()) {
    mesh->material.color = engine::Color{1, 1, 1, 1};
    mesh->material.texture = GrassTexture(e.grass, e.grassStripe);
    mesh->material.tiling = {(length + 8) / (2 * kStripe), (2 * kHalfWidth + 8) / 8};
  }

  engine::SceneObject* lines = engine::SceneObject::Create("Markings", root);
  constexpr float kLine = 0.15f;
  Slab(lines, "LeftTouchline", {-kHalfWidth, 0.003f, midZ}, {kLine, 0.002f, length}, e.lines);
  Slab(lines, "RightTouchline", {kHalfWidth, 0.003f, midZ}, {kLine, 0.002f, length}, e.lines);
  Slab(lines, "NearLine", {0, 0.003f, kNear}, {2 * kHalfWidth, 0.002f, kLine}, e.lines);
  Slab(lines, "FarLine", {0, 0.003f, kFar}, {2 * kHalfWidth, 0.002f, kLine}, e.lines);
  Slab(lines, "HalfwayLine", {0, 0.003f, midZ}, {2 * kHalfWidth, 0.002f, kLine}, e.lines);
  {
    engine::SceneObject* circle = engine::SceneObject::Create("CentreCircle", lines);
    circle->transform().SetLocalPosition({0, 0.004f, midZ});
    circle->transform().SetLocalScale(engine::Vec3(18.3f / 10));
    auto* mesh = circle->AddComponent<engine::MeshRenderer>();
    mesh->primitive = engine::MeshRenderer::Primitive::Plane;
    mesh->material.name = "CentreCircle";
    mesh->material.color = engine::Color{e.lines.r, e.lines.g, e.lines.b, 0.95f};
    mesh->material.texture = CircleTexture();
    mesh->castShadows = false;
  }

  // Stands along both touchlines, stepped, with a band of crowd on each step.
  engine::SceneObject* stands = engine::SceneObject::Create("Stands", root);
  for (int side = -1; side <= 1; side += 2) {
    for (int step = 0; step < 3; ++step) {
      const float x = float(side) * (kHalfWidth + 5 + 2.5f * float(step));
      const float h = 1.5f + 1.5f * float(step);
      const std::string tag = (side < 0 ? "Left" : "Right") + std::to_string(step);
      Slab(stands, "Stand" + tag, {x, h / 2, midZ}, {2.5f, h, length}, e.stands);
      Slab(stands, "Crowd" + tag, {x, h + 0.3f, midZ}, {1.6f, 0.6f, length - 4}, e.crowd);
    }
  }

  engine::SceneObject* sun = engine::SceneObject::Create("Sun", root);
  sun->transform().SetLocalEulerAngles({50, -30, 0});
  auto* light = sun->AddComponent<engine::Light>();
  light->type = engine::Light::Type::Directional;
  light->color = e.lightColor;
  light->intensity = e.lightIntensity;
  return root;
}

}  // namespace game
