// Fuzzes the reading of the studio server's mediation key reply and the hand-over of the keys to
// the mediation settings (which start from their built-in values here: the scratch assets folder
// is empty).
#include <cstdint>

#include "core/records.hpp"
#include "engine/runtime.hpp"
#include "fuzz_support.hpp"
#include "sync/json_helper.hpp"
#include "sync/pl_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchRuntime env;
  const auto keys = JsonHelper::FromJson<VelmarInteractive::Shared::MediationData>(fuzz::Bytes(data, size));
  if (!keys) return 0;
  PLSettings::OverrideMediationKeys(*keys);
  PLSettings::Instance().CanSyncMediationKey();
  return 0;
}
