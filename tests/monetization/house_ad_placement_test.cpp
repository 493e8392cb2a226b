// A house-ad placement end to end, from the screen's request through the policy and the facade to
// the view on screen: the banner goes first, the view shows the promoted project's own sentence,
// and the game waits under the interstitial until it is closed.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../crosspromo/crosspromo_fixture.hpp"
#include "core/tsy_settings.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "monetization/ad_placement_policy.hpp"

namespace {

using VelmarInteractive::Shared::PlacementNames;
using VelmarInteractive::Shared::PlacementTypes;

class HouseAdPlacementTest : public CrossPromoTest {
 protected:
  // A fetched campaign of two games, each with its icon and its sentences; only B has an
  // interstitial picture.
  VelmarAds& Campaign() {
    const std::vector<CrossPromoURL> list{Creative(1, 1, "1/icon.png", "A"), Creative(2, 1, "2/icon.png", "B"),
                                          Creative(2, 2, "2/inter.png", "B")};
    for (const auto& c : list) Cache(c.FileLink, Sample(c.AdType == 1 ? "1043/icon.png" : "1044/interstitial.png"));
    VelmarAds& ads = Ads();
    ads.crossPromoURLs = list;
    ads.crossPromoData = {CrossPromoData(1), CrossPromoData(2)};
    ads.crossPromoData[0].PromoMessage = {"A one", "A two"};
    ads.crossPromoData[1].PromoMessage = {"B one", "B two"};
    ads.CacheAdPrefabs();
    ads.FetchCompleted = true;
    TSYSettings::Instance().EnableAdvertisements = true;
    TSYSettings::Instance().EnableCrossPromo = true;
    facade->IsInitialized = true;
    log.Clear();
    return ads;
  }
  size_t LineIndex(const std::string& text) const {
    for (size_t i = 0; i < log.lines().size(); ++i)
      if (log.lines()[i].text == text) return i;
    return size_t(-1);
  }
};

TEST_F(HouseAdPlacementTest, AHouseInterstitialHidesTheBannerFirstAndShowsItsProjectsSentence) {
  VelmarAds& ads = Campaign();
  AdsManager::ShowAds({true, PlacementNames::PauseScreen, PlacementTypes::CrossPromo});

  const size_t banner = LineIndex("Tessary: Hide Banner Called ---------->");
  const size_t shown = LineIndex("Tessary: Show CrossPromo Called ----------> Placement Name : PauseScreen");
  ASSERT_NE(banner, size_t(-1));
  ASSERT_NE(shown, size_t(-1));
  EXPECT_LT(banner, shown);
  EXPECT_FALSE(log.ContainsPart("Show Advertisement Called")) << "a house ad that was shown fell back";

  const auto views = engine::SceneObject::FindComponents<VelmarAdsInterstitial>();
  ASSERT_EQ(views.size(), 1u);
  VelmarAdsInterstitial& view = *views.front();
  EXPECT_EQ(view.Components.Name->text, "B");
  const std::string promo = view.Components.PromoText->text;
  EXPECT_TRUE(promo == "B one" || promo == "B two") << promo;
  // Over many picks every sentence of the project comes up, and none of another's.
  std::set<std::string> picked;
  for (int i = 0; i < 40; ++i) picked.insert(ads.GetPromoText(2));
  EXPECT_EQ(picked, (std::set<std::string>{"B one", "B two"}));

  // The game waits under it; the ad's own close wait runs, and closing it lets the game go on.
  rt.Step(1.0 / 60);
  const double gameTime = engine::Time::time();
  for (int i = 0; i < 200; ++i) rt.Step(1.0 / 60);
  EXPECT_TRUE(engine::Time::suspended());
  EXPECT_DOUBLE_EQ(engine::Time::time(), gameTime);
  ASSERT_TRUE(view.Components.CloseBtn->interactable) << "the close wait stood still with the game";
  view.Components.CloseBtn->Click();
  rt.Step(1.0 / 60);
  rt.Step(1.0 / 60);
  EXPECT_FALSE(engine::Time::suspended());
  EXPECT_GT(engine::Time::time(), gameTime);
}

}  // namespace
