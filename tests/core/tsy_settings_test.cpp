// The kit settings asset: construction defaults, loading with missing and mistyped members,
// the authored asset, placement look-up, channel links, overrides and the editor validators.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/endpoints.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "core_fixture.hpp"
#include "engine/app.hpp"
#include "engine/log.hpp"
#include "scratch_folder.hpp"

using namespace VelmarInteractive::Shared;
using VelmarInteractive::Tessary::AdPlacements;
using VelmarInteractive::Tessary::CampaignType;
namespace fs = std::filesystem;

namespace {

// A runtime whose assets folder holds only the settings text given (or nothing).
class OwnAssets {
 public:
  // A null pointer means no settings asset at all, which is different from an empty one. The text
  // is written before the runtime starts, so it is in place when the settings are first asked for.
  explicit OwnAssets(const std::string* settings) {
    // mkdtemp writes the generated name over the X characters, so it needs a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/passchain-assets-XXXXXX";
    dir_ = mkdtemp(tmpl);
    if (settings) {
      fs::create_directories(dir_ + "/resources/VelmarInteractive/Tessary");
      Spit(dir_ + "/resources/VelmarInteractive/Tessary/TSYSettings.json", *settings);
    }
    engine::RuntimeDesc d;
    d.assetsDir = dir_;
    rt_ = std::make_unique<engine::Runtime>(std::move(d));
  }
  ~OwnAssets() {
    // The runtime is shut down before its assets folder disappears from under it.
    rt_.reset();
    fs::remove_all(dir_);
  }
  std::string file() const { return dir_ + "/resources/VelmarInteractive/Tessary/TSYSettings.json"; }

