/*
 * Plays the game from its splash scene on autoplay, frame by frame, until the runtime asks to
 * quit. It is skipped unless PROBE_LEVELS is set; PROBE_SEED and PROBE_ERR override the seed,
 * otherwise 1, and the aim error.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <cstdlib>
#include "core/game_manager.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_loader.hpp"
#include "game/autoplay.hpp"
#include "game/startup_content.hpp"
TEST(ZzProbe, Run) {
  const char* n = getenv("PROBE_LEVELS");
  if (!n) GTEST_SKIP();
  ResetKitCoreForTests();
  engine::RuntimeDesc desc;
  desc.assetsDir = std::string(PASSCHAIN_SOURCE_DIR) + "/assets";
  desc.dataDir = "/tmp/probe-data";
  desc.seed = getenv("PROBE_SEED") ? atoi(getenv("PROBE_SEED")) : 1;
  engine::Runtime rt(std::move(desc));
  game::RegisterStartupContent();
  GameManager::CreatePallora = nullptr; GameManager::PalloraExists = nullptr;
  engine::SceneLoader::Load("SplashScreen");
  game::AutoplayOptions o; o.levels = atoi(n); o.printSummary = true;
  if (getenv("PROBE_ERR")) o.aimError = atof(getenv("PROBE_ERR"));
  game::StartAutoplay(o);
  // The cap of 60 * 6000 frames ends a stuck run after 6000 s of game time.
  for (int f = 0; f < 60 * 6000 && !rt.quitRequested(); ++f) rt.Step(1.0 / 60);
  ResetKitCoreForTests();
}
