// A fresh runtime on the project's assets with an empty temporary data folder, and the kit
// core's process-wide state reset before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "core/game_manager.hpp"
#include "core/shared_utils.hpp"
#include "engine/runtime.hpp"

// Whole-file helpers for the tests' hand edits.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
inline void Spit(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class CoreTest : public ::testing::Test {
 protected:
  CoreTest() : rt(MakeDesc()) {}
  // The persistent-object factories the game installs are set aside: these tests make none.
  void SetUp() override {
    ResetKitCoreForTests();
    savedFade = std::exchange(GameManager::CreateFadeSystem, nullptr);
    savedPallora = std::exchange(GameManager::CreatePallora, nullptr);
    savedPalloraExists = std::exchange(GameManager::PalloraExists, nullptr);
  }
  void TearDown() override {
    ResetKitCoreForTests();
    GameManager::CreateFadeSystem = savedFade;
    GameManager::CreatePallora = savedPallora;
    GameManager::PalloraExists = savedPalloraExists;
  }

  static engine::RuntimeDesc MakeDesc() {
    engine::RuntimeDesc d;
    d.assetsDir = PASSCHAIN_SOURCE_DIR "/assets";
    return d;
  }

  engine::Runtime rt;

 private:
  std::function<void()> savedFade, savedPallora;
  std::function<bool()> savedPalloraExists;
};
