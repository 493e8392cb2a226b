// Fuzzes the reading of the consent-region service's reply: a reply is either read, refused with
// a reason, or has nothing to read; never read and refused at once.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "monetization/pl_privacy_consent.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFolder scratch;  // quiets the log
  std::string error = "left over";
  const auto reply = PL_PrivacyConsent::GoogleServiceResponse::FromJson(fuzz::Bytes(data, size), &error);
  if (reply && !error.empty()) fuzz::Broken("a reply was read and refused at once");
  PL_PrivacyConsent::GoogleServiceResponse::FromJson(fuzz::Bytes(data, size), nullptr);
  return 0;
}
