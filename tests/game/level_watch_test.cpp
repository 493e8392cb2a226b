// The level watch: an edited layout file restarts the level in play with it; a broken edit, a file
// that vanished or one that is no longer a plain file is shown on screen and the last good layout
// stays; a save caught while it changes is read only once it holds still.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/save_system.hpp"
#include "engine/file_util.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "game/level/level_builder.hpp"
#include "game/level/level_watch.hpp"
#include "level/tsy_gameplay.hpp"
#include "scratch_folder.hpp"
#include "screens/interface_controller.hpp"
#include "screens/screens_fixture.hpp"

namespace {

namespace fs = std::filesystem;

class LevelWatchTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    TSYSettings::Instance().FadeTransition = false;
    TSYSettings::Instance().EnableAdvertisements = false;
    // The watch looks at a copy of the levels folder; the scene's layouts are matched by name.
    folder = MakeScratchFolder("level-watch");
    fs::copy(fs::path(PASSCHAIN_SOURCE_DIR) / "assets/levels", folder, fs::copy_options::recursive);
    layout = (folder / "level_01.json").string();
    LoadScene("GamePlay");
    StepFor(0.5);
    SaveData::Instance->Level = 0;
    TSY_InterfaceController::Instance->StartGamePlay();
    StepFor(0.2);
    gp = GameManager::Instance().GC.get();
    ASSERT_NE(gp, nullptr);
    root = gp->levels.front()->GetComponent<game::LevelLayoutRoot>();
    ASSERT_TRUE(root && root->gameObject().activeSelf());
    watch = game::StartLevelWatch(folder.string());
    ASSERT_NE(watch, nullptr);
  }
  void TearDown() override {
    if (game::LevelWatch::Instance) engine::DestroyImmediate(&game::LevelWatch::Instance->gameObject());
    fs::remove_all(folder);
    ScreensTest::TearDown();
  }

  // The file as it was copied, with one more obstacle named `probe` (a new save of the file: a
  // new file renamed over the old one, as editors save).
  void SaveWithProbe(const std::string& probe) {
    nlohmann::json j = nlohmann::json::parse(Slurp(layout));
    j["obstacles"].push_back({{"name", probe}, {"shape", "box"}, {"position", {6, 0, -6}}, {"size", {1, 1, 1}}});
    Save(j.dump(1));
  }
  void Save(const std::string& text) {
    Spit(layout + ".tmp", text);
    fs::rename(layout + ".tmp", layout);
  }
  // Two looks: one sees the change, the next finds it held still.
  void TwoLooks() {
    watch->Poll();
    watch->Poll();
    rt.Step(kFrame);
  }
  bool InPlay(const std::string& name) const {
    return root->content && root->content->FindChild(name) != nullptr && root->gameObject().activeSelf();
  }
  bool NoticeShown() const { return watch->notice && watch->notice->gameObject().parent()->activeSelf(); }

  fs::path folder;
  std::string layout;
  TSY_GamePlay* gp = nullptr;
  game::LevelLayoutRoot* root = nullptr;
  game::LevelWatch* watch = nullptr;
};

TEST_F(LevelWatchTest, AnEditRestartsTheLevelInPlayOnceTheFileHoldsStill) {
  const int32_t builds = root->builds();
  SaveWithProbe("Probe1");
  watch->Poll();  // the change is seen, but the file may still be being written
  EXPECT_EQ(watch->reloads(), 0);
  watch->Poll();
  rt.Step(kFrame);
  EXPECT_EQ(watch->reloads(), 1);
  EXPECT_GT(root->builds(), builds);
  EXPECT_TRUE(InPlay("Probe1"));
  EXPECT_FALSE(gp->PinnedLayout) << "the replay's pin outlived the restart";
  EXPECT_FALSE(gp->GameEnded);
  EXPECT_FALSE(NoticeShown());

  // Untouched files are not read again; the poll at its interval picks up the next edit too.
  TwoLooks();
  EXPECT_EQ(watch->reloads(), 1);
  SaveWithProbe("Probe2");
  StepFor(1.5);
  EXPECT_EQ(watch->reloads(), 2);
  EXPECT_TRUE(InPlay("Probe2"));
}

TEST_F(LevelWatchTest, ABrokenEditIsShownAndTheLastGoodLayoutStays) {
  SaveWithProbe("Probe1");
  const std::string good = Slurp(layout);
  TwoLooks();
  ASSERT_TRUE(InPlay("Probe1"));

  struct Case {
    const char* what;
    std::function<void()> edit;
    const char* shows;
  };
  const Case cases[] = {
      {"not JSON", [&] { Save("{\"name\": \"Warm-up\", "); }, "levels/level_01.json: is not valid JSON"},
      {"a bad member", [&] {
         nlohmann::json j = nlohmann::json::parse(good);
         j["multipler"] = 1e-6;
         Save(j.dump());
       }, "levels/level_01.json: multipler: must be from 0.05"},
      {"a link to a device", [&] {
         fs::remove(layout);
         fs::create_symlink("/dev/zero", layout);
       }, "levels/level_01.json: cannot be read"},
      {"a file too large", [&] { Save(std::string(engine::kMaxReadBytes + 1, ' ')); }, "levels/level_01.json: cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t builds = root->builds();
    c.edit();
    TwoLooks();
    EXPECT_NE(watch->Message().find(c.shows), std::string::npos) << watch->Message();
    EXPECT_TRUE(NoticeShown());
    EXPECT_NE(watch->notice->text.find(c.shows), std::string::npos) << watch->notice->text;
    EXPECT_EQ(root->builds(), builds) << "a broken edit restarted the level";
    EXPECT_TRUE(InPlay("Probe1"));
    fs::remove(layout);
    Save(good);
    TwoLooks();
    EXPECT_EQ(watch->Message(), "");
    EXPECT_FALSE(NoticeShown());
  }
}

TEST_F(LevelWatchTest, AFileGoneForAMomentIsWaitedForAndOneThatStaysGoneIsShown) {
  const std::string good = Slurp(layout);
  fs::remove(layout);
  watch->Poll();
  EXPECT_EQ(watch->Message(), "") << "a save that renames a new file over the old one is not a fault";
  Spit(layout, good);
  TwoLooks();
  EXPECT_EQ(watch->Message(), "");
  fs::remove(layout);
  TwoLooks();
  EXPECT_NE(watch->Message().find("levels/level_01.json: cannot be read"), std::string::npos) << watch->Message();
  EXPECT_TRUE(root->gameObject().activeSelf());
  Save(good);
  TwoLooks();
  EXPECT_EQ(watch->Message(), "");
  EXPECT_FALSE(NoticeShown());
}

}  // namespace
