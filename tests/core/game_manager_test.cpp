// The game manager's start-up contract, its persistent objects and the splash screen's timing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/save_system.hpp"
#include "core/splash_screen.hpp"
#include "core_fixture.hpp"
#include "engine/log.hpp"
#include "engine/scene_loader.hpp"
#include "engine/time.hpp"
#include "engine/audio.hpp"
#include "screens/sfx_controller.hpp"

namespace {

// Points at the running fixture's `calls`, set in SetUp and cleared in TearDown. Initializes
// writes through it without a null check, so its methods may run only between those two.
std::vector<std::string>* g_calls = nullptr;

// A component following the start-up contract the way the kit's screens do.
class Initializes : public engine::Component {
 public:
  explicit Initializes(std::string tag) : tag_(std::move(tag)) {}
  void Begin() {
    // Subscribing has to come before InitializeGame, because the event is raised inside that call:
    // the expected log has "menu.initialized" between "menu.call" and "menu.returned". A later
    // subscriber would miss its own start-up.
    GameManager::Instance().OnGameInitialized += engine::Bind(this, &Initializes::OnInitialized);
    g_calls->push_back(tag_ + ".call");
    GameManager::Instance().InitializeGame();
    g_calls->push_back(tag_ + ".returned");
  }
  void OnInitialized() {
    // The handler takes itself off while the event is still being raised. The second Bind names
    // the same object and method, which is enough to match the first. Without the removal, the
    // audio component's call would run the menu's handler again.
    GameManager::Instance().OnGameInitialized -= engine::Bind(this, &Initializes::OnInitialized);
    g_calls->push_back(tag_ + ".initialized coins=" + std::to_string(SaveData::Instance->Coins));
  }

 private:
  std::string tag_;
};

class GameManagerTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    g_calls = &calls;
  }
  void TearDown() override {
    g_calls = nullptr;
    CoreTest::TearDown();
  }
  std::vector<std::string> calls;
};

TEST_F(GameManagerTest, EveryCallRaisesTheEventButOnlyTheFirstLoadsTheFile) {
  VelmarInteractive::Shared::SharedUtils::EnableLogs = true;
  auto* root = engine::SceneObject::Create("Screens");
  auto* menu = root->AddComponent<Initializes>("menu");
  auto* audio = root->AddComponent<Initializes>("audio");
  engine::LogCapture log;

  menu->Begin();
  // Progress changed in memory after the load must survive the next component's call: a second
  // load would bring back the file's values.
  SaveData::Instance->Coins = 7;
  audio->Begin();

  EXPECT_EQ(calls, (std::vector<std::string>{"menu.call", "menu.initialized coins=0", "menu.returned", "audio.call",
                                             "audio.initialized coins=7", "audio.returned"}));
  // The count is exactly one although InitializeGame has run twice by now. The message needs
  // EnableLogs, which is why the switch is turned on at the top of the test.
  EXPECT_EQ(log.Count("Tessary: Game save file successfully created at: " + TSY_SaveSystem::GetSavePath()), 1u);
  EXPECT_FALSE(GameManager::Instance().OnGameInitialized.HasHandlers());
  // A later call with nobody subscribed only finds the record in place.
  GameManager::Instance().InitializeGame();
  EXPECT_EQ(SaveData::Instance->Coins, 7);
}

TEST_F(GameManagerTest, HandlersRunInTheOrderTheyWereAdded) {
  GameManager& gm = GameManager::Instance();
  int a = 0, b = 0;
  // Removal goes by the key, here the address of `a`, so the empty lambda only carries that key
  // and is never run. Each handler removes itself during the raise, and the next one must still be
  // reached; the second InitializeGame then adds nothing to `calls`.
  gm.OnGameInitialized += engine::Keyed(&a, [&] { calls.push_back("a"); gm.OnGameInitialized.Remove(engine::Keyed(&a, [] {})); });
  gm.OnGameInitialized += engine::Keyed(&b, [&] { calls.push_back("b"); gm.OnGameInitialized.Remove(engine::Keyed(&b, [] {})); });
  gm.InitializeGame();
  gm.InitializeGame();
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
}

TEST_F(GameManagerTest, CreationMakesTheFadeObjectAndOnlyAMissingFacade) {
  int fades = 0, facades = 0;
  bool facadeExists = false;
  // The three hooks have to be in place before the first Instance() call, since creating the
  // manager is what runs them. They outlive ResetForTests, so the same counters go on for the
  // second manager.
  GameManager::CreateFadeSystem = [&] { ++fades; };
  GameManager::CreatePallora = [&] { ++facades; };
  GameManager::PalloraExists = [&] { return facadeExists; };

  GameManager& first = GameManager::Instance();
  EXPECT_EQ(&GameManager::Instance(), &first);
  EXPECT_EQ(fades, 1);
  EXPECT_EQ(facades, 1);
  EXPECT_EQ(first.CurrentLevel, 1);
  EXPECT_TRUE(first.FirstLaunch);
  EXPECT_EQ(first.NextSceneToLoad, VelmarInteractive::Tessary::Scenes::SplashScreen);

  GameManager::ResetForTests();
  facadeExists = true;  // a scene that already holds the facade
  GameManager::Instance();
  EXPECT_EQ(fades, 2);
  EXPECT_EQ(facades, 1);
}

