// Fuzzes the environments file reader: the bytes become the environments file in a scratch
// folder. Whatever it holds, the catalog has an environment to play in.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "game/level/environments.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFolder scratch;
  const std::string path = scratch / "environments.json";
  fuzz::WriteBytes(path, std::string(fuzz::Bytes(data, size)));
  const game::EnvironmentCatalog catalog = game::LoadEnvironments(path);
  if (catalog.environments.empty()) fuzz::Broken("no environment to play in");
  return 0;
}
