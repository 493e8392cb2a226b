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

// A crowd of little figures in rows, in the home colour and a mix of others: u runs along the
// stand. Drawn from a hash of its own (never the game's random numbers).
std::shared_ptr<engine::Texture> CrowdTexture(engine::Color home, uint32_t salt) {
  static std::vector<std::pair<std::pair<engine::Color, uint32_t>, std::shared_ptr<engine::Texture>>> made;
  salt %= 4;  // four variants are enough to break the repeat
  for (const auto& [key, tex] : made)
    if (key.first == home && key.second == salt) return tex;
  constexpr int W = 96, H = 24, kFigure = 4;
  static constexpr uint32_t kShirts[] = {0xF5F6FA, 0x2D3436, 0xD63031, 0x0984E3, 0xFDCB6E, 0x00B894};
  static constexpr uint32_t kSkins[] = {0xFFDBAC, 0xE0AC69, 0xC68642, 0x8D5524};
  std::vector<uint8_t> px(size_t(W * H * 4));
  const engine::Color seat = engine::Color::FromHex(0x2F3640);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int row = y / (H / 2), fx = x / kFigure, fy = y % (H / 2);
      const int column = x % kFigure;
      const float pick = Noise(fx + row * 131, 5, salt) * 0.5f + 0.5f;
      const engine::Color shirt = pick < 0.45f ? home : engine::Color::FromHex(kShirts[size_t(pick * 60) % 6]);
      const engine::Color skin = engine::Color::FromHex(kSkins[size_t((Noise(fx, row, salt + 9) * 0.5f + 0.5f) * 3.99f)]);
      engine::Color c = seat;
      const bool empty = Noise(fx, row + 40, salt) > 0.8f;
      if (!empty && column > 0) {
        if (fy >= 1 && fy <= 3 && column >= 1 && column <= 2) c = skin;           // the head
        else if (fy >= 4 && fy <= 10) c = shirt;                                  // the body
        if (fy >= 4 && fy <= 6 && column == 3 && pick > 0.7f) c = shirt;           // an arm up
      }
      const float shade = 1 + Noise(x, y, salt + 3) * 0.04f;
      uint8_t* p = &px[size_t((y * W + x) * 4)];
      p[0] = Byte(c.r * shade), p[1] = Byte(c.g * shade), p[2] = Byte(c.b * shade), p[3] = 255;
    }
  auto tex = engine::Texture::FromPixels(W, H, std::move(px), "Crowd");
  if (made.size() < 32) made.push_back({{home, salt}, tex});
  return tex;
}

// Advertising boards: panels of the studio's colours with a bold white mark on each.
std::shared_ptr<engine::Texture> BoardTexture() {
  static const std::shared_ptr<engine::Texture> tex = [] {
    constexpr int W = 96, H = 12;
    static constexpr uint32_t kPanels[] = {0x0984E3, 0xE17055, 0x00B894};
    std::vector<uint8_t> px(size_t(W * H * 4));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int panel = x / 32, px0 = x % 32;
        engine::Color c = engine::Color::FromHex(kPanels[panel]);
        // A mark: a ball-like disc and a bar of "letters".
        const float dx = float(px0) - 7, dy = float(y) - 5.5f;
        const bool disc = dx * dx + dy * dy < 12;
        const bool letters = y >= 4 && y <= 7 && px0 >= 13 && px0 <= 28 && (px0 % 4) != 0;
        if (disc || letters) c = engine::Color::FromHex(0xF5F6FA);
        if (px0 == 31) c = engine::Color::FromHex(0x2D3436);
        uint8_t* p = &px[size_t((y * W + x) * 4)];
        p[0] = Byte(c.r), p[1] = Byte(c.g), p[2] = Byte(c.b), p[3] = 255;
      }
    return engine::Texture::FromPixels(W, H, std::move(px), "Boards");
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

  // Stands along both touchlines, stepped, with a crowd on each step (a painted crowd in a few
  // blocks that bounce on their own), advertising boards along the touchlines and a floodlight
  // at each corner.
  engine::SceneObject* stands = engine::SceneObject::Create("Stands", root);
  constexpr int kCrowdBlocks = 3;
  for (int side = -1; side <= 1; side += 2) {
    for (int step = 0; step < 3; ++step) {
      const float x = float(side) * (kHalfWidth + 5 + 2.5f * float(step));
      const float h = 1.5f + 1.5f * float(step);
      const std::string tag = (side < 0 ? "Left" : "Right") + std::to_string(step);
      Slab(stands, "Stand" + tag, {x, h / 2, midZ}, {2.5f, h, length}, e.stands);
      const float block = (length - 4) / kCrowdBlocks;
      for (int b = 0; b < kCrowdBlocks; ++b) {
        const float z = midZ - (length - 4) / 2 + block * (float(b) + 0.5f);
        engine::SceneObject* crowd = Slab(stands, "Crowd" + tag + "_" + std::to_string(b), {x, h + 0.45f, z},
                                          {1.6f, 0.9f, block - 0.2f}, engine::Color{1, 1, 1, 1});
        auto* mesh = crowd->GetComponent<engine::MeshRenderer>();
        mesh->material.texture = CrowdTexture(e.crowd, uint32_t(step * 7 + b * 3 + (side + 1)));
        mesh->material.tiling = {std::round(block / 6), 1};
        mesh->bounce = 0.08f;
      }
    }
    // Boards just outside the touchline, facing the pitch.
    engine::SceneObject* boards =
        Slab(stands, std::string(side < 0 ? "Left" : "Right") + "Boards",
             {float(side) * (kHalfWidth + 2.2f), 0.45f, midZ}, {0.12f, 0.9f, length}, engine::Color{1, 1, 1, 1});
    auto* mesh = boards->GetComponent<engine::MeshRenderer>();
    mesh->material.texture = BoardTexture();
    mesh->material.tiling = {std::round(length / 12), 1};
  }
  for (int corner = 0; corner < 4; ++corner) {
    const float x = (corner % 2 ? 1.0f : -1.0f) * (kHalfWidth + 14), z = corner < 2 ? kNear - 6 : kFar + 10;
    const std::string tag = std::to_string(corner);
    Slab(stands, "FloodlightMast" + tag, {x, 11, z}, {0.5f, 22, 0.5f}, engine::Color::FromHex(0xB2BEC3));
    engine::SceneObject* lamps = Slab(stands, "FloodlightLamps" + tag, {x * 0.97f, 22.5f, z},
                                      {3.2f, 1.8f, 0.5f}, engine::Color::FromHex(0xFFFBE6));
    auto* lm = lamps->GetComponent<engine::MeshRenderer>();
    lm->material.emission = 1;
    lamps->transform().SetLocalEulerAngles({-20, corner % 2 ? -60.0f : 60.0f, 0});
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
