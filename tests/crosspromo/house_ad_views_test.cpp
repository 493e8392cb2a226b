// Rotation and display of house ads over a campaign already in the cache: the positions of the
// five forms, what each view is filled with, the interstitial's close wait, clicks, positioned
// views, the video chain, hiding, and the shows that find no usable file.
#include <filesystem>
#include <fstream>

#include "crosspromo_fixture.hpp"
#include "engine/app.hpp"
#include "engine/resources.hpp"
#include "engine/texture.hpp"
#include "engine/ui.hpp"
#include "engine/video_player.hpp"
#include "core/tsy_settings.hpp"
#include "game/screens/monetization_content.hpp"
#include "monetization/ad_placement_policy.hpp"
#include "platform/analytics_sdk.hpp"
#include "render/ui_renderer.hpp"

namespace {

namespace fs = std::filesystem;
using VelmarInteractive::Shared::AdTypes;
using VelmarInteractive::Shared::PlacementNames;
using VelmarInteractive::Shared::PlacementTypes;

class HouseAdViewsTest : public CrossPromoTest {
 protected:
  // A fetched campaign: the creatives in the cache (the demo's sample files by kind) and the
  // system marked complete.
  VelmarAds& Campaign(std::vector<CrossPromoURL> list, std::vector<CrossPromoData> data = {}) {
    for (const auto& c : list)
      Cache(c.FileLink, Sample(c.AdType == 1 ? "1043/icon.png" : c.AdType == 2 ? "1044/interstitial.png" : "1045/promo.mp4"));
    VelmarAds& ads = Ads();
    ads.crossPromoURLs = std::move(list);
    ads.crossPromoData = std::move(data);
    ads.CacheAdPrefabs();
    ads.FetchCompleted = true;
    log.Clear();
    return ads;
  }
  template <typename View>
  static std::vector<View*> Views() {
    return engine::SceneObject::FindComponents<View>();
  }
  static std::string PictureOf(const engine::Ref<engine::RawImage>& image) {
    return image && image->texture ? image->texture->name : "";
  }

