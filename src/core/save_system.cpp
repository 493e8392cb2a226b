// The save file: indented JSON of the progress record with a SHA-256 digest, replaced
// atomically on every save and checked on every load.
#include "core/save_system.hpp"

#include <openssl/evp.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "core/shared_utils.hpp"
#include "engine/app.hpp"
#include "engine/file_util.hpp"
#include "engine/json_parse.hpp"
#include "engine/log.hpp"

using VelmarInteractive::Shared::SharedUtils;
namespace fs = std::filesystem;

namespace {

// A float as the double with the same shortest decimal text, so 0.7f is written "0.7" rather
// than "0.699999988079071" and reads back as the same float.
double FloatForJson(float f) {
  if (!std::isfinite(f)) return double(f);
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
  *end = '\0';
  return std::strtod(buf, nullptr);
}

[[noreturn]] void Bad(const std::string& member, const std::string& why) {
  throw std::runtime_error("member \"" + member + "\" " + why);
}

int32_t ReadInt(const nlohmann::json& v, const std::string& member) {
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())) return int32_t(v.get<uint64_t>());
  } else if (v.is_number_integer()) {
    const auto i = v.get<int64_t>();
    if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max()) return int32_t(i);
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && d >= std::numeric_limits<int32_t>::min() &&
        d <= std::numeric_limits<int32_t>::max())
      return int32_t(d);
  }
  Bad(member, "is not a 32-bit integer");
}

// A volume is not covered by the digest, so a bad one costs only itself: the default is used
// and the progress is kept.
float ReadVolume(const nlohmann::json& v, const std::string& member, float fallback) {
  if (v.is_number()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && std::fabs(d) <= double(std::numeric_limits<float>::max())) return float(d);
  }
  engine::Log::Warning("Save file member \"" + member + "\" is not a finite number (" + v.dump().substr(0, 40) +
                       "); using the default volume");
  return fallback;
}

// Moves an unusable save file out of the way so that it can be recovered by hand.
void KeepAside(const std::string& path, const std::optional<std::string>& text, const std::string& reason) {
  std::string error;
  const auto aside = engine::KeepAside(path, text ? &*text : nullptr, &error);
  if (!aside) {
    engine::Log::Error("Save file " + path + " cannot be read (" + reason + ") and cannot be kept aside: " + error);
    return;
  }
  engine::Log::Warning("Save file " + path + " cannot be read (" + reason + "); kept as " + *aside);
}

// The digest has no key, so a hand-made file with a valid digest may hold values no play can
// reach; they are brought into range (the file stays as it is until the next save).
void ClampToReach(SaveData& s, bool log) {
  auto clamp = [&](int32_t& v, int32_t hi, const char* member) {
    const int32_t to = v < 0 ? 0 : v > hi ? hi : v;
    if (to == v) return;
    if (log)
      engine::Log::Warning("Save file member \"" + std::string(member) + "\" is " + std::to_string(v) +
                           ", which play cannot reach; using " + std::to_string(to));
    v = to;
  };
  clamp(s.Level, TSY_SaveSystem::kMaxProgress, "Level");
  clamp(s.SubLevel, TSY_SaveSystem::kMaxProgress, "SubLevel");
  clamp(s.Coins, TSY_SaveSystem::kMaxCoins, "Coins");
  clamp(s.LastSelectedSkin, TSY_SaveSystem::kMaxProgress, "LastSelectedSkin");
  clamp(s.VelmarAdsCounter, TSY_SaveSystem::kMaxProgress, "VelmarAdsCounter");
  clamp(s.VelmarAdsConditionalCounter, TSY_SaveSystem::kMaxProgress, "VelmarAdsConditionalCounter");
}

// The save file whose start-up read failed for a reason that says nothing about the file: it is
// not written over for the rest of the run. Empty when every save may write.
std::string g_heldPath;
bool g_heldLogged = false;
bool g_lastSaveFailed = false;

SaveData& Current() {
  if (!SaveData::Instance) SaveData::Instance = std::make_unique<SaveData>();
  return *SaveData::Instance;
}

// Progress goes back to the defaults: the record is reset in place (references to it stay
// valid), the file rewritten, and the player told why.
void ResetProgress() {
  Current() = SaveData();
  TSY_SaveSystem::DeleteProgress();
  TSY_SaveSystem::SaveProgress();
  engine::Log::Warning("Save file modification detected, Resetting your progress !");
}

}  // namespace

