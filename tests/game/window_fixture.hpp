// The game's own scenes at a chosen window size: the orientation follows the window's shape (as
// in a desktop window), fades are off, and a named window size prints by its name.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "core/tsy_settings.hpp"
#include "engine/app.hpp"
#include "engine/headless_backend.hpp"
#include "engine/scene_object.hpp"
#include "level/tsy_gameplay.hpp"
#include "screens/interface_controller.hpp"
#include "screens/screens_fixture.hpp"

struct WindowSize {
  const char* name;
  engine::Vec2 pixels;
};
inline void PrintTo(const WindowSize& w, std::ostream* os) { *os << w.name; }

class WindowTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    engine::Screen::FollowScreenShape();
    TSYSettings::Instance().FadeTransition = false;
  }
  void TearDown() override {
    engine::Screen::FollowScreenShape();
    ScreensTest::TearDown();
  }
  // The window takes this size from the next frame on.
  void ResizeWindow(engine::Vec2 size) { static_cast<engine::HeadlessBackend&>(rt.backend()).SetScreenSize(size); }
  // The GamePlay scene in a window of this size, with no ad over the level's start (the game would
  // stand still under it).
  void LoadLevelScene(engine::Vec2 size) {
    ResizeWindow(size);
    TSYSettings::Instance().EnableAdvertisements = false;
    LoadScene("GamePlay");
    rt.Step(kFrame);
  }
  // The same, with the level started; its controller.
  TSY_GamePlay* StartLevel(engine::Vec2 size) {
    LoadLevelScene(size);
    TSY_InterfaceController::Instance->StartGamePlay();
    rt.Step(kFrame);
    return engine::SceneObject::FindComponent<TSY_GamePlay>();
  }
};
