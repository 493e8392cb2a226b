// Fuzzes the skins file reader: the bytes become the skins file in a scratch folder. Whatever it
// holds, the catalog has at least two skins and every skin read has a name.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "game/level/skins.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFolder scratch;
  const std::string path = scratch / "skins.json";
  fuzz::WriteBytes(path, std::string(fuzz::Bytes(data, size)));
  const game::SkinCatalog catalog = game::LoadSkins(path);
  if (catalog.skins.size() < 2) fuzz::Broken("fewer than two skins");
  for (const game::SkinLayout& s : catalog.skins)
    if (s.name.empty()) fuzz::Broken("a skin without a name");
  game::SkinMaterials(catalog.skins);
  return 0;
}
