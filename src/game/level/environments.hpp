// The pitch environments a level can be played in (assets/levels/environments.json): their
// colours, and the builder that turns each into an inactive object tree (pitch, markings,
// stands, light) for the gameplay controller's `Envoirnments` and `EnvoirnmentColors`.
#pragma once

#include <string>
#include <vector>

#include "engine/math.hpp"
#include "game/level/level_builder.hpp"

namespace engine {
class SceneObject;
}

namespace game {

// One environment as authored.
struct EnvironmentLayout {
  std::string name;
  engine::Color cameraColor;   // the sky: the camera clears to it
  engine::Color grass;
  engine::Color grassStripe;
  engine::Color lines;
  engine::Color stands;
  engine::Color crowd;
  engine::Color lightColor{1, 1, 1, 1};
  float lightIntensity = 1;
};

// The environments of a file, and the entries (or the file) that were refused.
struct EnvironmentCatalog {
  std::vector<EnvironmentLayout> environments;
  std::vector<LayoutError> errors;
};
// Reads the environments file. A refused entry is logged as an engine error and left out; when
// none is left, one plain daylight environment stands in so a level can still be played.
EnvironmentCatalog LoadEnvironments(const std::string& path, const std::string& file = "levels/environments.json");

// Builds the environment below parent as an inactive root named after it; returns the root.
engine::SceneObject* BuildEnvironment(const EnvironmentLayout& environment, engine::SceneObject* parent);

}  // namespace game
