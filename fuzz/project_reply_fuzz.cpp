// Fuzzes the reading of the studio server's project record reply (any bytes, as the server may
// send them): the reader either refuses the reply or gives a record.
#include <cstdint>

#include "core/shared_utils.hpp"
#include "fuzz_support.hpp"
#include "sync/tsy_initializer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFolder scratch;  // quiets the log
  const auto text = fuzz::Bytes(data, size);
  VelmarInteractive::Shared::SharedUtils::HasError_TSY(text, false);
  TSY_Initializer::TSYVariables::FromJson(text);
  return 0;
}
