// A fresh runtime with the game's start-up content registered, the kit core reset around each
// test, and no mediation facade (its hooks are cleared so no other subsystem wakes up). The
// game manager's hooks are put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "core/core_fixture.hpp"
#include "core/endpoints.hpp"
#include "core/game_manager.hpp"
#include "core/tsy_settings.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_loader.hpp"
#include "engine/time.hpp"
#include "game/scenes/startup_content.hpp"

class ScreensTest : public CoreTest {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  void SetUp() override {
    CoreTest::SetUp();
    savedCreateFadeSystem = GameManager::CreateFadeSystem;
    savedCreatePallora = GameManager::CreatePallora;
    savedPalloraExists = GameManager::PalloraExists;
    GameManager::CreatePallora = nullptr;
    GameManager::PalloraExists = nullptr;
    game::RegisterStartupContent();
    // Nothing listens on port 1: the start-up requests fail at once instead of reaching
    // whatever runs on the default ports.
    Endpoints::SetStudioServer("http://127.0.0.1:1");
    Endpoints::SetRegionServer("http://127.0.0.1:1");
  }
  void TearDown() override {
    GameManager::CreateFadeSystem = savedCreateFadeSystem;
    GameManager::CreatePallora = savedCreatePallora;
    GameManager::PalloraExists = savedPalloraExists;
    CoreTest::TearDown();
  }

  // Loads a scene and runs the frame that builds it.
  void LoadScene(const char* name) {
    engine::SceneLoader::Load(name);
    rt.Step(kFrame);
  }
  // Steps 60 Hz frames until done() holds or `limit` seconds of real time have passed; true if it held.
  bool StepUntil(const std::function<bool()>& done, double limit = 10.0) {
    for (double t = 0; t < limit; t += kFrame) {
      if (done()) return true;
      rt.Step(kFrame);
    }
    return done();
  }
  void StepFor(double seconds) {
    for (double t = 0; t + 1e-9 < seconds; t += kFrame) rt.Step(kFrame);
  }

  std::function<void()> savedCreateFadeSystem;
  std::function<void()> savedCreatePallora;
  std::function<bool()> savedPalloraExists;
};
