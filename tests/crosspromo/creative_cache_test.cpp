// The house-ad cache's own checks: which file links are plain paths inside their project's
// folder, picture sizes read from headers before anything is decoded, and links as URL paths.
#include <gtest/gtest.h>

#include <string>

#include "crosspromo/creative_cache.hpp"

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
      {"12/" + std::string(256, 'a'), false},
      {"12/" + std::string(255, 'a'), true},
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

TEST(CreativeCacheTest, LinksBecomeUrlPaths) {
  EXPECT_EQ(creative_cache::EncodePath("12/icon.png"), "12/icon.png");
  EXPECT_EQ(creative_cache::EncodePath("12/a b?c#d%.png"), "12/a%20b%3Fc%23d%25.png");
}

}  // namespace
