// Pictures of the game's screens drawn by the window backend offscreen, for a reviewer to look
// at: the player selection with a banner in both shapes, Settings over the house icon, a house
// interstitial with a tall creative, the count-down, a level in a wide window, the item store
// and a lost level. Written only when PASSCHAIN_SHOTS names a folder; each picture must be
// written and must not be blank.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/endpoints.hpp"
#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "core/tsy_settings.hpp"
#include "crosspromo/velmar_ads.hpp"
#include "crosspromo/velmar_ads_views.hpp"
#include "engine/app.hpp"
#include "engine/resources.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_loader.hpp"
#include "engine/scene_object.hpp"
#include "engine/texture.hpp"
#include "engine/ui.hpp"
#include "football/coins.hpp"
#include "football/player_controller.hpp"
#include "game/scenes/startup_content.hpp"
#include "level/tsy_gameplay.hpp"
#include "platform/simulated_ad_network.hpp"
#include "render/pin_graphics_driver.hpp"
#include "render/sdl_backend.hpp"
#include "roster/tsy_store_manager.hpp"
#include "screens/interface_controller.hpp"
#include "screens/main_menu.hpp"
#include "service_slots.hpp"

namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 1.0 / 60.0;

std::shared_ptr<engine::Texture> Creative(const std::string& file) {
  return engine::Texture::Load(PASSCHAIN_SOURCE_DIR "/assets/studio-catalog/ads/" + file);
}

// A picture turned on its side: the catalog's wide creative made into a tall one.
std::shared_ptr<engine::Texture> Tall(const engine::Texture& wide) {
  const int w = wide.height, h = wide.width;
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const engine::Color c = wide.GetPixel(y, x);
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      p[0] = uint8_t(c.r * 255), p[1] = uint8_t(c.g * 255), p[2] = uint8_t(c.b * 255), p[3] = 255;
    }
  return engine::Texture::FromPixels(w, h, std::move(px), "TallCreative");
}

class ScreenShots : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("PASSCHAIN_SHOTS");
    if (!dir || !*dir) GTEST_SKIP() << "set PASSCHAIN_SHOTS to a folder to draw the pictures";
    out = dir;
    fs::create_directories(out);
    data = fs::temp_directory_path() / ("passchain-shots-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);

    render::SdlBackendDesc desc;
    desc.offscreen = true;
    desc.audio = false;
    desc.width = 540;
    desc.height = 960;
    desc.fixedFrameSeconds = kFrame;
    std::string error;
    auto b = render::SdlBackend::Create(desc, &error);
    if (!b) GTEST_SKIP() << "no offscreen drawing here: " << error;
    backend = b.get();
    testing_support::PinGraphicsDriver();
    ResetKitCoreForTests();
    GameManager::CreatePallora = nullptr;
    GameManager::PalloraExists = nullptr;
    engine::RuntimeDesc rd;
    rd.backend = std::move(b);
    rd.assetsDir = PASSCHAIN_SOURCE_DIR "/assets";
    rd.dataDir = data.string();
    runtime = std::make_unique<engine::Runtime>(std::move(rd));
    game::RegisterStartupContent();
    Endpoints::SetStudioServer("http://127.0.0.1:1");
    Endpoints::SetRegionServer("http://127.0.0.1:1");
    engine::Screen::FollowScreenShape();
    TSYSettings::Instance().FadeTransition = false;
    // No interstitials over the screens: the banner is shown by hand where a picture wants one.
    TSYSettings::Instance().EnableAdvertisements = false;

    platform::SimulatedAdNetworkDesc ads;
    ads.latencySeconds = 0;
    ads.fillRate = 1;
    auto net = std::make_unique<platform::SimulatedAdNetwork>(ads);
    network = net.get();
    platform::AdNetwork::Install(std::move(net));
  }
  void TearDown() override {
    if (!runtime) return;
    ResetServices<platform::AdNetwork>();
    runtime.reset();
    ResetKitCoreForTests();
    engine::Screen::FollowScreenShape();
    fs::remove_all(data);
  }

  void Step(double seconds) {
    for (double t = 0; t + 1e-9 < seconds; t += kFrame) runtime->Step(kFrame);
  }
  void Size(int w, int h) {
    backend->Resize(w, h);
    Step(3 * kFrame);
  }
  void Banner() {
    network->Init("shots");
    if (network->bannerState() == platform::SimulatedAdNetwork::BannerState::Hidden)
      network->DisplayBanner();
    else if (network->bannerState() != platform::SimulatedAdNetwork::BannerState::Displayed)
      network->LoadBanner(platform::BannerSize::SMART, platform::BannerPosition::Bottom);
    for (int i = 0; i < 60 && network->bannerState() != platform::SimulatedAdNetwork::BannerState::Displayed; ++i)
      runtime->Step(kFrame);
    Step(2 * kFrame);
  }
  void Shot(const std::string& name) {
    runtime->Step(kFrame);
    const std::string path = (out / name).string();
    ASSERT_TRUE(backend->Screenshot(path)) << path;
    auto frame = backend->ReadPixels();
    ASSERT_TRUE(frame);
    const engine::Color a = frame->GetPixel(frame->width / 4, frame->height / 3);
    const engine::Color b = frame->GetPixel(frame->width * 3 / 4, frame->height * 2 / 3);
    EXPECT_TRUE(a.r + a.g + a.b > 0.02f || b.r + b.g + b.b > 0.02f) << name << " is blank";
  }
  engine::SceneObject* House(const std::string& form, bool tall) {
    const engine::Template* t =
        engine::Resources::LoadTemplate(VelmarAds::kPrefabFolder + form + (tall ? " (Portrait)" : " (Landscape)"));
    return t ? engine::Instantiate(*t) : nullptr;
  }
  // Presses the button that reads `label`, wherever it is (the store's review prompt, say).
  void Press(const std::string& label) {
    for (engine::Button* b : engine::SceneObject::FindComponents<engine::Button>())
      if (engine::SceneObject* l = b->gameObject().FindChild("Label"))
        if (auto* t = l->GetComponent<engine::Text>(); t && t->text == label && b->gameObject().activeInHierarchy()) {
          b->Click();
          return;
        }
  }
  TSY_InterfaceController& Screens() { return *TSY_InterfaceController::Instance; }

  fs::path out, data;
  render::SdlBackend* backend = nullptr;
  platform::SimulatedAdNetwork* network = nullptr;
  std::unique_ptr<engine::Runtime> runtime;
};

