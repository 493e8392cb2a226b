// Fuzzes the editor bookkeeping file: the bytes become "ProjectSettings/ProjectMeta.asset" beside
// a scratch data folder and are read, then asked about, as the editor tools do.
#include <cstdint>
#include <string>

#include "core/shared_utils.hpp"
#include "engine/runtime.hpp"
#include "fuzz_support.hpp"

namespace {

using VelmarInteractive::Shared::SharedUtils;

using Env = fuzz::ScratchRuntime;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchRuntime env;
  fuzz::WriteBytes(SharedUtils::GetSavePath(), std::string(fuzz::Bytes(data, size)));
  SharedUtils::GetMeta();
  SharedUtils::IsSynced(SharedUtils::SyncTypes::Project, "Google", false);
  SharedUtils::IsSynced(SharedUtils::SyncTypes::Interstitial, "Apple", true);
  return 0;
}
