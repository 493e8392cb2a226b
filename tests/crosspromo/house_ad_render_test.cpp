// A house video drawn by the window backend (offscreen): the clip's pictures appear on the video
// view's surface and move on as it plays.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "crosspromo/velmar_ads.hpp"
#include "crosspromo/velmar_ads_views.hpp"
#include "engine/resources.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/video_player.hpp"
#include "game/screens/monetization_content.hpp"
#include "render/sdl_backend.hpp"
#include "render/pin_graphics_driver.hpp"

namespace {

// Averages the frame's pixels inside r. Rect y grows upward while pixel rows count down from the
// top, so the rows are flipped: with h = 720 and y from 100 to 300, rows 424 to 615 are read. The
// 4-pixel inset keeps blended edges out of the mean.
engine::Color MeanOver(const engine::Texture& frame, const engine::Rect& r) {
  double red = 0, green = 0, blue = 0;
  int n = 0;
  const int h = frame.height;
  for (int y = int(std::ceil(h - r.yMax())) + 4; y < int(h - r.yMin()) - 4; ++y)
    for (int x = int(std::ceil(r.xMin())) + 4; x < int(r.xMax()) - 4; ++x) {
      const engine::Color c = frame.GetPixel(x, y);
      red += c.r, green += c.g, blue += c.b;
      ++n;
    }
  // A rect too small for the inset leaves n at 0; the default colour is returned instead of
  // dividing by zero.
  return n ? engine::Color{float(red / n), float(green / n), float(blue / n), 1} : engine::Color{};
}

TEST(HouseAdRenderTest, AHouseVideoPlaysOntoItsView) {
  render::SdlBackendDesc desc;
  desc.offscreen = true;
  desc.audio = false;
  std::string error;
  auto backend = render::SdlBackend::Create(desc, &error);
  if (!backend) GTEST_SKIP() << "neither a display nor SDL's offscreen driver works: " << error;
  // Kept for ReadPixels, since ownership moves into the runtime below; the pointer is good only
  // while rt lives.
  render::SdlBackend* sdl = backend.get();
  testing_support::PinGraphicsDriver();
  engine::RuntimeDesc rd;
  rd.backend = std::move(backend);
  engine::Runtime rt(std::move(rd));
  game::RegisterHouseAdTemplates();

  const engine::Template* tmpl =
      engine::Resources::LoadTemplate(VelmarAds::kPrefabFolder + std::string("VideoAd (Portrait)"));
  ASSERT_TRUE(tmpl && tmpl->RootIs<VelmarAdsVideo>());
  auto* view = engine::Instantiate(*tmpl)->GetComponent<VelmarAdsVideo>();
  ASSERT_TRUE(view && view->player && view->player->targetImage);
  // The clip is handed to the view directly, so no campaign, cache or rotation takes part.
  view->BuildAd(PASSCHAIN_SOURCE_DIR "/assets/studio-catalog/ads/1045/promo.mp4", "Dribble Dash",
                "https://play.example.com/1045");
  ASSERT_TRUE(view->player->isPlaying());

  for (int i = 0; i < 3; ++i) rt.Step(1.0 / 60);
  const engine::Rect surface = view->player->targetImage->rectTransform()->screenRect();
  auto first = sdl->ReadPixels();
  ASSERT_TRUE(first);
  // Dribble Dash's clip is red: the surface shows it, not the black screen behind it.
  const engine::Color shown = MeanOver(*first, surface);
  EXPECT_GT(shown.r, 0.35f);
  // Brightness alone is not enough: a grey of 0.5 passes the first check but fails this one,
  // needing more than 0.65.
  EXPECT_GT(shown.r, shown.g + 0.15f);
  ASSERT_TRUE(view->player->targetImage->texture);
  const uint64_t version = view->player->targetImage->texture->version;

  // Two seconds on, the picture has moved on.
  for (int i = 0; i < 120; ++i) rt.Step(1.0 / 60);
  // The version shows that the texture was updated; the pixel comparison below shows that the
  // change reached the drawn frame.
  EXPECT_NE(view->player->targetImage->texture->version, version);
  auto later = sdl->ReadPixels();
  ASSERT_TRUE(later);
  double difference = 0;
  for (size_t i = 0; i < later->pixels.size(); ++i) difference += std::abs(int(later->pixels[i]) - int(first->pixels[i]));
  // Summed over the whole frame, so 100 values that each move by 11 are enough.
  EXPECT_GT(difference, 1000);
}

}  // namespace