  // [icon A, interstitial A, icon B, video B, interstitial B], indices 0 to 4.
  const std::vector<CrossPromoURL> kFive{Creative(1, 1, "1/icon.png", "A"), Creative(1, 2, "1/inter.png", "A"),
                                         Creative(2, 1, "2/icon.png", "B"), Creative(2, 4, "2/video.mp4", "B"),
                                         Creative(2, 2, "2/inter.png", "B")};
};

TEST_F(HouseAdViewsTest, EachFormRotatesOverItsOwnKindOnItsOwn) {
  VelmarAds& ads = Campaign(kFive);
  const struct {
    const char* form;
    std::function<bool()> show;
    const int32_t* position;
    const int32_t* project;  // nullptr for the forms without one
    std::vector<int32_t> expected;
  } cases[] = {
      {"icon", [&] { return ads.ShowIcon(); }, &ads.currentIcon, nullptr, {0, 2, 0, 2}},
      {"banner", [&] { return ads.ShowBanner(); }, &ads.currentBanner, &ads.currentBannerProject, {0, 2, 0}},
      {"interstitial", [&] { return ads.ShowInterstitial(); }, &ads.currentInterstitial, &ads.currentInterstitialProject,
       {1, 4, 1}},
      {"native", [&] { return ads.ShowNativeAd(); }, &ads.currentNative, &ads.currentNativeProject, {1, 4, 1}},
      {"video", [&] { return ads.ShowVideo(); }, &ads.currentVideo, nullptr, {3, 3, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    std::vector<int32_t> seen;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_TRUE(c.show());
      seen.push_back(*c.position);
      if (c.project) {
        EXPECT_EQ(*c.project, ads.crossPromoURLs[size_t(*c.position)].Project);
      }
    }
    EXPECT_EQ(seen, c.expected);
  }
  // Every show added a view, except the video, which reuses its one.
  EXPECT_EQ(Views<VelmarAdsIcon>().size(), 4u);
  EXPECT_EQ(Views<VelmarAdsInterstitial>().size(), 3u);
  EXPECT_EQ(Views<VelmarAdsVideo>().size(), 1u);
  ads.SelectNextAd(AdTypes::REWARDED, 0);  // no rotation: nothing moves
  EXPECT_EQ(ads.currentIcon, 2);
}

TEST_F(HouseAdViewsTest, ViewsAreFilledFromTheSelectedCreativeAndItsProject) {
  VelmarAds& ads = Campaign(kFive, {CrossPromoData(1), CrossPromoData(2)});
  ads.crossPromoData[1].PromoMessage = {"B one", "B two"};

  // A banner for project B: B's first icon, B's name, one of B's sentences.
  ads.currentBanner = 0;
  ASSERT_TRUE(ads.ShowBanner());
  VelmarAdsBanner* banner = Views<VelmarAdsBanner>().front();
  EXPECT_EQ(PictureOf(banner->Components.Icon), "2/icon.png");
  EXPECT_EQ(banner->Components.Name->text, "B");
  EXPECT_TRUE(banner->Components.PromoText->text == "B one" || banner->Components.PromoText->text == "B two");
  EXPECT_EQ(banner->appURL, "https://play.example.com/2");

  // An interstitial of project A, which has no sentences: A's picture and icon, no text. The
  // large picture is the selected creative's whatever project is asked for.
  ASSERT_TRUE(ads.ShowInterstitial());
  VelmarAdsInterstitial* inter = Views<VelmarAdsInterstitial>().front();
  EXPECT_EQ(PictureOf(inter->Components.AdImage), "1/inter.png");
  EXPECT_EQ(PictureOf(inter->Components.AdBG), "1/inter.png");
  EXPECT_EQ(PictureOf(inter->Components.Icon), "1/icon.png");
  EXPECT_EQ(inter->Components.Name->text, "A");
  EXPECT_EQ(inter->Components.PromoText->text, "");
  EXPECT_EQ(ads.GetInterstitial(2)->name, "1/inter.png");
  EXPECT_EQ(ads.GetPromoText(99), "");

  // Each fill reported its display once, through the facade to the analytics queue.
  EXPECT_EQ(Reports("BANNER", "Displayed", "B"), 1u);
  EXPECT_EQ(Reports("INTERSTITIAL", "Displayed", "A"), 1u);
  const auto queue = platform::QueueFileAnalytics::ReadQueue(rt.dataDir() + "/analytics-queue.jsonl");
  size_t designs = 0;
  for (const auto& e : queue) designs += e.dump().find("VelmarAds:Displayed:Google:BANNER:B") != std::string::npos;
  EXPECT_EQ(designs, 1u);

  // A name from the server is shown cut to a few lines, never inside a character.
  ads.crossPromoURLs[2].Name = std::string(239, 'x') + "\xC3\xA9 and much more";
  ads.currentBanner = 0;
  ASSERT_TRUE(ads.ShowBanner());
  EXPECT_EQ(Views<VelmarAdsBanner>().back()->Components.Name->text, std::string(239, 'x'));
}

TEST_F(HouseAdViewsTest, TheInterstitialClosesOnlyAfterThreeSecondsOfGameTime) {
  Campaign(kFive);
  ASSERT_TRUE(facade->ShowCrosspromoInterstitial());
  engine::Ref<VelmarAdsInterstitial> view(Views<VelmarAdsInterstitial>().front());
  engine::Button& close = *view->Components.CloseBtn;
  EXPECT_FALSE(close.interactable);
  StepSeconds(1.5);
  EXPECT_NEAR(view->Components.CloseFill->fillAmount, 0.5f, 0.03f);
  close.Click();  // locked: nothing happens
  StepSeconds(1.4);
  ASSERT_TRUE(view);
  EXPECT_FALSE(close.interactable);
  EXPECT_LT(view->Components.CloseFill->fillAmount, 1.0f);
  StepSeconds(0.15);
  EXPECT_TRUE(close.interactable);
  EXPECT_EQ(view->Components.CloseFill->fillAmount, 1.0f);
  EXPECT_EQ(view->Timer, 3.0f);
  close.Click();
  rt.Step(1.0 / 60);
  EXPECT_FALSE(view);

  // Slowed game time slows the wait: at half speed 3 s of real time are not enough.
  ASSERT_TRUE(facade->ShowCrosspromoInterstitial());
  engine::Ref<VelmarAdsInterstitial> slow(Views<VelmarAdsInterstitial>().front());
  engine::Time::SetScale(0.5f);
  StepSeconds(3.1);
  EXPECT_FALSE(slow->Components.CloseBtn->interactable);
  StepSeconds(3.0);
  EXPECT_TRUE(slow->Components.CloseBtn->interactable);
}

TEST_F(HouseAdViewsTest, APressOpensTheStorePageOnceAndReportsOneClick) {
  Campaign(kFive);
  ASSERT_TRUE(facade->ShowCrosspromoIcon());
  VelmarAdsIcon* icon = Views<VelmarAdsIcon>().front();
  StepSeconds(0.1);
  icon->Components.DownloadBtn->Click();
  EXPECT_EQ(opened, std::vector<std::string>{"https://play.example.com/1"});
  EXPECT_EQ(Reports("ICON", "Clicked", "A"), 1u);
  StepSeconds(0.1);
  EXPECT_EQ(Views<VelmarAdsIcon>().size(), 1u);  // the icon stays

  // Only web addresses are opened.
  for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "itms-apps://itunes.apple.com/app/id1", ""}) {
    SCOPED_TRACE(url);
    icon->appURL = url;
    icon->OpenURL();
  }
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(Reports("ICON", "Clicked", "A"), 1u);
  EXPECT_TRUE(log.ContainsPart("is not opened: only http and https addresses are"));
}

