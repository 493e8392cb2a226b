// The house-ad cache's own checks: which file links are plain paths inside their project's
// folder, picture sizes read from headers before anything is decoded, and links as URL paths.
#include <gtest/gtest.h>

#include <string>

#include "crosspromo/creative_cache.hpp"
#include "engine/texture.hpp"
#include "test_pictures.hpp"

namespace {

using creative_cache::IsSafeFileLink;
using creative_cache::PictureSize;

TEST(CreativeCacheTest, OnlyPlainPathsInsideTheProjectsFolderAreSafe) {
  const struct {
    std::string link;
    bool safe;
  } cases[] = {
      {"12/icon.png", true},
      {"12/sub/icon.png", true},
      {"12/icon with spaces.png", true},
      {"12/..icon.png", true},  // a name that merely starts with dots
      {"12", false},
      {"12/", false},
      {"", false},
      {"/12/icon.png", false},
      {"../12/icon.png", false},
      {"12/../13/icon.png", false},
      {"12/./icon.png", false},
      {"12/sub/..", false},
      {"12//icon.png", false},
      {"12\\icon.png", false},
      {"13/icon.png", false},
      {"012/icon.png", false},
      {"+12/icon.png", false},
      {std::string("12/ic\0on.png", 12), false},
      {"12/ic\ron.png", false},
      {"12/ic\x7f" "on.png", false},
      // A file name leaves room for the suffix of the temporary file it is written under.
      {"12/" + std::string(255, 'a'), false},
      {"12/" + std::string(201, 'a'), false},
      {"12/" + std::string(200, 'a'), true},
      {"12/" + std::string(255, 'a') + "/icon.png", true},
      {"12/" + std::string(256, 'a') + "/icon.png", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeFileLink(c.link, 12), c.safe) << '"' << c.link << '"';
  EXPECT_TRUE(IsSafeFileLink("-4/icon.png", -4));
}

TEST(CreativeCacheTest, PictureSizesComeFromTheHeader) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x02\0\0\0\x01\0\x08\x06\0\0\0", 29);
  EXPECT_EQ(PictureSize(png), (std::pair<int, int>{512, 256}));
  // A JPEG: start, an application segment, then the frame header (height 270, width 480).
  const std::string jpeg("\xFF\xD8\xFF\xE0\0\x04\0\0\xFF\xC0\0\x11\x08\x01\x0e\x01\xe0\x03", 18);
  EXPECT_EQ(PictureSize(jpeg), (std::pair<int, int>{480, 270}));
  for (const std::string& broken : {std::string("GIF89a......................"), png.substr(0, 20),
                                    std::string("\xFF\xD8\xFF\xDA\0\x02", 6), std::string("\xFF\xD8\xFF\xE0\0\x01", 6),
                                    std::string()})
    EXPECT_FALSE(PictureSize(broken));
  std::string why;
  EXPECT_FALSE(creative_cache::DecodePicture(png, "12/icon.png", &why));  // the header alone does not decode
  EXPECT_EQ(why, "12/icon.png does not decode");
}

TEST(CreativeCacheTest, PictureDataIsUnpackedOnlyAsFarAsItsSizeNeeds) {
  using creative_cache::DataFitsHeader;
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "plain");
    const std::string exact = Png(33, 17, 0x40, 0, interlaced);
    EXPECT_TRUE(DataFitsHeader(exact));
    EXPECT_TRUE(creative_cache::DecodePicture(exact, "12/icon.png"));
    std::string why;
    EXPECT_FALSE(DataFitsHeader(Png(33, 17, 0x40, 1, interlaced), &why));
    EXPECT_EQ(why, interlaced ? "its picture data unpacks to more than the 2278 bytes its size needs"
                              : "its picture data unpacks to more than the 2261 bytes its size needs");
  }
  // 64 x 64 on its header, 64 MB of picture data: refused, and not by decoding it.
  const std::string bomb = Png(64, 64, 0x40, 64u << 20);
  EXPECT_LT(bomb.size(), 128u * 1024);
  std::string why;
  EXPECT_FALSE(creative_cache::DecodePicture(bomb, "12/inter.png", &why));
  EXPECT_EQ(why, "12/inter.png is refused: its picture data unpacks to more than the 16448 bytes its size needs");

  // A JPEG with more scans than a picture needs.
  std::string scans("\xFF\xD8", 2);
  for (int i = 0; i < creative_cache::kMaxJpegScans; ++i) scans += "\xFF\xDA\x01";
  EXPECT_TRUE(DataFitsHeader(scans));
  scans += "\xFF\xDA";
  EXPECT_FALSE(DataFitsHeader(scans, &why));
  EXPECT_EQ(why, "it has more than 256 scans");
}

TEST(CreativeCacheTest, ACreativeMustBeThePictureOrVideoItsKindNames) {
  const std::string html = "<!DOCTYPE html><html><body>Down for maintenance</body></html>";
  const std::string png = Png(2, 2);
  const std::string jpeg("\xFF\xD8\xFF\xE0\0\x04\0\0\xFF\xC0\0\x11\x08\x01\x0e\x01\xe0\x03", 18);
  const struct {
    const char* name;
    int32_t adType;
    std::string bytes;
    bool fits;
  } cases[] = {
      {"PNG icon", 1, png, true},
      {"JPEG interstitial", 2, jpeg, true},
      {"HTML icon", 1, html, false},
      {"HTML interstitial", 2, html, false},
      {"HTML video", 4, html, false},
      {"PNG as a video", 4, png, false},
      {"MP4 as an icon", 1, Mp4Start("rest"), false},
      {"MP4", 4, Mp4Start("rest"), true},
      {"QuickTime", 4, std::string("\0\0\0\x08wide\0\0\0\0mdat", 16), true},
      {"WebM", 4, std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81", 8), true},
      {"AVI", 4, std::string("RIFF\x10\0\0\0AVI LIST", 16), true},
      {"empty video", 4, "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(creative_cache::LooksLikeCreative(c.adType, c.bytes), c.fits) << c.name;
}

TEST(CreativeCacheTest, LinksBecomeUrlPaths) {
  EXPECT_EQ(creative_cache::EncodePath("12/icon.png"), "12/icon.png");
  EXPECT_EQ(creative_cache::EncodePath("12/a b?c#d%.png"), "12/a%20b%3Fc%23d%25.png");
}

}  // namespace