SaveData::SaveData(int32_t level, int32_t sublevel, int32_t coins, std::vector<PlayerData> playersData,
                   int32_t velmarAdsCounter, int32_t velmarAdsConditionalCounter, int32_t lastSelectedSkin)
    : Level(level), SubLevel(sublevel), Coins(coins), LastSelectedSkin(lastSelectedSkin),
      PlayersData(std::move(playersData)), VelmarAdsCounter(velmarAdsCounter),
      VelmarAdsConditionalCounter(velmarAdsConditionalCounter) {}

nlohmann::ordered_json SaveData::ToJson() const {
  nlohmann::ordered_json players = nlohmann::ordered_json::array();
  for (const auto& p : PlayersData) players.push_back({{"isUnlocked", p.isUnlocked}});
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["MusicVolume"] = FloatForJson(MusicVolume);
  j["SFXVolume"] = FloatForJson(SFXVolume);
  if (ReduceMotion) j["ReduceMotion"] = true;
  j["Level"] = Level;
  j["SubLevel"] = SubLevel;
  j["Coins"] = Coins;
  j["LastSelectedSkin"] = LastSelectedSkin;
  j["PlayersData"] = std::move(players);
  j["VelmarAdsCounter"] = VelmarAdsCounter;
  j["VelmarAdsConditionalCounter"] = VelmarAdsConditionalCounter;
  j["hashOfSaveData"] = hashOfSaveData;
  return j;
}

void SaveData::OverwriteFromJson(const nlohmann::json& data) {
  if (!data.is_object()) throw std::runtime_error("the file is not a JSON object");
  SaveData next = *this;  // committed only when every member read well
  auto find = [&](const char* member) -> const nlohmann::json* {
    auto it = data.find(member);
    return it == data.end() ? nullptr : &*it;
  };
  const SaveData defaults;
  if (auto* v = find("MusicVolume")) next.MusicVolume = ReadVolume(*v, "MusicVolume", defaults.MusicVolume);
  if (auto* v = find("SFXVolume")) next.SFXVolume = ReadVolume(*v, "SFXVolume", defaults.SFXVolume);
  if (auto* v = find("ReduceMotion")) {
    if (v->is_boolean()) {
      next.ReduceMotion = v->get<bool>();
    } else {
      engine::Log::Warning("Save file member \"ReduceMotion\" is not true or false (" + v->dump().substr(0, 40) +
                           "); leaving the switch off");
      next.ReduceMotion = false;
    }
  }
  if (auto* v = find("Level")) next.Level = ReadInt(*v, "Level");
  if (auto* v = find("SubLevel")) next.SubLevel = ReadInt(*v, "SubLevel");
  if (auto* v = find("Coins")) next.Coins = ReadInt(*v, "Coins");
  if (auto* v = find("LastSelectedSkin")) next.LastSelectedSkin = ReadInt(*v, "LastSelectedSkin");
  if (auto* v = find("PlayersData")) {
    if (!v->is_array()) Bad("PlayersData", "is not a list");
    next.PlayersData.clear();
    for (const auto& e : *v) {
      if (!e.is_object()) Bad("PlayersData", "holds an entry that is not an object");
      PlayerData p;
      if (auto it = e.find("isUnlocked"); it != e.end()) {
        if (!it->is_boolean()) Bad("PlayersData.isUnlocked", "is not true or false");
        p.isUnlocked = it->get<bool>();
      }
      next.PlayersData.push_back(p);
    }
  }
  if (auto* v = find("VelmarAdsCounter")) next.VelmarAdsCounter = ReadInt(*v, "VelmarAdsCounter");
  if (auto* v = find("VelmarAdsConditionalCounter"))
    next.VelmarAdsConditionalCounter = ReadInt(*v, "VelmarAdsConditionalCounter");
  if (auto* v = find("hashOfSaveData")) {
    if (!v->is_string()) Bad("hashOfSaveData", "is not a string");
    next.hashOfSaveData = v->get<std::string>();
  }
  *this = std::move(next);
}

std::string TSY_SaveSystem::Serialize(const SaveData& data) { return data.ToJson().dump(4); }

namespace {
SaveData DigestCopyOf(const SaveData& c) {
  return SaveData(c.Level, c.SubLevel, c.Coins, c.PlayersData, c.VelmarAdsCounter, c.VelmarAdsConditionalCounter,
                  c.LastSelectedSkin);
}
}  // namespace