TEST_F(HouseAdViewsTest, ChainedVideosPlayInOneViewAndOnePressIsOneClick) {
  VelmarAds& ads = Campaign({Creative(1, 4, "1/v1.mp4", "One"), Creative(2, 4, "2/v2.mp4", "Two"),
                             Creative(3, 4, "3/v3.mp4", "Three")});
  ASSERT_TRUE(facade->ShowCrosspromoVideo());
  engine::Ref<VelmarAdsVideo> view(ads.videoPrefab);
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->player->isPlaying());
  const double length = view->player->length();
  ASSERT_GT(length, 1.0);
  // Two clip ends: the second and the third video follow in the same view.
  StepSeconds(2 * length + 0.5);
  ASSERT_TRUE(view);
  EXPECT_EQ(ads.currentVideo, 2);
  EXPECT_EQ(view->player->url, VelmarAds::CachePath(ads.crossPromoURLs[2]));
  EXPECT_TRUE(view->player->isPlaying());
  EXPECT_EQ(view->AppName->text, "Three");
  EXPECT_EQ(Views<VelmarAdsVideo>().size(), 1u);
  for (const char* name : {"One", "Two", "Three"}) EXPECT_EQ(Reports("VIDEO", "Displayed", name), 1u) << name;

  view->gameObject().GetComponentInChildren<engine::Button>(true)->Click();
  EXPECT_EQ(opened, std::vector<std::string>{"https://play.example.com/3"});
  EXPECT_EQ(Reports("VIDEO", "Clicked", "Three"), 1u);
  EXPECT_EQ(Reports("VIDEO", "Clicked", "One") + Reports("VIDEO", "Clicked", "Two"), 0u);

  // A show while a clip plays replaces it in the same view.
  ASSERT_TRUE(facade->ShowCrosspromoVideo());
  EXPECT_EQ(Views<VelmarAdsVideo>().size(), 1u);
  EXPECT_EQ(view->player->url, VelmarAds::CachePath(ads.crossPromoURLs[0]));
}