TEST_F(ScreenShots, TheScreensAsAPlayerSeesThem) {
  engine::SceneLoader::Load("GamePlay");
  Step(10 * kFrame);
  SaveData::Instance->Coins = 180;
  SaveData::Instance->Level = 3;

  // The player selection with a banner, tall and wide.
  Banner();
  Screens().StartPlayerSelection();
  Step(20 * kFrame);
  Banner();
  Shot("roster-540x960-banner.png");
  Size(1280, 720);
  Banner();
  Shot("roster-1280x720-banner.png");
  Screens().StartMainMenu(VelmarInteractive::Tessary::Scenes::PlayerSelection);
  Step(10 * kFrame);

  // Settings over the menu's house icon and video strip.
  Size(540, 960);
  Banner();
  engine::SceneObject* icon = House("IconAd", true);
  ASSERT_NE(icon, nullptr);
  auto* iconView = icon->GetComponent<VelmarAdsIcon>();
  iconView->CreateAd(Creative("1044/icon.png"), "Goal Rush: The Really Long Championship Edition", "https://example.com");
  engine::SceneObject* video = House("VideoAd", true);
  ASSERT_NE(video, nullptr);
  video->GetComponent<VelmarAdsVideo>()->BuildAd(PASSCHAIN_SOURCE_DIR "/assets/studio-catalog/ads/1045/promo.mp4",
                                                  "Dribble Dash", "https://example.com");
  Step(30 * kFrame);
  Shot("menu-540x960-house-views.png");
  TSY_MainMenu* menu = engine::SceneObject::FindComponent<TSY_MainMenu>();
  ASSERT_NE(menu, nullptr);
  menu->OpenSettingsScreen();
  Step(5 * kFrame);
  Shot("settings-540x960-house-icon.png");
  Size(1280, 720);
  Banner();
  Shot("settings-1280x720-house-icon.png");
  menu->CloseSettingsScreen();
  Step(5 * kFrame);
  Shot("menu-1280x720-house-views.png");

  // The item store.
  Size(540, 960);
  menu->OpenSettingsScreen();
  engine::SceneObject::Find("StoreDemoButton")->GetComponent<engine::Button>()->Click();
  Step(3 * kFrame);
  engine::SceneObject::Find("OpenStoreButton")->GetComponent<engine::Button>()->Click();
  Step(5 * kFrame);
  Shot("item-store-540x960.png");
  Size(540, 540);
  Banner();
  Shot("item-store-540x540.png");
  Size(540, 960);
  TSY_StoreManager::Instance->CloseStore();
  engine::SceneObject::Find("CloseStoreDemoButton")->GetComponent<engine::Button>()->Click();
  menu->CloseSettingsScreen();
  engine::Destroy(icon);
  engine::Destroy(video);
  Step(3 * kFrame);

  // A house interstitial with a tall creative, in a tall window and in a wide one.
  const auto wide = Creative("1043/interstitial.png");
  ASSERT_TRUE(wide);
  const auto tall = Tall(*wide);
  for (bool tallWindow : {true, false}) {
    Size(tallWindow ? 540 : 1280, tallWindow ? 960 : 720);
    engine::SceneObject* ad = House("InterstitialAd", tallWindow);
    ASSERT_NE(ad, nullptr);
    ad->GetComponent<VelmarAdsInterstitial>()->CreateAd(tall, Creative("1043/icon.png"), "Keeper Clash",
                                                        "Dive, save and score in the league's fastest keeper duel.",
                                                        "https://example.com");
    Step(60 * kFrame);
    Shot(std::string("house-interstitial-tall-creative-") + (tallWindow ? "540x960" : "1280x720") + ".png");
    engine::Destroy(ad);
    Step(2 * kFrame);
  }

  // The count-down at the start of a level, then a level in a wide window.
  Size(540, 960);
  Screens().StartGamePlay();
  Step(0.4);
  Shot("count-down-540x960.png");
  Screens().StartMainMenu(VelmarInteractive::Tessary::Scenes::GamePlay);
  Step(10 * kFrame);
  Size(1280, 720);
  Screens().StartGamePlay();
  Step(0.4);
  Shot("count-down-1280x720.png");
  Step(4.5);
  Shot("level-1280x720.png");

  // A lost level: the reward pill, then the dialogue with the cause of the loss.
  auto* gc = engine::SceneObject::FindComponent<TSY_GamePlay>();
  ASSERT_NE(gc, nullptr);
  gc->LevelCoins = 15;
  GameManager::Instance().GameLoose();
  Step(2 * kFrame);
  Press("Not Now");  // the first outcome asks for a review
  Step(3 * kFrame);
  Shot("level-lost-at-once-1280x720.png");
  Step(gc->GameLooseDelay + 0.5);
  // The longest cause, to show how it wraps.
  gc->GameLooseDialogue->FindPath("Window/Message")->GetComponent<engine::Text>()->text =
      "Too slow! A defender reached your team.";
  Shot("level-lost-1280x720.png");
}