 private:
  std::string dir_;
  std::unique_ptr<engine::Runtime> rt_;
};

using TSYSettingsTest = CoreTest;

TEST_F(TSYSettingsTest, WithoutTheAssetAFreshInstanceServesTheConstructionValues) {
  // Has to come before the first use of TSYSettings: the instance is loaded once and then kept, so
  // a folder supplied later would not be read.
  OwnAssets assets(nullptr);
  engine::LogCapture log;
  const TSYSettings& s = TSYSettings::Instance();
  EXPECT_FALSE(s.UserSignature);
  EXPECT_EQ(s.ProjectID, 0);
  EXPECT_EQ(s.Brand, Brands::Vorlane);
  EXPECT_EQ(s.Platform, Platforms::Google);
  EXPECT_FALSE(s.EnableAdvertisements || s.EnableTestAds || s.EnableCrossPromo || s.EnableLogs);
  EXPECT_TRUE(s.FadeTransition);
  EXPECT_EQ(s.CampaignType, CampaignType::UniversalCampaign);
  EXPECT_EQ(TSYSettings::GetRateUsURL(), "Not Fetched");
  EXPECT_EQ(TSYSettings::GetFacebookURL(), "Not Fetched");
  EXPECT_FLOAT_EQ(TSYSettings::GetDefaultTimeScale(), 1.0f);
  EXPECT_FLOAT_EQ(TSYSettings::GetPauseTimeScale(), 0.01f);
  EXPECT_EQ(TSYSettings::GetTotalPlayers(), 3);
  EXPECT_EQ(TSYSettings::GetPlayableLevels(), 10);
  EXPECT_TRUE(TSYSettings::GetLockPlayers());
  EXPECT_FALSE(TSYSettings::GetPlacementByName(PlacementNames::MainMenu));
  // A missing asset is a normal state and gives no warning, unlike one that is present but
  // malformed.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(&TSYSettings::Instance(), &s) << "loaded once and kept";
}

TEST_F(TSYSettingsTest, MissingMembersKeepDefaultsAndMistypedOnesAreNamedInAWarning) {
  // Enums may be given by name or by number: "Amazon" and 2 are both taken. "Spotrs" matches no
  // name, 1 is not accepted as a boolean, and 4.5 is not accepted as an integer, so those members
  // stay at their defaults.
  const std::string text = R"({
    "ProjectID": "forty-two",
    "EnableLogs": true,
    "Platform": "Amazon",
    "Brand": 2,
    "Category": "Spotrs",
    "FadeTransition": 1,
    "PauseTimeScale": 0.05,
    "TotalPlayers": 4.5,
    "AdPlacement": [
      {"Use": true, "PlacementName": "LevelFailed", "PlacementType": "Network"},
      {"Use": "yes", "PlacementName": "MainMenu", "PlacementType": "Both"},
      {"Use": false, "PlacementName": 5, "PlacementType": 2}
    ],
    "EnableAds": true
  })";
  OwnAssets assets(&text);
  engine::LogCapture log;
  const TSYSettings& s = TSYSettings::Instance();

  EXPECT_TRUE(s.EnableLogs);
  EXPECT_EQ(s.Platform, Platforms::Amazon);
  EXPECT_EQ(s.Brand, Brands::Hestrom);
  EXPECT_FLOAT_EQ(s.PauseTimeScale, 0.05f);
  EXPECT_FLOAT_EQ(s.DefaultTimeScale, 1.0f);  // absent
  EXPECT_EQ(s.RateUs_Amazon, "Not Fetched");   // absent
  // Mistyped: the construction value stays and the warning names the file and the member.
  EXPECT_EQ(s.ProjectID, 0);
  EXPECT_EQ(s.Category, ProjectCategory::Action);
  EXPECT_TRUE(s.FadeTransition);
  EXPECT_EQ(s.TotalPlayers, 3);
  for (const char* member : {"ProjectID", "Category", "FadeTransition", "TotalPlayers"}) {
    SCOPED_TRACE(member);
    EXPECT_TRUE(log.ContainsPart("Settings file " + assets.file() + ": member \"" + member + "\""));
  }
  // The index counts from zero, so this is the second row, refused because its "Use" is text. One
  // bad field costs the whole row, not just that field.
  EXPECT_TRUE(log.ContainsPart("AdPlacement[1]"));
  EXPECT_TRUE(log.ContainsPart("unknown member \"EnableAds\""));
  // The malformed row is dropped; the good rows keep their order.
  EXPECT_EQ(s.AdPlacement, (std::vector<AdPlacements>{{true, PlacementNames::LevelFailed, PlacementTypes::Network},
                                                       {false, PlacementNames::LevelComplete, PlacementTypes::Both}}));
  for (const auto& l : log.lines()) EXPECT_EQ(l.level, engine::LogLevel::Warning);
}

TEST_F(TSYSettingsTest, AnAssetThatIsNotAnObjectGivesTheFreshInstance) {
  const std::string text = "[1, 2]";
  OwnAssets assets(&text);
  engine::LogCapture log;
  // GetProjectID is the first use of the settings and so triggers the load, which is why the log
  // capture has to exist already.
  EXPECT_EQ(TSYSettings::GetProjectID(), 0);
  EXPECT_TRUE(log.ContainsPart(assets.file()));
}

TEST_F(TSYSettingsTest, TheAuthoredAssetLoadsCleanlyAndCoversEveryScreenThatAsks) {
  engine::LogCapture log;
  const TSYSettings& s = TSYSettings::Instance();
  // The streamed text is evaluated only when the check fails, and then there is at least one line
  // to index.
  EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;
  EXPECT_GT(s.ProjectID, 0);
  ASSERT_TRUE(s.UserSignature);
  std::string message;
  EXPECT_TRUE(s.ValidateSignature(*s.UserSignature, message)) << message;
  EXPECT_TRUE(s.EnableLogs);
  EXPECT_TRUE(s.FadeTransition);
  // Every placement listed needs a row in the authored asset; removing a row there makes this test
  // fail with the placement's name.
  for (PlacementNames n : {PlacementNames::MainMenu, PlacementNames::PlayerSelection, PlacementNames::LoadingScreen,
                           PlacementNames::PauseScreen, PlacementNames::LevelComplete, PlacementNames::LevelFailed}) {
    EXPECT_TRUE(TSYSettings::GetPlacementByName(n)) << NameOf(n);
  }
  std::string zero;
  EXPECT_TRUE(s.VerifyCrossPromos(s.ProjectIDs, zero)) << zero;
}

