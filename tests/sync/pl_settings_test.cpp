// The mediation settings asset: loading, the server's key override, banner size mapping and
// the editor checks; plus the Data-wrapped arrays the server sends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/records.hpp"
#include "engine/log.hpp"
#include "sync/json_helper.hpp"
#include "sync/pl_settings.hpp"
#include "sync_fixture.hpp"

using VelmarInteractive::Pallora::BannerSizes;
using VelmarInteractive::Shared::Brands;
using VelmarInteractive::Shared::MediationData;
using VelmarInteractive::Shared::Platforms;
using VelmarInteractive::Tessary::AdPlacementsServer;

namespace {

// SyncTest::SetUp drops the PLSettings instance before each test, and the runtime reads an empty
// scratch folder. A test therefore either writes an asset or sets fields on the shared instance by
// hand, and the static getters such as GetBannerSize and GetAdmobAppID then answer from that same
// instance.
class PLSettingsTest : public SyncTest {
 protected:
  // Write the asset before the test's first call to PLSettings::Instance(), so that the file is
  // already there when the settings are read.
  void WriteAsset(const std::string& text) {
    const auto dir = std::filesystem::path(assets_.path()) / "resources/VelmarInteractive/Pallora";
    std::filesystem::create_directories(dir);
    // The stream is a temporary: it is flushed and closed when this statement ends, so the file is
    // complete before anything reads it.
    std::ofstream(dir / "PLSettings.json") << text;
  }
};

TEST_F(PLSettingsTest, MissingAssetGivesAFreshInstance) {
  const PLSettings& s = PLSettings::Instance();
  // A key that was not authored is an empty optional, which is a different state from an authored
  // empty string.
  EXPECT_FALSE(s.MEDKEY_Google.has_value());
  EXPECT_FALSE(s.MEDKEY_Apple.has_value());
  EXPECT_EQ(s.BannerSize, BannerSizes::SMART);
  EXPECT_EQ(s.BannerPosition, platform::BannerPosition::Bottom);
  EXPECT_FALSE(s.Validation);
  EXPECT_EQ(s.Brand, Brands::Vorlane);
  EXPECT_EQ(s.Platform, Platforms::Google);
  EXPECT_EQ(PLSettings::GetAdmobAppID(), "");
}

TEST_F(PLSettingsTest, LoadsTheAuthoredAssetAndNeverQuotesAValueInItsWarnings) {
  // One asset mixes readable values with a wrongly typed key, an unnamed banner size and an
  // unknown member, which shows that a bad member does not stop the others from loading. Brand is
  // given by name here and Platform by number.
  WriteAsset(R"({"Brand": "Hestrom", "Platform": 1, "MEDKEY_Google": "g-secret-key",
                "MEDKEY_Apple": ["apple-secret-key"], "BannerSize": 7, "BannerPosition": "top",
                "AdmobIDs_Apple": {"AppID": "apple-app"}, "Validation": true, "Surprise": 1})");
  // The capture has to exist before Instance() is called, because the warnings are written while
  // the asset loads.
  engine::LogCapture log;
  const PLSettings& s = PLSettings::Instance();
  EXPECT_EQ(s.Brand, Brands::Hestrom);
  EXPECT_EQ(s.Platform, Platforms::Apple);
  EXPECT_EQ(s.MEDKEY_Google, "g-secret-key");
  EXPECT_FALSE(s.MEDKEY_Apple.has_value());  // wrong type: kept unset, with a warning
  // No banner size is named for 7. The field keeps the number, and turning it into SMART is left
  // to GetBannerSize.
  EXPECT_EQ(static_cast<int32_t>(s.BannerSize), 7);  // stored as authored
  EXPECT_EQ(s.BannerPosition, platform::BannerPosition::Top);
  EXPECT_TRUE(PLSettings::GetValidation());
  EXPECT_EQ(PLSettings::GetAdmobAppID(), "apple-app");
  EXPECT_TRUE(log.ContainsPart("\"MEDKEY_Apple\""));
  EXPECT_TRUE(log.ContainsPart("unknown member \"Surprise\""));
  // Both authored keys contain the word "secret", so one search covers the accepted key as well as
  // the rejected one. The member's name may appear in a warning, its value may not.
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;
}

