// Shared utilities: prefixed logging behind the switch, the error-reply test, orientation,
// stored consent and the store-page opener.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "core_fixture.hpp"
#include "engine/app.hpp"
#include "engine/key_value_store.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"

using namespace VelmarInteractive::Shared;

namespace {

using SharedUtilsTest = CoreTest;

// The warning and error operations are expected at Info level as well: their names do not change
// the level, and only the prefix separates the two groups.
TEST_F(SharedUtilsTest, AllSixLogOperationsWriteOnePrefixedInfoLineOnlyWhileLogsAreOn) {
  using Op = void (*)(std::string_view);
  const std::vector<std::pair<Op, std::string>> ops = {
      {&SharedUtils::ShowMessage_TSY, "Tessary: "}, {&SharedUtils::ShowWarning_TSY, "Tessary: "},
      {&SharedUtils::ShowError_TSY, "Tessary: "},   {&SharedUtils::ShowMessage_PL, "Quorrel: "},
      {&SharedUtils::ShowWarning_PL, "Quorrel: "},  {&SharedUtils::ShowError_PL, "Quorrel: "},
  };
  engine::LogCapture log;
  for (const auto& [op, prefix] : ops) op("before the settings are copied in");
  EXPECT_TRUE(log.lines().empty()) << "logging starts switched off";

  SharedUtils::EnableLogs = true;
  for (const auto& [op, prefix] : ops) {
    // Cleared for each operation, so the count of one shows that no call writes twice.
    log.Clear();
    op("Level 3 started");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, prefix + "Level 3 started");
    EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Info);
  }
}

TEST_F(SharedUtilsTest, StartUpCopyOfTheSettingsSwitchesLoggingOn) {
  engine::LogCapture log;
  // Changing the settings alone has no effect on logging. SharedUtils reads its own switch, and
  // OverrideSharedData is what copies the value across, so "early" is lost and "late" is written.
  TSYSettings::Instance().EnableLogs = true;
  SharedUtils::ShowMessage_TSY("early");
  TSYSettings::OverrideSharedData();
  SharedUtils::ShowMessage_TSY("late");
  EXPECT_FALSE(log.ContainsPart("early"));
  EXPECT_TRUE(log.Contains("Tessary: late"));
}

TEST_F(SharedUtilsTest, ErrorRepliesAreFoundByLowerCasedSubstring) {
  // The columns are HasError_TSY with false, HasError_TSY with true, and HasError_PL. Passing true
  // stops "failed" from counting, while "mismatch", "invalid" and "sorry" still do. "fail" alone
  // is no error, because the longer word is what is looked for.
  struct Case {
    const char* reply;
    bool tsyStrict, tsyIgnoring, pl;
  };
  const Case cases[] = {
      {"FAILED", true, false, true},
      {"Request failed: no such project", true, false, true},
      {"{\"Data\":[{\"Placement\":\"MisMatch\"}]}", true, true, true},
      {"Invalid signature", true, true, true},
      {"Sorry, try later", true, true, true},
      {"{\"ProjectID\":42,\"EnableLogs\":1}", false, false, false},
      {"", false, false, false},
      {"fail", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(SharedUtils::HasError_TSY(c.reply, false), c.tsyStrict);
    EXPECT_EQ(SharedUtils::HasError_TSY(c.reply, true), c.tsyIgnoring);
    EXPECT_EQ(SharedUtils::HasError_PL(c.reply), c.pl);
  }
}

TEST_F(SharedUtilsTest, PortraitOnlyForPortraitScreens) {
  using engine::ScreenOrientation;
  // The orientation is engine-wide, so it is remembered here and put back at the end for later
  // tests.
  const ScreenOrientation before = engine::Screen::orientation();
  // Only the two portrait values map to Portrait; everything else, including auto-rotation and an
  // unknown orientation, counts as Landscape.
  const std::pair<ScreenOrientation, Orientation> cases[] = {
      {ScreenOrientation::Portrait, Orientation::Portrait},
      {ScreenOrientation::PortraitUpsideDown, Orientation::Portrait},
      {ScreenOrientation::LandscapeLeft, Orientation::Landscape},
      {ScreenOrientation::LandscapeRight, Orientation::Landscape},
      {ScreenOrientation::AutoRotation, Orientation::Landscape},
      {ScreenOrientation::Unknown, Orientation::Landscape},
  };
  for (const auto& [screen, expected] : cases) {
    engine::Screen::SetOrientation(screen);
    EXPECT_EQ(SharedUtils::GameOrientation(), expected) << engine::NameOf(screen);
  }
  engine::Screen::SetOrientation(before);
}

TEST_F(SharedUtilsTest, ConsentOnlyWhenTheStoredIntegerIsOne) {
  auto& store = engine::KeyValueStore::Get();
  // Nothing has been stored yet, and a missing answer counts as no consent.
  EXPECT_FALSE(SharedUtils::GDPRConsent());
  const std::pair<int32_t, bool> cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
  for (const auto& [stored, expected] : cases) {
    store.SetInt("ConsentGiven", stored);
    EXPECT_EQ(SharedUtils::GDPRConsent(), expected) << stored;
  }
  // The type matters as well as the value: text "1" under the same key replaces the integer and is
  // not taken as consent.
  store.SetString("ConsentGiven", "1");
  EXPECT_FALSE(SharedUtils::GDPRConsent());
}

TEST_F(SharedUtilsTest, StorePageFollowsTheSharedChannelAndUdpOpensNothing) {
  std::vector<std::string> opened;
  // The opener records addresses instead of opening them. It holds a reference to the local
  // `opened`, so it has to be taken out again before the test returns.
  engine::App::SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
  // The identifier is put directly behind each store's prefix, with no separator added, which is
  // how the Apple address comes to end in "idcom.example.game".
  const std::pair<Platforms, std::string> cases[] = {
      {Platforms::Google, "https://play.google.com/store/apps/details?id=com.example.game"},
      {Platforms::Apple, "itms-apps://itunes.apple.com/app/idcom.example.game"},
      {Platforms::Amazon, "https://www.amazon.com/gp/mas/dl/android?p=com.example.game"},
  };
  for (const auto& [platform, url] : cases) {
    opened.clear();
    SharedUtils::Platform = platform;
    SharedUtils::OpenAppURL("com.example.game");
    EXPECT_EQ(opened, std::vector<std::string>{url}) << NameOf(platform);
  }
  opened.clear();
  SharedUtils::Platform = Platforms::UDP;
  SharedUtils::OpenAppURL("com.example.game");
  EXPECT_TRUE(opened.empty());
  engine::App::SetUrlOpener(nullptr);
}

TEST_F(SharedUtilsTest, SyncBookkeepingIsAbsentWithoutItsFile) {
  EXPECT_FALSE(SharedUtils::GetMeta());
  EXPECT_FALSE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Project, "Google", false));
  EXPECT_EQ(std::string(NameOf(SharedUtils::SyncTypes::CPId)), "CPId");
}