SaveData TSY_SaveSystem::SaveObjectCreator() { return DigestCopyOf(Current()); }

std::string TSY_SaveSystem::SaveObjectJSON() { return Serialize(SaveObjectCreator()); }

std::optional<SaveData> TSY_SaveSystem::ReadSavedFile(std::string* error) {
  std::string why;
  const std::optional<std::string> text = engine::ReadFile(GetSavePath(), &why, kMaxFileBytes);
  SaveData saved;
  try {
    if (text) saved.OverwriteFromJson(engine::ParseJson(*text));
  } catch (const std::exception& e) {
    why = GetSavePath() + ": " + e.what();
  }
  if (!text || !why.empty()) {
    if (error) *error = why;
    return std::nullopt;
  }
  if (HashGenerator(Serialize(DigestCopyOf(saved))) != saved.hashOfSaveData) return SaveData();
  ClampToReach(saved, /*log=*/false);
  return saved;
}

std::string TSY_SaveSystem::HashGenerator(const std::string& saveContent) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(saveContent.data(), saveContent.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    engine::Log::Error("SHA-256 of the save record failed");
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0f]);
  }
  return out;
}

bool TSY_SaveSystem::SaveProgress() {
  SaveData& record = Current();
  record.hashOfSaveData = HashGenerator(SaveObjectJSON());
  g_lastSaveFailed = true;
  if (WritesHeld()) {
    if (!g_heldLogged)
      engine::Log::Error("Progress not saved: " + GetSavePath() +
                         " could not be read at start-up and is not written over during this run");
    g_heldLogged = true;
    return false;
  }
  std::string error;
  if (!engine::WriteFileAtomic(GetSavePath(), Serialize(record), &error)) {
    engine::Log::Error("Progress not saved: " + error);
    return false;
  }
  g_lastSaveFailed = false;
  return true;
}

void TSY_SaveSystem::LoadProgress() {
  SaveData& record = Current();
  const std::string path = GetSavePath();
  g_heldPath.clear();
  g_heldLogged = false;
  g_lastSaveFailed = false;
  // Opened without following a link or waiting on a pipe, and read only up to the size a save
  // file can have; whatever is at the path counts, a link or a pipe too: it is read, or kept aside.
  engine::FileRead read = engine::ReadFileChecked(path, kMaxFileBytes);
  if (read.failure == engine::ReadFailure::Missing) {
    if (SaveProgress())
      SharedUtils::ShowMessage_TSY("Game save file successfully created at: " + path);
    else
      SharedUtils::ShowMessage_TSY("Game save file could not be created at: " + path);
    return;
  }
  if (read.failure == engine::ReadFailure::IoError) {
    // Nothing is known about the file: it may hold good progress the next start can read.
    g_heldPath = path;
    engine::Log::Error("Save file not loaded: " + read.error + "; the file is left as it is, this run starts from " +
                       "the defaults and does not save over it");
    return;
  }

  std::string error = read.error;
  bool loaded = false;
  if (read.bytes) {
    try {
      record.OverwriteFromJson(engine::ParseJson(*read.bytes));
      loaded = true;
    } catch (const nlohmann::json::exception& e) {
      error = e.what();
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
  }

  if (!loaded) {
    // Nothing trustworthy could be read: handled as tampering, but the bytes are kept.
    KeepAside(path, read.bytes, error);
    ResetProgress();
  } else if (HashGenerator(SaveObjectJSON()) != record.hashOfSaveData) {
    // The digest is recomputed from the loaded values, so layout and member order do not matter.
    ResetProgress();
  } else {
    ClampToReach(record, /*log=*/true);
  }
  SharedUtils::ShowMessage_TSY("Game save file successfully loaded from: " + path);
}

bool TSY_SaveSystem::LastSaveFailed() { return g_lastSaveFailed; }

bool TSY_SaveSystem::WritesHeld() { return !g_heldPath.empty() && g_heldPath == GetSavePath(); }

void TSY_SaveSystem::DeleteProgress() {
  std::error_code ec;
  const std::string path = GetSavePath();
  if (fs::remove(path, ec); ec) engine::Log::Error("Cannot delete save file " + path + ": " + ec.message());
}

std::string TSY_SaveSystem::GetSavePath() {
  return (fs::path(engine::App::persistentDataPath()) / kFileName).string();
}
