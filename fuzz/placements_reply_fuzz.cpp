// Fuzzes the reading of the studio server's placement table reply: the wrapped array of rows is
// taken whole or refused, and a taken table keeps every row of the reply.
#include <cstdint>

#include "core/records.hpp"
#include "fuzz_support.hpp"
#include "sync/json_helper.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFolder scratch;  // quiets the log
  const auto text = fuzz::Bytes(data, size);
  const auto rows = JsonHelper::FromJson<VelmarInteractive::Tessary::AdPlacementsServer>(text);
  if (!rows) return 0;
  const auto parsed = fuzz::ParseJson(text);
  if (!parsed || rows->size() != parsed->at("Data").size()) fuzz::Broken("a taken table lost or gained rows");
  // What the game writes back must read back the same.
  if (JsonHelper::FromJson<VelmarInteractive::Tessary::AdPlacementsServer>(JsonHelper::ToJson(*rows)) != rows)
    fuzz::Broken("a placement table did not survive writing and reading");
  return 0;
}