TEST_F(GameManagerTest, OutcomeForwardersWithoutAControllerOnlyKeepTheScore) {
  GameManager& gm = GameManager::Instance();
  // The score adds up, 5 + 3 = 8, and neither the two outcome calls nor the 40 of UpdateRewards
  // changes it.
  gm.UpdateScore(5);
  gm.UpdateScore(3);
  gm.GameWin();
  gm.GameLoose();
  gm.UpdateRewards(40);
  EXPECT_EQ(gm.Score, 8);
  EXPECT_FALSE(gm.GC);

  int raised = 0;
  gm.StartCounterComplete();  // no handlers: nothing happens
  gm.OnStartCounterCompleted += engine::Keyed(&raised, [&] { ++raised; });
  gm.StartCounterComplete();
  EXPECT_EQ(raised, 1);
}

// Replaces the scene "GamePlay" for one test and puts the registered one back afterwards.
class SplashTest : public GameManagerTest {
 protected:
  void SetUp() override {
    GameManagerTest::SetUp();
    // The registered builder is copied before Register replaces it. If there was none, `saved`
    // stays empty and TearDown puts nothing back.
    if (auto* b = engine::SceneLoader::FindBuilder("GamePlay")) saved = *b;
    engine::SceneLoader::Register("GamePlay", [this] {
      ++built;
      engine::SceneObject::Create("GamePlayRoot");
    });
  }
  void TearDown() override {
    if (saved) engine::SceneLoader::Register("GamePlay", saved);
    GameManagerTest::TearDown();
  }
  engine::SceneLoader::Builder saved;
  int built = 0;
};

TEST_F(SplashTest, PlaysItsSoundWaitsInScaledGameTimeThenLoadsGamePlayOnce) {
  auto* audioObject = engine::SceneObject::Create("Audio");
  auto* effects = audioObject->AddComponent<engine::SoundSource>();
  auto* audio = audioObject->AddComponent<TSY_SFXController>();
  audio->SFXAudioSource = effects;
  audio->SplashScreen = engine::AudioClip::FromSamples("splash", std::vector<float>(44100, 0.1f));
  EXPECT_TRUE(GameManager::IsSFXControllerAvailable());

  engine::Time::SetScale(0.5f);  // the wait counts game time, so it lasts 6 real seconds
  auto* splash = engine::SceneObject::Create("Splash")->AddComponent<TSY_SplashScreen>();
  EXPECT_FLOAT_EQ(splash->WaitTime, 3.0f);
  rt.Step(1.0 / 60);  // Start: the contract runs and the routine begins

  EXPECT_EQ(effects->clip, audio->SplashScreen);
  EXPECT_TRUE(effects->isPlaying());
  EXPECT_TRUE(SaveData::Instance);
  EXPECT_FALSE(GameManager::Instance().OnGameInitialized.HasHandlers());
  // With the first step these make 301 steps of 1/60 s, about 5.02 real seconds. At half speed
  // that is 2.51 game seconds, still short of the 3 to wait.
  for (int i = 0; i < 5 * 60; ++i) rt.Step(1.0 / 60);
  EXPECT_EQ(built, 0);
  // Now 371 steps have run, about 6.18 real or 3.09 game seconds, so the wait has ended.
  for (int i = 0; i < 70; ++i) rt.Step(1.0 / 60);
  EXPECT_EQ(built, 1);
  EXPECT_TRUE(engine::SceneObject::Find("GamePlayRoot"));
  for (int i = 0; i < 60 * 4; ++i) rt.Step(1.0 / 60);
  EXPECT_EQ(built, 1) << "the splash asks for the scene once";
  // The scale is engine-wide state, so it is put back for the tests that follow.
  engine::Time::SetScale(1.0f);
}

TEST_F(SplashTest, WithoutAudioControllerStartUpGoesOnSilently) {
  EXPECT_FALSE(GameManager::IsSFXControllerAvailable());
  // WaitTime is set before the first step because Start runs in that step. Forty steps give about
  // 0.67 s, enough to pass the 0.5 s wait.
  engine::SceneObject::Create("Splash")->AddComponent<TSY_SplashScreen>()->WaitTime = 0.5f;
  for (int i = 0; i < 40; ++i) rt.Step(1.0 / 60);
  EXPECT_EQ(built, 1);
}

}  // namespace
