// Fuzzes the mediation settings asset reader: bytes that parse as JSON are read as a settings
// asset, then the editor checks run over what was read.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "sync/pl_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFolder scratch;  // quiets the log; the reader itself touches no files
  const auto parsed = fuzz::ParseJson(fuzz::Bytes(data, size));
  if (!parsed) return 0;

  PLSettings s = PLSettings::FromJson(*parsed, "fuzz/PLSettings.json");
  std::string message;
  s.CanGetIDs();
  s.CanSyncMediationKey();
  s.ValidateSignature(s.UserSignature.value_or(""), message);
  s.ValidateBrand(s.Brand, message);
  return 0;
}