TEST_F(HouseAdViewsTest, PositionedViewsAreNewAndTheirEndsChainIntoTheKeptView) {
  VelmarAds& ads = Campaign(kFive);
  ASSERT_TRUE(facade->ShowCrosspromoNativeAdWithPosition(100, 200));
  VelmarAdsNative* native = Views<VelmarAdsNative>().front();
  const engine::Vec3 at = native->NativeObject->transform().position();
  EXPECT_NEAR(at.x, 100, 1e-3);
  EXPECT_NEAR(at.y, 200, 1e-3);
  EXPECT_NEAR(at.z, 0, 1e-3);
  const engine::Quat turn = native->NativeObject->transform().rotation();
  EXPECT_NEAR(std::abs(turn.w), 1, 1e-5);

  ASSERT_TRUE(facade->ShowCrosspromoVideoWithPosition(50, 60));
  ASSERT_TRUE(facade->ShowCrosspromoVideoWithPosition(70, 80));
  const std::vector<VelmarAdsVideo*> placed = Views<VelmarAdsVideo>();
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_FALSE(ads.videoPrefab);
  EXPECT_NEAR(placed[0]->VideoObject->transform().position().x, 50, 1e-3);
  EXPECT_NEAR(placed[1]->VideoObject->transform().position().y, 80, 1e-3);
  // A positioned clip's end plays the next video in the kept view, which it creates; the
  // positioned views stay where they were, their clips over.
  StepSeconds(placed[0]->player->length() + 0.3);
  ASSERT_TRUE(ads.videoPrefab);
  EXPECT_EQ(Views<VelmarAdsVideo>().size(), 3u);
  EXPECT_NE(ads.videoPrefab.get(), placed[0]);
  EXPECT_NE(ads.videoPrefab.get(), placed[1]);
  EXPECT_TRUE(ads.videoPrefab->player->isPlaying());
  EXPECT_FALSE(placed[0]->player->isPlaying());
  EXPECT_NEAR(placed[0]->VideoObject->transform().position().x, 50, 1e-3);
}

TEST_F(HouseAdViewsTest, HidingRemovesEveryViewOfTheForm) {
  VelmarAds& ads = Campaign(kFive);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(facade->ShowCrosspromoIcon());
  ASSERT_TRUE(facade->ShowCrosspromoBanner());
  ASSERT_TRUE(facade->ShowCrosspromoVideo());
  facade->HideCrosspromoIcon();
  facade->HideCrosspromoVideo();
  rt.Step(1.0 / 60);
  EXPECT_TRUE(Views<VelmarAdsIcon>().empty());
  EXPECT_TRUE(Views<VelmarAdsVideo>().empty());
  EXPECT_EQ(Views<VelmarAdsBanner>().size(), 1u);
  // The next plain video show makes a new view.
  ASSERT_TRUE(facade->ShowCrosspromoVideo());
  EXPECT_TRUE(ads.videoPrefab);
  EXPECT_EQ(Views<VelmarAdsVideo>().size(), 1u);
}

