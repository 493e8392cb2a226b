// Fuzzes the save file: the bytes become "SavedGame.json" in a scratch data folder and the game
// loads it. Beyond not crashing, loading must settle (the file it leaves behind loads to the same
// record), and a record the loader accepted must survive a save and a load unchanged (values
// beyond what play reaches come back clamped).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "core/save_system.hpp"
#include "engine/runtime.hpp"
#include "fuzz_support.hpp"

namespace {

using Env = fuzz::ScratchRuntime;

// The record as the file would hold it; floats keep their exact value in this form.
std::string Text(const SaveData& s) { return TSY_SaveSystem::Serialize(s); }

std::string LoadFresh() {
  SaveData::Instance = std::make_unique<SaveData>();
  TSY_SaveSystem::LoadProgress();
  return Text(*SaveData::Instance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchRuntime env;
  const std::string bytes(fuzz::Bytes(data, size));
  const std::string dataDir = env.runtime.dataDir();
  fuzz::ClearFolder(dataDir);

  fuzz::WriteBytes(TSY_SaveSystem::GetSavePath(), bytes);
  const std::string first = LoadFresh();
  if (LoadFresh() != first) fuzz::Broken("loading the file left by a load gave a different record");

  // The same values with the right digest: the loader must take them as they are.
  if (auto parsed = fuzz::ParseJson(bytes)) {
    SaveData record;
    bool readable = true;
    try {
      record.OverwriteFromJson(*parsed);
    } catch (const std::exception&) {
      readable = false;
    }
    if (readable) {
      fuzz::ClearFolder(dataDir);
      SaveData::Instance = std::make_unique<SaveData>(record);
      TSY_SaveSystem::SaveProgress();
      // Values beyond what play reaches come back clamped; everything else unchanged.
      SaveData expected = *SaveData::Instance;
      for (int32_t* v : {&expected.Level, &expected.SubLevel, &expected.LastSelectedSkin, &expected.VelmarAdsCounter,
                         &expected.VelmarAdsConditionalCounter})
        *v = std::clamp(*v, 0, TSY_SaveSystem::kMaxProgress);
      expected.Coins = std::clamp(expected.Coins, 0, TSY_SaveSystem::kMaxCoins);
      if (LoadFresh() != Text(expected)) fuzz::Broken("a saved record did not load back as saved (clamped)");
    }
  }
  SaveData::Instance.reset();
  return 0;
}
