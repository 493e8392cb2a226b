// Fuzzes the checks a downloaded or cached house-ad file meets: the picture size read from its
// header, whether its data unpacks to no more than that size needs, whether it is the kind of
// file its creative names, and the decode. A picture that decodes has the size its header says,
// within the cache's limit.
#include <cstdint>
#include <string>

#include "crosspromo/creative_cache.hpp"
#include "engine/texture.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto header = creative_cache::PictureSize(bytes);
  const bool fits = creative_cache::DataFitsHeader(bytes);
  for (const int32_t kind : {1, 2, 4}) creative_cache::LooksLikeCreative(kind, bytes);
  std::string why;
  const auto picture = creative_cache::DecodePicture(bytes, "fuzz.png", &why);
  if (!picture) {
    if (why.empty()) fuzz::Broken("a picture that does not decode says nothing about why");
    return 0;
  }
  if (!header || !fits) fuzz::Broken("a picture decoded without a readable header whose data fits it");
  if (picture->width != header->first || picture->height != header->second)
    fuzz::Broken("the decoded picture's size is not its header's");
  if (picture->width > creative_cache::kMaxPictureSide || picture->height > creative_cache::kMaxPictureSide)
    fuzz::Broken("a picture over the size limit decoded");
  return 0;
}
