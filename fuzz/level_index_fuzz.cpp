// Fuzzes the level index: the bytes become "index.json" of a scratch levels folder that holds
// one good layout ("good.json") beside it and a file outside it ("../outside.json"). An index
// may only reach layouts inside the levels folder.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "game/level/level_builder.hpp"

namespace {

constexpr const char* kLayout = R"({
  "name": "Good",
  "chain": [{"name": "Player1", "position": [0, 0, 0]}, {"name": "Goal", "position": [0, 0, -20]}],
  "parabolaRoot": [{"name": "A", "role": "kicker"}, {"name": "B", "role": "aim"}, {"name": "C", "role": "receiver"}],
  "defenders": [{"name": "Defender1", "position": [0, 0, -10]}]
})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFolder scratch;
  static const bool ready = [] {
    fuzz::WriteBytes(scratch / "levels/good.json", kLayout);
    std::string outside = kLayout;
    outside.replace(outside.find("Good"), 4, "Outside");
    fuzz::WriteBytes(scratch / "outside.json", outside);
    return true;
  }();
  (void)ready;
  fuzz::WriteBytes(scratch / "levels/index.json", std::string(fuzz::Bytes(data, size)));
  const game::LevelCatalog catalog = game::LoadLevelCatalog(scratch / "levels");
  for (const game::LevelLayout& layout : catalog.layouts)
    if (layout.name != "Good") fuzz::Broken("the index reached a layout outside the levels folder");
  return 0;
}
