// The player's progress: one current record in memory, kept in "SavedGame.json" in the
// persistent data folder and protected against hand editing by a SHA-256 digest. Every save
// replaces the whole file atomically, so a crash leaves either the old file or the new one.
// The digest ignores the two volumes, so a hand-edited volume is accepted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Whether one roster player may be selected without buying.
struct PlayerData {
  bool isUnlocked = false;
  friend bool operator==(const PlayerData&, const PlayerData&) = default;
};

// The progress record. Members are in file order.
class SaveData {
 public:
  static inline std::unique_ptr<SaveData> Instance;  // the current record; empty before start-up

  float MusicVolume = 1.0f;  // raw music slider value
  float SFXVolume = 1.0f;    // raw effects slider value
  // The settings' "reduce motion" switch. Written only when on (so a file with it off reads as
  // one from before the switch) and, like the volumes, not covered by the digest.
  bool ReduceMotion = false;
  int32_t Level = 0;         // 0-based index of the level to play next
  int32_t SubLevel = 0;      // sub-level reached inside the current level
  int32_t Coins = 0;         // coin balance
  int32_t LastSelectedSkin = 0;
  std::vector<PlayerData> PlayersData;  // one per roster player, in roster order
  int32_t VelmarAdsCounter = 0;
  int32_t VelmarAdsConditionalCounter = 0;  // rotation counter of the conditional house-ad placement
  std::string hashOfSaveData;  // 64 lower-case hex digits

  SaveData() = default;
  // Defaults (volumes 1.0, empty digest), then the given progress values.
  SaveData(int32_t level, int32_t sublevel, int32_t coins, std::vector<PlayerData> playersData,
           int32_t velmarAdsCounter, int32_t velmarAdsConditionalCounter, int32_t lastSelectedSkin);

  // The ten members in file order.
  nlohmann::ordered_json ToJson() const;
  // Overwrites the members present in data; absent and unknown members are left alone. A volume
  // that is not a finite float is logged and replaced by the default. Throws std::runtime_error
  // naming the member when another one has the wrong type or range (the record is then unchanged).
  void OverwriteFromJson(const nlohmann::json& data);
};

// Class-wide operations on SaveData::Instance, which must exist (an empty one is created on demand).
class TSY_SaveSystem {
 public:
  static constexpr const char* kFileName = "SavedGame.json";
  // A save file holds a few numbers and one flag per roster player; a larger one is unreadable.
  static constexpr size_t kMaxFileBytes = size_t(1) << 20;
  // Beyond what play reaches: a loaded value outside [0, kMaxProgress] (coins: [0, kMaxCoins])
  // is brought into that range with a warning, so no later count can overflow.
  static constexpr int32_t kMaxProgress = 1'000'000;
  static constexpr int32_t kMaxCoins = 1'000'000'000;

  // Stores the digest in hashOfSaveData and rewrites the file. A write failure is logged as an
  // engine error, leaves the previous file in place and answers false; so does every save of a
  // run whose start-up could not read the file (WritesHeld).
  static bool SaveProgress();
  // Whether the last SaveProgress of this run did not reach the disk (false before the first
  // one, when the file on disk is what LoadProgress read).
  static bool LastSaveFailed();
  // Whether this run leaves the save file alone: LoadProgress met an I/O error (too many open
  // files, EIO, no memory, no permission) reading it, so its content is unknown, not bad.
  static bool WritesHeld();
  // The digest copy: the current progress with both volumes at 1.0 and no digest.
  static SaveData SaveObjectCreator();
  // Indented JSON of the digest copy; the text the digest is computed over.
  static std::string SaveObjectJSON();
  // SHA-256 of the UTF-8 bytes of saveContent, 64 lower-case hex digits.
  static std::string HashGenerator(const std::string& saveContent);
  // Reads the file into the current record; a digest mismatch resets progress to defaults. A
  // file that was read and is unusable (a link, a pipe, a device, over kMaxFileBytes, not JSON,
  // nested too deeply) is kept aside as "SavedGame.json.corrupt-<unix time>" (the last few such
  // copies are kept) and handled as a mismatch. A read that fails with an I/O error leaves the
  // file in place and the record at its defaults, and holds every save of the run (WritesHeld).
  // Values a valid file holds beyond what play reaches are clamped. Without a file, creates one.
  static void LoadProgress();
  static void DeleteProgress();  // deletes the save file if it exists
  // The progress the save file on disk holds, as the next start would load it (the defaults
  // when its digest does not match), without touching the current record. Nothing, with *error
  // set, when there is no readable file.
  static std::optional<SaveData> ReadSavedFile(std::string* error = nullptr);
  static std::string GetSavePath();  // "<persistent data folder>/SavedGame.json"

  // The indented form shared by the file and the digest text.
  static std::string Serialize(const SaveData& data);
};
