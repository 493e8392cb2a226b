// Fuzzes the key-value store file: the bytes become the store's file, the store opens it and every
// stored key is read with each typed getter. One change then rewrites the file, and a second store
// opened on it must read every other key exactly as the first one did.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/key_value_store.hpp"
#include "fuzz_support.hpp"

namespace {

struct Reading {
  bool has;
  int32_t i;
  float f;
  std::string s;
  bool operator==(const Reading& o) const {
    // Floats compare as bit patterns, so that -0 and 0 differ.
    return has == o.has && i == o.i && std::bit_cast<uint32_t>(f) == std::bit_cast<uint32_t>(o.f) && s == o.s;
  }
};

Reading Read(const engine::KeyValueStore& store, const std::string& key) {
  return {store.HasKey(key), store.GetInt(key, -7), store.GetFloat(key, -7.5f), store.GetString(key, "fallback")};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFolder scratch;
  const std::string bytes(fuzz::Bytes(data, size));
  fuzz::ClearFolder(scratch.path());
  const std::string path = scratch / "prefs.json";
  fuzz::WriteBytes(path, bytes);

  // The keys come from the same parse the store does; a refused file simply has none.
  std::vector<std::string> keys = {"ConsentGiven", "MusicVolume", ""};
  if (auto parsed = fuzz::ParseJson(bytes); parsed && parsed->is_object())
    for (const auto& item : parsed->items()) keys.push_back(item.key());

  std::vector<Reading> before;
  {
    engine::KeyValueStore store(path);
    for (const std::string& key : keys) before.push_back(Read(store, key));
    store.SetInt("fuzz-written", 1);
    if (!store.saved()) fuzz::Broken("the store could not write its scratch file");
  }

  engine::KeyValueStore reopened(path);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == "fuzz-written") continue;
    if (!(Read(reopened, keys[i]) == before[i])) fuzz::Broken("a value changed when the store rewrote its file");
  }
  if (reopened.GetInt("fuzz-written") != 1) fuzz::Broken("the written value did not read back");
  return 0;
}