TEST_F(TSYSettingsTest, PlacementLookUpAnswersTheFirstRowAndOverridesReplaceTheTable) {
  // Both rows name the same placement, and the first is returned although its Use is false. The
  // look-up does not filter on Use, so a caller has to read that member itself.
  TSYSettings::OverridePlacements({{false, PlacementNames::PauseScreen, PlacementTypes::Network},
                                   {true, PlacementNames::PauseScreen, PlacementTypes::CrossPromo}});
  const auto row = TSYSettings::GetPlacementByName(PlacementNames::PauseScreen);
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->Use);
  EXPECT_EQ(row->PlacementType, PlacementTypes::Network);
  // The override replaces the table and is not merged with it: the authored asset has a MainMenu
  // row, and that row is gone now.
  EXPECT_FALSE(TSYSettings::GetPlacementByName(PlacementNames::MainMenu));

  TSYSettings::OverridePlacements({});
  EXPECT_FALSE(TSYSettings::GetPlacementByName(PlacementNames::PauseScreen));
}

TEST_F(TSYSettingsTest, ChannelLinksAndTheSharedCopyOfAUdpBuild) {
  // A reference to the kept instance, so changes made through it show at once in the static
  // getters.
  TSYSettings& s = TSYSettings::Instance();
  s.RateUs_Apple = "apple-review";
  s.MoreGames_Apple = "apple-more";
  s.Platform = Platforms::Apple;
  EXPECT_EQ(TSYSettings::GetRateUsURL(), "apple-review");
  EXPECT_EQ(TSYSettings::GetMoreGamesURL(), "apple-more");

  s.Platform = Platforms::UDP;
  EXPECT_EQ(TSYSettings::GetRateUsURL(), "UPD RateUs");
  EXPECT_EQ(TSYSettings::GetMoreGamesURL(), std::nullopt);
  EXPECT_EQ(TSYSettings::GetPlatform(), Platforms::UDP);
  // A number without an enumerator yields no link, just as UDP has none for more games.
  s.Platform = static_cast<Platforms>(9);
  EXPECT_EQ(TSYSettings::GetRateUsURL(), std::nullopt);

  s.Platform = Platforms::UDP;
  s.Brand = Brands::Dunmere;
  s.Category = ProjectCategory::Sports;
  TSYSettings::OverrideSharedData();
  // UDP becomes Google only in the shared copy, while the settings keep UDP. Code that must tell
  // the two apart therefore has to ask TSYSettings and not SharedUtils.
  EXPECT_EQ(SharedUtils::Platform, Platforms::Google);
  EXPECT_EQ(s.Platform, Platforms::UDP);
  EXPECT_EQ(SharedUtils::ProjectID, s.ProjectID);
  // A missing signature is copied as an empty string, because the shared field has no way to say
  // "absent".
  EXPECT_EQ(SharedUtils::Signature, s.UserSignature.value_or(""));
  EXPECT_EQ(SharedUtils::Brand, Brands::Dunmere);
  EXPECT_EQ(SharedUtils::Category, ProjectCategory::Sports);
}

TEST_F(TSYSettingsTest, ServerOverridesLandInTheirFieldsUnchecked) {
  // The four booleans go by position: test ads, advertisements, cross promotion, logs. Swapping
  // two still compiles, so the alternating values here catch an exchange of neighbours.
  TSYSettings::OverrideProjectSettings(true, false, true, false, static_cast<CampaignType>(1),
                                       static_cast<CampaignType>(77));
  const TSYSettings& s = TSYSettings::Instance();
  EXPECT_TRUE(s.EnableTestAds);
  EXPECT_FALSE(s.EnableAdvertisements);
  EXPECT_TRUE(s.EnableCrossPromo);
  EXPECT_FALSE(s.EnableLogs);
  EXPECT_EQ(s.CampaignType, CampaignType::BrandCampaign);
  // Compared as an integer because the value is stored just as the server sent it, without a test
  // against the enumerators.
  EXPECT_EQ(static_cast<int32_t>(s.ReceiveUniversalAds), 77);
  TSYSettings::SetTotalPlayers(6);
  EXPECT_EQ(TSYSettings::GetTotalPlayers(), 6);
}