TEST_F(PLSettingsTest, TheShippedAssetLoadsCleanly) {
  const std::string shipped = std::string(PASSCHAIN_SOURCE_DIR) + "/assets/resources/VelmarInteractive/Pallora/PLSettings.json";
  std::ifstream in(shipped);
  ASSERT_TRUE(in) << shipped;
  engine::LogCapture log;
  // FromJson is called directly because the runtime's assets folder is the scratch one, where
  // Instance() would not find the shipped file.
  const PLSettings s = PLSettings::FromJson(nlohmann::json::parse(in), shipped);
  // The streamed message is evaluated only when the expectation fails, so front() is not reached
  // on an empty list.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
  EXPECT_TRUE(s.MEDKEY_Google && !s.MEDKEY_Google->empty());
  EXPECT_TRUE(s.CanSyncMediationKey());
}

TEST_F(PLSettingsTest, OverrideMediationKeysMatchesChannelNamesExactly) {
  struct Case {
    const char* name;
    std::vector<MediationData> keys;
    std::optional<std::string> google, amazon, apple;
  };
  // The presets g0, a0 and p0 in an expected column mean that the key was left alone. In the third
  // case Apple is named twice, so p1 is replaced by p2, while Google and Amazon are named by no
  // element and keep g0 and a0.
  const std::vector<Case> cases = {
      {"exact names", {{"g", "Google"}, {"a", "Amazon"}, {"p", "Apple"}}, "g", "a", "p"},
      {"lower case and UDP change nothing", {{"x", "google"}, {"y", "UDP"}, {"z", "Windows"}}, "g0", "a0", "p0"},
      {"a later element wins", {{"p1", "Apple"}, {"p2", "Apple"}}, "g0", "a0", "p2"},
      {"empty array", {}, "g0", "a0", "p0"},
  };
  for (const auto& c : cases) {
    // All cases share one instance, so the three keys are set again each time; otherwise the "a"
    // from the first case would still be there in the second.
    PLSettings& s = PLSettings::Instance();
    s.MEDKEY_Google = "g0";
    s.MEDKEY_Amazon = "a0";
    s.MEDKEY_Apple = "p0";
    PLSettings::OverrideMediationKeys(c.keys);
    EXPECT_EQ(s.MEDKEY_Google, c.google) << c.name;
    EXPECT_EQ(s.MEDKEY_Amazon, c.amazon) << c.name;
    EXPECT_EQ(s.MEDKEY_Apple, c.apple) << c.name;
  }
}

TEST_F(PLSettingsTest, BannerSizeMapsByNameAndFallsBackToSmart) {
  // Numbers 0 to 3 each have a named size, with 3 being SMART itself. 7 and -1 match no name and
  // take the fallback.
  const std::vector<std::pair<int32_t, platform::BannerSize>> cases = {
      {0, platform::BannerSize::LARGE},  {1, platform::BannerSize::RECTANGLE}, {2, platform::BannerSize::BANNER},
      {3, platform::BannerSize::SMART},  {7, platform::BannerSize::SMART},     {-1, platform::BannerSize::SMART}};
  for (const auto& [stored, expected] : cases) {
    PLSettings::Instance().BannerSize = static_cast<BannerSizes>(stored);
    EXPECT_EQ(PLSettings::GetBannerSize(), expected) << stored;
  }
}

TEST_F(PLSettingsTest, AdmobAppIdFollowsTheChannel) {
  PLSettings& s = PLSettings::Instance();
  s.AdmobIDs_Google.emplace("google-app");
  s.AdmobIDs_Amazon.emplace("amazon-app");  // never consulted
  s.AdmobIDs_Apple.emplace("apple-app");
  // Amazon shares the Google ids, so its own set is filled only to show that it is ignored. UDP
  // has no ids and gives an empty string even though all three sets are present.
  const std::vector<std::pair<Platforms, std::string>> cases = {{Platforms::Google, "google-app"},
                                                                {Platforms::Amazon, "google-app"},
                                                                {Platforms::Apple, "apple-app"},
                                                                {Platforms::UDP, ""}};
  for (const auto& [platform, expected] : cases) {
    PLSettings::SetPlatform(platform);
    EXPECT_EQ(PLSettings::GetAdmobAppID(), expected) << VelmarInteractive::Shared::NameOf(platform);
  }
}

