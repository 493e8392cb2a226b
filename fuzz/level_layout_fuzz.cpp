// Fuzzes the level layout reader: bytes that parse as JSON are read as a layout file. A layout the
// reader accepts is built, switched on and played for a second of game time, because a layout
// that passes the checks must give a level that runs.
#include <cstdint>
#include <string>

#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "fuzz_support.hpp"
#include "game/level/level_builder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchRuntime env;
  const auto parsed = fuzz::ParseJson(fuzz::Bytes(data, size));
  if (!parsed) return 0;
  game::LayoutError error;
  const auto layout = game::ParseLevelLayout(*parsed, "levels/fuzz.json", &error);
  if (!layout) {
    if (error.reason.empty()) fuzz::Broken("a layout was refused without a reason");
    return 0;
  }

  engine::SceneObject* root = game::BuildLevel(*layout, nullptr);
  root->SetActive(true);
  for (int frame = 0; frame < 60; ++frame) env.runtime.Step(1.0 / 60);
  engine::DestroyImmediate(root);
  env.runtime.Step(1.0 / 60);
  return 0;
}