// A number beyond 32 bits in the bookkeeping file makes the file unreadable, as a wrong type does.
TEST_F(SharedUtilsTest, SyncBookkeepingWithANumberBeyond32BitsIsUnreadable) {
  namespace fs = std::filesystem;
  const fs::path project = fs::path(rt.dataDir()) / "project";  // removed with the data folder
  engine::RuntimeDesc desc;
  desc.assetsDir = (project / "assets").string();
  desc.dataDir = (project / "data").string();
  // While this second runtime lives, GetSavePath works from its folders and not the fixture's: the
  // bookkeeping file is expected in ProjectSettings, next to the assets folder.
  engine::Runtime local(std::move(desc));
  fs::create_directories(project / "ProjectSettings");
  const std::string path = SharedUtils::GetSavePath();
  ASSERT_EQ(fs::path(path), project / "ProjectSettings" / "ProjectMeta.asset");

  // The entry is left without its closing brace, so that a SyncCounter can be added: 2 for the
  // readable file, 4294967296 for the last bad one.
  const std::string entry = R"("Platform": "Apple", "SyncType": "Interstitial", "IsSynced": true, "FileName": [])";
  Spit(path, R"({"ProjectId": 1042, "ProjectVersion": "1", "AdCompleted": [{)" + entry + R"(, "SyncCounter": 2}]})");
  // The same layout is read successfully first, so the failures below come down to the numbers.
  // The ASSERT also guards the dereference on the next line.
  ASSERT_TRUE(SharedUtils::GetMeta());
  EXPECT_EQ(SharedUtils::GetMeta()->AdCompleted->at(0).SyncCounter, 2);
  EXPECT_TRUE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Interstitial, "Apple", true));

  // The values lie beyond each end of the range: 1e10 is above 2147483647 and -2147483649 is one
  // below the minimum. The third, 2^32, would become 0 if cut to 32 bits, and it sits in a nested
  // entry, so the check must reach there too.
  const std::vector<std::string> beyond = {
      R"({"ProjectId": 1e10, "ProjectVersion": "1"})",
      R"({"ProjectId": -2147483649, "ProjectVersion": "1"})",
      R"({"ProjectId": 1, "ProjectVersion": "1", "AdCompleted": [{)" + entry + R"(, "SyncCounter": 4294967296}]})",
  };
  for (const std::string& text : beyond) {
    Spit(path, text);
    engine::LogCapture log;
    EXPECT_FALSE(SharedUtils::GetMeta()) << text;
    EXPECT_TRUE(log.ContainsPart("is not valid")) << text;
  }
}

}  // namespace
