// Fuzzes the kit settings asset reader: bytes that parse as JSON are read as a settings asset,
// and the editor validators run over what was read. Values the reader takes must be in the
// ranges it promises: time scales finite and not negative.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/tsy_settings.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFolder scratch;  // quiets the log; the reader itself touches no files
  const auto parsed = fuzz::ParseJson(fuzz::Bytes(data, size));
  if (!parsed) return 0;

  const TSYSettings s = TSYSettings::FromJson(*parsed, "fuzz/TSYSettings.json");
  for (float scale : {s.DefaultTimeScale, s.PauseTimeScale})
    if (!std::isfinite(scale) || scale < 0) fuzz::Broken("a time scale outside 0..max was taken");

  std::string message;
  s.ValidateSignature(s.UserSignature.value_or(""), message);
  s.ValidateBundleIdentifier(s.Brand, message);
  s.ValidateAppleID(s.AppleID.value_or(""), message);
  s.VerifyIcon(s.Icon, message);
  s.VerifyStatements(s.PromoText_1.value_or(""), message);
  s.VerifyInterstitialAds(s.InterstitialAds, message);
  s.VerifyVideoAds(s.VideoAds, message);
  s.VerifyCrossPromos(s.ProjectIDs, message);
  return 0;
}
