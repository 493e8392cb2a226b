// Fuzzes the analytics settings asset reader: bytes that parse as JSON are read as the asset. The
// queue file it names must stay a plain file name, so the queue cannot leave the data folder.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "platform/analytics_sdk.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFolder scratch;  // quiets the log
  const auto parsed = fuzz::ParseJson(fuzz::Bytes(data, size));
  if (!parsed) return 0;
  const platform::AnalyticsConfig c = platform::AnalyticsSettings::FromJson(*parsed, "fuzz/Analytics.json");
  const std::string& name = c.queueFileName;
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
    fuzz::Broken("a queue file name that is not a plain file name was taken");
  return 0;
}
