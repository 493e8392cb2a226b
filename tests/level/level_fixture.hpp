// A gameplay root built as the game authors it (the overlay wired into TSY_GamePlay), with a
// fake list of empty level layouts and environments, a started mediation facade over an ad
// network whose rewarded video the test controls, kit logs on and a review prompt that counts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/core_fixture.hpp"
#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "game/screens/gameplay_overlay.hpp"
#include "level/tsy_gameplay.hpp"
#include "monetization/pallora.hpp"
#include "platform/ad_sdk.hpp"
#include "platform/stub_ad_network.hpp"
#include "platform/review_prompt.hpp"
#include "service_slots.hpp"

// Counts review requests and remembers the last store page.
class CountingReviewPrompt final : public platform::ReviewPrompt {
 public:
  int* count;
  explicit CountingReviewPrompt(int* c) : count(c) {}
  void RequestReview(const std::string&) override { ++*count; }
};

class LevelTest : public CoreTest {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;
  using PlacementNames = VelmarInteractive::Shared::PlacementNames;
  using PlacementTypes = VelmarInteractive::Shared::PlacementTypes;
  using AdPlacements = VelmarInteractive::Tessary::AdPlacements;

  void SetUp() override {
    CoreTest::SetUp();
    Pallora::ResetForTests();
    auto net = std::make_unique<StubAdNetwork>();
    network = net.get();
    platform::AdNetwork::Install(std::move(net));
    platform::ReviewPrompt::Install(std::make_unique<CountingReviewPrompt>(&reviews));
    VelmarInteractive::Shared::SharedUtils::EnableLogs = true;
    TSYSettings& s = TSYSettings::Instance();
    s.EnableAdvertisements = true;
    s.EnableCrossPromo = false;
    s.FadeTransition = false;
    s.AdPlacement = {{true, PlacementNames::PauseScreen, PlacementTypes::Network},
                     {true, PlacementNames::LevelComplete, PlacementTypes::Network},
                     {true, PlacementNames::LevelFailed, PlacementTypes::Network}};
    engine::SceneObject::Create("Pallora")->AddComponent<Pallora>()->IsInitialized = true;
    GameManager::Instance().InitializeGame();  // the save record, as the splash leaves it
  }
  void TearDown() override {
    Pallora::ResetForTests();
    ResetServices<platform::AdNetwork>();
    ResetServices<platform::ReviewPrompt>();
    CoreTest::TearDown();
  }

  // The gameplay root, inactive, with `layouts` empty level layouts and two environments.
  TSY_GamePlay* MakeController(int layouts = 12) {
    root = engine::SceneObject::Create("GamePlay");
    root->SetActive(false);
    overlay = game::BuildGameplayOverlay(root);
    TSY_GamePlay* gc = overlay.controller;
    engine::SceneObject* holder = engine::SceneObject::Create("Levels", root);
    for (int i = 0; i < layouts; ++i)
      gc->levels.emplace_back(engine::SceneObject::Create("Level" + std::to_string(i), holder));
    for (int i = 0; i < 2; ++i)
      gc->Envoirnments.emplace_back(engine::SceneObject::Create("Env" + std::to_string(i), holder));
    gc->EnvoirnmentColors = {engine::Color{1, 0, 0, 1}, engine::Color{0, 0, 1, 1}};
    gc->Players.push_back({engine::SceneObject::Create("Player0", holder)});
    return gc;
  }

  // Sets up a level (the gameplay root becomes active) and runs the frame.
  void Start() {
    root->SetActive(true);
    rt.Step(kFrame);
  }
  // A replay: the root is hidden and shown again.
  void Replay() {
    root->SetActive(false);
    root->SetActive(true);
    rt.Step(kFrame);
  }
  void StepFor(double seconds) {
    for (double t = 0; t + 1e-9 < seconds; t += kFrame) rt.Step(kFrame);
  }
  // Indices of the active entries of a list.
  static std::vector<int> ActiveIndices(const std::vector<engine::Ref<engine::SceneObject>>& list) {
    std::vector<int> out;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] && list[i]->activeSelf()) out.push_back(static_cast<int>(i));
    return out;
  }
  static SaveData& Save() { return *SaveData::Instance; }
  // The save file as a fresh load reads it.
  static SaveData Reloaded() {
    auto kept = std::move(SaveData::Instance);
    SaveData::Instance = std::make_unique<SaveData>();
    TSY_SaveSystem::LoadProgress();
    SaveData copy = *SaveData::Instance;
    SaveData::Instance = std::move(kept);
    return copy;
  }

  engine::SceneObject* root = nullptr;
  game::GameplayOverlay overlay;
  StubAdNetwork* network = nullptr;
  int reviews = 0;
};
