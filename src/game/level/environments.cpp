// Pitch environments: reading the file and building the pitch, markings, stands and light.
#include "game/level/environments.hpp"

#include "engine/log.hpp"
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
  // The pitch sits just below y = 0 so its top face is the ground plane.
  Slab(root, "Grass", {0, -0.05f, midZ}, {2 * kHalfWidth + 8, 0.1f, length + 8}, e.grass);
  engine::SceneObject* stripes = engine::SceneObject::Create("Stripes", root);
  int n = 0;
  for (float z = kNear; z > kFar; z -= 2 * kStripe, ++n)
    Slab(stripes, "Stripe" + std::to_string(n), {0, 0.001f, z - kStripe / 2}, {2 * kHalfWidth, 0.002f, kStripe},
         e.grassStripe);

  engine::SceneObject* lines = engine::SceneObject::Create("Markings", root);
  constexpr float kLine = 0.15f;
  Slab(lines, "LeftTouchline", {-kHalfWidth, 0.003f, midZ}, {kLine, 0.002f, length}, e.lines);
  Slab(lines, "RightTouchline", {kHalfWidth, 0.003f, midZ}, {kLine, 0.002f, length}, e.lines);
  Slab(lines, "NearLine", {0, 0.003f, kNear}, {2 * kHalfWidth, 0.002f, kLine}, e.lines);
  Slab(lines, "FarLine", {0, 0.003f, kFar}, {2 * kHalfWidth, 0.002f, kLine}, e.lines);
  Slab(lines, "HalfwayLine", {0, 0.003f, midZ}, {2 * kHalfWidth, 0.002f, kLine}, e.lines);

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
