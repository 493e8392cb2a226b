// Fuzzes the deployment addresses reader: the bytes become the resource file in a scratch assets
// folder and are loaded as the game loads them. Whatever the file says, both base addresses must
// stay http(s) addresses with a host and no trailing slash.
#include <cstdint>
#include <string>

#include "core/endpoints.hpp"
#include "engine/runtime.hpp"
#include "fuzz_support.hpp"

namespace {

using Env = fuzz::ScratchRuntime;

bool IsBase(const std::string& url) {
  const size_t scheme = url.find("://");
  const bool http = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  return http && scheme != std::string::npos && url.size() > scheme + 3 && url.back() != '/';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchRuntime env;
  fuzz::WriteBytes(env.scratch / "assets/resources/VelmarInteractive/Shared/Endpoints.json",
                   std::string(fuzz::Bytes(data, size)));
  Endpoints::ResetForTests();
  const Endpoints& ep = Endpoints::Get();
  if (!IsBase(ep.StudioServer) || !IsBase(ep.RegionServer))
    fuzz::Broken("a base address that is not http(s) was taken");
  for (int brand = -1; brand <= 4; ++brand) ep.PrivacyPolicyOf(static_cast<VelmarInteractive::Shared::Brands>(brand));
  return 0;
}