TEST_F(PLSettingsTest, EditorChecks) {
  PLSettings& s = PLSettings::Instance();
  // The marker text shows whether a call wrote to message: it must be replaced on the refusals
  // that explain themselves and survive where nothing is reported.
  std::string message = "untouched";
  EXPECT_FALSE(s.ValidateSignature("", message));
  EXPECT_EQ(message, "Please provide your user signature !");
  // 34 characters are refused and 55 are accepted. The test pins these two lengths, not the exact
  // limit between them.
  s.UserSignature = std::string(34, 's');
  EXPECT_FALSE(s.ValidateSignature("", message));
  EXPECT_EQ(message, "Please provide a valid user signature !");
  s.UserSignature = std::string(55, 's');
  message = "untouched";
  EXPECT_TRUE(s.ValidateSignature("", message));
  EXPECT_EQ(message, "untouched");

  // The game's bundle identifier names no brand: a valid signature is not enough.
  s.Brand = Brands::Vorlane;
  // The 55-character signature is still set, so this refusal comes from the brand. CanGetIDs
  // leaves its reason in the error field instead of an out parameter.
  EXPECT_FALSE(s.CanGetIDs());
  EXPECT_EQ(s.error, "Please choose corret Brand for this project !");
  // 9 stands for no named brand: it is refused, and message stays as it was.
  s.Brand = static_cast<Brands>(9);
  message = "untouched";
  EXPECT_FALSE(s.ValidateBrand(s.Brand, message));
  EXPECT_EQ(message, "untouched");

  EXPECT_FALSE(s.CanSyncMediationKey());
  // An empty string counts as no key at all. One non-empty key is then enough, here Amazon's while
  // Platform still has its fresh value, Google.
  s.MEDKEY_Amazon = "";
  EXPECT_FALSE(s.CanSyncMediationKey());
  s.MEDKEY_Amazon = "k";
  EXPECT_TRUE(s.CanSyncMediationKey());
}

TEST(JsonHelperTest, ReadsOnlyADataWrappedArrayOfReadableElements) {
  struct Case {
    const char* text;
    std::optional<size_t> size;  // none: the text reads as no array
  };
  // One unreadable element refuses the whole array, while an unknown member such as Extra is
  // ignored. 4294967296 is 2 to the power 32 and would wrap to 0 in 32 bits, whereas -2147483648
  // is the lowest 32-bit value and is read.
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"not json", std::nullopt},
      {R"([{"Placement":"MainMenu","PlacementType":"Network","Use":1}])", std::nullopt},  // bare array
      {R"({"Items":[]})", std::nullopt},                                                   // no Data member
      {R"({"Data":{}})", std::nullopt},
      {R"({"Data":[{"Placement":"MainMenu","PlacementType":"Network","Use":"yes"}]})", std::nullopt},
      // Use beyond 32 bits is refused rather than wrapped (or, for a fraction, undefined).
      {R"({"Data":[{"Placement":"MainMenu","PlacementType":"Network","Use":1e10}]})", std::nullopt},
      {R"({"Data":[{"Placement":"MainMenu","PlacementType":"Network","Use":4294967296}]})", std::nullopt},
      {R"({"Data":[{"Placement":"MainMenu","PlacementType":"Network","Use":-2147483648}]})", 1},
      {R"({"Data":[]})", 0},
      {R"({"Data":[{"Placement":"MainMenu","PlacementType":"Network","Use":1},
                   {"Placement":"LevelFailed","PlacementType":"Both","Use":0,"Extra":true}]})", 2},
  };
  for (const auto& c : cases) {
    const auto rows = JsonHelper::FromJson<AdPlacementsServer>(c.text);
    // This has to be a fatal check: once both sides agree on having a value, c.size can be
    // dereferenced below whenever rows is set.
    ASSERT_EQ(rows.has_value(), c.size.has_value()) << c.text;
    if (rows) {
      EXPECT_EQ(rows->size(), *c.size) << c.text;
    }
  }
}

TEST(JsonHelperTest, WritesWhatItReads) {
  const std::vector<MediationData> keys = {{"k1", "Google"}, {"k2", "Apple"}};
  const std::string compact = JsonHelper::ToJson(keys);
  // The text is compared as a whole, so the order of the members and the absence of spaces are
  // part of the expectation.
  EXPECT_EQ(compact, R"({"Data":[{"MediationKey":"k1","Platform":"Google"},{"MediationKey":"k2","Platform":"Apple"}]})");
  EXPECT_NE(JsonHelper::ToJson(keys, true).find('\n'), std::string::npos);
  EXPECT_EQ(JsonHelper::FromJson<MediationData>(JsonHelper::ToJson(keys, true)), keys);
}

}  // namespace