// The win dialogue with one, two and three stars (none, some and all of the level's coins
// picked up), and the settings with the reduce motion switch on.
TEST_F(ScreenShots, TheWinStarsAndTheMotionSwitch) {
  engine::SceneLoader::Load("GamePlay");
  Step(10 * kFrame);
  Size(540, 960);
  TSY_MainMenu* menu = engine::SceneObject::FindComponent<TSY_MainMenu>();
  ASSERT_NE(menu, nullptr);
  SaveData::Instance->ReduceMotion = true;
  menu->OpenSettingsScreen();
  Step(5 * kFrame);
  Shot("settings-reduce-motion-540x960.png");
  menu->CloseSettingsScreen();
  SaveData::Instance->ReduceMotion = false;
  Step(3 * kFrame);

  for (int stars = 1; stars <= 3; ++stars) {
    Screens().StartGamePlay();
    Step(0.5);
    auto* chain = engine::SceneObject::FindComponent<PlayerController>();
    ASSERT_NE(chain, nullptr);
    std::vector<Coins*> coins = chain->gameObject().parent()->GetComponentsInChildren<Coins>(true);
    ASSERT_GE(coins.size(), 2u);
    const size_t take = stars == 1 ? 0 : stars == 2 ? 1 : coins.size();
    for (size_t i = 0; i < take; ++i) {
      coins[i]->enter = true;
      coins[i]->gameObject().SetActive(false);
    }
    auto* gc = engine::SceneObject::FindComponent<TSY_GamePlay>();
    ASSERT_NE(gc, nullptr);
    GameManager::Instance().GameWin();
    Step(2 * kFrame);
    Press("Not Now");  // the first outcome asks for a review
    Step(gc->GameWinDelay + 0.5);
    Shot("win-" + std::to_string(stars) + "-star" + (stars > 1 ? "s" : "") + "-540x960.png");
    Screens().StartMainMenu(VelmarInteractive::Tessary::Scenes::GamePlay);
    Step(10 * kFrame);
  }
}

}  // namespace