TEST_F(HouseAdViewsTest, AShowWithoutAUsableFileShowsNothing) {
  const fs::path data = rt.dataDir();
  VelmarAds& ads = Campaign(kFive);
  // The icon was never downloaded, the interstitial does not decode, B's interstitial claims a
  // size no picture of ours has, and the video is gone.
  fs::remove(data / "1" / "icon.png");
  std::ofstream(data / "1" / "inter.png", std::ios::binary) << "<html>not a picture</html>";
  std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x4e\x20\x08\x06\0\0\0", 29);
  std::ofstream(data / "2" / "inter.png", std::ios::binary) << huge;
  fs::remove(data / "2" / "video.mp4");

  EXPECT_FALSE(ads.ShowIcon());           // icon A
  EXPECT_FALSE(ads.ShowInterstitial());   // interstitial A
  EXPECT_FALSE(ads.ShowInterstitial());   // interstitial B
  EXPECT_FALSE(ads.ShowNativeAd());       // interstitial A again
  EXPECT_FALSE(ads.ShowVideo());
  EXPECT_FALSE(ads.ShowVideoWithPosition(1, 2));
  EXPECT_TRUE(ads.ShowIcon());            // icon B is there
  EXPECT_EQ(Views<VelmarAdsIcon>().size(), 1u);
  EXPECT_TRUE(Views<VelmarAdsInterstitial>().empty());
  EXPECT_TRUE(Views<VelmarAdsNative>().empty());
  EXPECT_TRUE(Views<VelmarAdsVideo>().empty());
  EXPECT_TRUE(log.ContainsPart("1/inter.png is not a PNG or JPEG picture"));
  EXPECT_TRUE(log.ContainsPart("2/inter.png is 20000 x 20000 pixels; the limit is 4096 a side"));

  // A house placement whose interstitial cannot be shown falls back to a network interstitial.
  TSYSettings::Instance().EnableAdvertisements = true;
  TSYSettings::Instance().EnableCrossPromo = true;
  facade->IsInitialized = true;
  ads.currentInterstitial = -1;
  log.Clear();
  AdsManager::ShowAds({true, PlacementNames::PauseScreen, PlacementTypes::CrossPromo});
  EXPECT_TRUE(log.Contains("Tessary: Show Advertisement Called ----------> Placement Name : PauseScreen"));
  EXPECT_FALSE(log.ContainsPart("Show CrossPromo Called"));
}

TEST_F(HouseAdViewsTest, ACachedVideoThePlayerCannotPlayIsRemovedForTheNextStart) {
  const fs::path data = rt.dataDir();
  VelmarAds& ads = Campaign(kFive);
  // It starts like an MP4 file, so the fetch kept it; the player finds nothing to play in it.
  std::ofstream(data / "2" / "video.mp4", std::ios::binary) << Mp4Start(std::string(2000, 'x'));
  EXPECT_FALSE(ads.ShowVideo());
  EXPECT_FALSE(fs::exists(data / "2" / "video.mp4"));
  EXPECT_TRUE(log.ContainsPart("2/video.mp4 is unusable and is removed; the next start fetches it again"));
  EXPECT_FALSE(ads.ShowVideoWithPosition(1, 2));

  // A good video plays on, and a missing one is not taken for a broken file.
  Cache("2/video.mp4", Sample("1045/promo.mp4"));
  EXPECT_TRUE(ads.ShowVideo());
  EXPECT_TRUE(fs::exists(data / "2" / "video.mp4"));
}

TEST_F(HouseAdViewsTest, TemplatesFollowTheOrientationAndMustCarryTheirView) {
  VelmarAds& ads = Ads();
  const engine::ScreenOrientation before = engine::Screen::orientation();
  for (auto orientation : {engine::ScreenOrientation::PortraitUpsideDown, engine::ScreenOrientation::LandscapeRight}) {
    engine::Screen::SetOrientation(orientation);
    ads.CacheAdPrefabs();
    const char* suffix = orientation == engine::ScreenOrientation::PortraitUpsideDown ? " (Portrait)" : " (Landscape)";
    const struct {
      const engine::Template* loaded;
      const char* form;
    } cases[] = {{ads.IconPrefab, "IconAd"},
                 {ads.BannerPrefab, "BannerAd"},
                 {ads.InterstitialPrefab, "InterstitialAd"},
                 {ads.NativeAdPrefab, "NativeAd"},
                 {ads.VideoAdPrefab, "VideoAd"}};
    for (const auto& c : cases) {
      ASSERT_NE(c.loaded, nullptr) << c.form << suffix;
      EXPECT_EQ(c.loaded->path(), std::string(VelmarAds::kPrefabFolder) + c.form + suffix);
    }
  }
  // Something else at a view's path leaves the field empty, and that form shows nothing.
  engine::Resources::RegisterTemplate<VelmarAdsBanner>(std::string(VelmarAds::kPrefabFolder) + "IconAd (Landscape)",
                                                       [](engine::SceneObject* parent) {
                                                         return engine::SceneObject::Create("NotAnIcon", parent);
                                                       });
  Campaign(kFive);
  EXPECT_EQ(ads.IconPrefab, nullptr);
  EXPECT_FALSE(ads.ShowIcon());
  EXPECT_TRUE(log.Contains("Quorrel: No icon template is loaded; the house ad is not shown"));
  game::RegisterHouseAdTemplates();
  engine::Screen::SetOrientation(before);
}