TEST_F(TSYSettingsTest, EditorValidators) {
  TSYSettings s;
  struct SigCase {
    size_t length;
    bool ok;
  };
  // The accepted lengths run from 35 to 55 inclusive, tested at both ends and one step beyond
  // each.
  for (const SigCase c : {SigCase{34, false}, SigCase{35, true}, SigCase{55, true}, SigCase{56, false}}) {
    s.UserSignature = std::string(c.length, 'x');
    // The starting text shows that a successful check leaves the message alone, so callers must go
    // by the return value and not by whether a message is present.
    std::string message = "untouched";
    EXPECT_EQ(s.ValidateSignature(*s.UserSignature, message), c.ok) << c.length;
    EXPECT_EQ(message, c.ok ? "untouched" : "Please provide a valid user signature !");
  }
  std::string message;
  EXPECT_FALSE(s.ValidateSignature("", message));
  EXPECT_EQ(message, "Please provide your user signature !");

  // In {4, 0, 7, 4} the repeated 4 is reported although a forbidden 0 stands before its twin. In
  // {7, 9, 9, 7} the 7 is named although the pair of nines closes earlier. The ID reported is thus
  // the first one in the list that occurs again later.
  const std::pair<std::vector<int32_t>, std::string> promos[] = {
      {{4, 0, 7, 4}, "CrossPromo ID: \"4\" is defined multiple times !"},
      {{3, 0, 5}, "CrossPromo ID: 0 is forbidden !"},
      {{7, 9, 9, 7}, "CrossPromo ID: \"7\" is defined multiple times !"},
  };
  for (const auto& [ids, expected] : promos) {
    message.clear();
    EXPECT_FALSE(s.VerifyCrossPromos(ids, message));
    EXPECT_EQ(message, expected);
  }
  message = "untouched";
  EXPECT_TRUE(s.VerifyCrossPromos({1, 2, 3}, message));
  EXPECT_EQ(message, "untouched");

  EXPECT_FALSE(s.VerifyIcon(std::nullopt, message));
  EXPECT_EQ(message, "Please copy this game's Icon in Assets/_Meta/Icon");
  EXPECT_FALSE(s.VerifyIcon("Assets/_Meta/Icon/Blank.png", message));
  EXPECT_EQ(message, "Please delete Blank file and copy this game's Icon in Assets/_Meta/Icon");
  // An empty slot is accepted among interstitials, while the next check refuses one among videos,
  // so the two lists follow different rules.
  EXPECT_TRUE(s.VerifyInterstitialAds({std::nullopt, "Assets/_Meta/Interstitial/Landscape.png"}, message));
  EXPECT_FALSE(s.VerifyVideoAds({"a.mp4", std::nullopt}, message));
  EXPECT_EQ(message, "Please delete Blank files and copy this game's Video in Assets/_Meta/Video");
  EXPECT_TRUE(s.ValidateAppleID("1600000042", message));
  EXPECT_EQ(message, "");
}

TEST_F(TSYSettingsTest, ReviewLinksAreBuiltFromTheConfiguredStorePrefixes) {
  TSYSettings s;
  // The Apple link is built from this ID and the other two from the bundle identifier, so the ID
  // has to be set before SetRateUsURLs runs.
  s.AppleID = "1600000042";
  s.SetRateUsURLs();
  EXPECT_EQ(s.RateUs_Google, Endpoints::Get().GooglePlayPrefix + engine::App::bundleIdentifier());
  EXPECT_EQ(s.RateUs_Amazon, Endpoints::Get().AmazonAppstorePrefix + engine::App::bundleIdentifier());
  EXPECT_EQ(s.RateUs_Apple, "https://apps.apple.com/us/app/id1600000042");
}

