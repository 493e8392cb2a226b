// The game's own scenes at a chosen window size: the orientation follows the window's shape (as
// in a desktop window), fades are off, and a named window size prints by its name.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "core/tsy_settings.hpp"
#include "engine/app.hpp"
#include "engine/headless_backend.hpp"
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
};