TEST_F(HouseAdViewsTest, BeforeTheFetchHasCompletedNothingShowsAndHidesAreHarmless) {
  facade->HideCrosspromoIcon();  // no cross-promotion system yet
  facade->DestroyCrossPromo(AdTypes::REWARDED);
  EXPECT_FALSE(facade->ShowCrosspromoIcon());
  VelmarAds& ads = Campaign(kFive);
  ads.FetchCompleted = false;
  EXPECT_FALSE(facade->IsCrossPromoInitialized());
  EXPECT_FALSE(facade->ShowCrosspromoInterstitial());
  EXPECT_FALSE(facade->ShowCrosspromoVideo());
  EXPECT_TRUE(Views<VelmarAdsInterstitial>().empty());
  EXPECT_EQ(ads.currentInterstitial, -1);
}

// The interstitial's picture, of any shape, is drawn at its own aspect inside its frame (the
// renderer's fit of a preserveAspect picture), over a plain dim, and the name is one fitted line.
TEST_F(HouseAdViewsTest, TheInterstitialPictureKeepsItsShapeInsideItsFrame) {
  const engine::ScreenOrientation before = engine::Screen::orientation();
  for (auto orientation : {engine::ScreenOrientation::Portrait, engine::ScreenOrientation::LandscapeLeft}) {
    engine::Screen::SetOrientation(orientation);
    Ads().CacheAdPrefabs();
    ASSERT_NE(Ads().InterstitialPrefab, nullptr);
    engine::SceneObject* root = engine::Instantiate(*Ads().InterstitialPrefab);
    auto* view = root->GetComponent<VelmarAdsInterstitial>();
    ASSERT_NE(view, nullptr);
    InterstitialData& c = view->Components;
    EXPECT_TRUE(c.AdImage->preserveAspect);
    EXPECT_EQ(c.AdBG->color.a, 0) << "the backdrop shows the creative";
    EXPECT_TRUE(c.Name->ellipsis && !c.Name->wrap);
    const engine::Rect frame = c.AdImage->rectTransform()->rect();
    for (const auto& [w, h] : {std::pair{1080, 1920}, std::pair{1920, 1080}, std::pair{64, 64}}) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      float a0 = 0, b0 = 0, a1 = 1, b1 = 1;
      render::FitAspect(float(w) / float(h), a0, b0, a1, b1, frame.width, frame.height);
      const float drawnW = (a1 - a0) * frame.width, drawnH = (b1 - b0) * frame.height;
      EXPECT_NEAR(drawnW / drawnH, float(w) / float(h), 1e-3f);
      EXPECT_GE(a0, -1e-5f);
      EXPECT_LE(a1, 1 + 1e-5f);
      EXPECT_GE(b0, -1e-5f);
      EXPECT_LE(b1, 1 + 1e-5f);
      // As large as the frame allows: it spans the frame one way.
      EXPECT_TRUE(std::abs(drawnW - frame.width) < 0.01f || std::abs(drawnH - frame.height) < 0.01f);
    }
    engine::DestroyImmediate(root);
  }
  engine::Screen::SetOrientation(before);
}

}  // namespace