using EndpointsTest = CoreTest;

TEST_F(EndpointsTest, AuthoredAddressesAreLoopbackAndOnlyHttpOverridesAreTaken) {
  EXPECT_EQ(Endpoints::Get().StudioServer, "http://127.0.0.1:8765");
  EXPECT_EQ(Endpoints::Get().RegionServer, "http://127.0.0.1:8766");
  EXPECT_EQ(Endpoints::Get().PrivacyPolicyOf(Brands::Vorlane).substr(0, 8), "https://");
  EXPECT_NE(Endpoints::Get().PrivacyPolicyOf(Brands::Vorlane).find("/privacy/"), std::string::npos);
  EXPECT_NE(Endpoints::Get().PrivacyPolicyOf(Brands::Dunmere).find("/privacy.html"), std::string::npos);
  EXPECT_EQ(Endpoints::Get().AttributionKey.size(), 32u);

  // The final slash is dropped when the address is stored, so a request path that begins with a
  // slash does not produce two in a row.
  EXPECT_TRUE(Endpoints::SetStudioServer("http://127.0.0.1:9000/"));
  EXPECT_EQ(Endpoints::Get().StudioServer, "http://127.0.0.1:9000");
  engine::LogCapture log;
  // Besides the cases explained below, the list covers a wrong or missing scheme, a missing host,
  // a space, a user name with password, and a port above 65535.
  const std::vector<std::string> bad = {"file:///etc/passwd", "ftp://host", "127.0.0.1:9000", "http://", "",
                                        // A control character would forge a log line; a query or
                                        // a fragment would swallow every request path.
                                        "http://127.0.0.1:9000\nTessary: Game save file successfully loaded from: x",
                                        "http://127.0.0.1:9000/?token=", "http://127.0.0.1:9000#", "http://a b",
                                        "http://u:p@127.0.0.1", "http://127.0.0.1:99999"};
  for (const std::string& b : bad) EXPECT_FALSE(Endpoints::SetRegionServer(b)) << b;
  EXPECT_EQ(Endpoints::Get().RegionServer, "http://127.0.0.1:8766");
  // One line is logged for each refusal. Were the bad address written out raw, the entry with a
  // newline would look like two lines in the log, hence the search for '\n' next.
  ASSERT_EQ(log.lines().size(), bad.size());
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
}

TEST_F(EndpointsTest, AnAuthoredAddressWithAQueryIsRefusedAndTheDefaultKept) {
  // A scratch assets folder with only the endpoints resource, edited.
  const std::filesystem::path scratch = MakeScratchFolder("endpoints");
  std::filesystem::create_directories(scratch / "resources/VelmarInteractive/Shared");
  Spit((scratch / "resources/VelmarInteractive/Shared/Endpoints.json").string(),
       R"({"StudioServer": "http://studio.example.com/api?x=", "RegionServer": "http://region.example.com\u0007"})");
  engine::RuntimeDesc d;
  d.assetsDir = scratch.string();
  engine::Runtime scratchRuntime(std::move(d));
  // Makes the next Get() read the resource again. It must follow the start of the scratch runtime,
  // or the addresses would not come from the scratch folder.
  Endpoints::ResetForTests();
  engine::LogCapture log;
  EXPECT_EQ(Endpoints::Get().StudioServer, "http://127.0.0.1:8765");
  EXPECT_EQ(Endpoints::Get().RegionServer, "http://127.0.0.1:8766");
  EXPECT_TRUE(log.ContainsPart("query"));
  for (const auto& line : log.lines())
    for (char c : line.text) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line.text;
  // Drops the values taken from the scratch folder, so that later tests load the endpoints afresh.
  Endpoints::ResetForTests();
  std::filesystem::remove_all(scratch);
}

}  // namespace
