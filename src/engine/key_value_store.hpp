// Small persistent settings: typed values under string keys, kept in one JSON file in the
// persistent data folder. Every change replaces the file atomically before the call returns.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

class KeyValueStore {
 public:
  // A larger file (or anything but a regular file) is handled like a corrupt one.
  static constexpr size_t kMaxFileBytes = size_t(4) << 20;

  // Opens the store kept at path. A missing file is an empty store; an unusable one (not a
  // regular file, too large, not a JSON object, nested too deeply) is logged, moved aside to
  // "<path>.corrupt-<unix time>" and the store starts empty. After an I/O error (too many open
  // files, EIO, no memory) the file stays as it is and the store, empty, never writes it.
  explicit KeyValueStore(std::string path);

  // The current runtime's store ("<data folder>/prefs.json").
  static KeyValueStore& Get();

  int32_t GetInt(const std::string& key, int32_t fallback = 0) const;  // fallback unless an int is stored
  void SetInt(const std::string& key, int32_t value);
  float GetFloat(const std::string& key, float fallback = 0.0f) const;  // any stored number in float range
  void SetFloat(const std::string& key, float value);  // NaN and infinities are refused
  std::string GetString(const std::string& key, const std::string& fallback = "") const;
  void SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Writes the file now; changes already do, so this only retries a write that failed.
  void Save();

  const std::string& path() const { return path_; }
  // False while the last write failed (the values stay in memory and the next change retries).
  bool saved() const { return !dirty_; }
  // Whether the file could not be read at start-up (an I/O error) and is left alone.
  bool held() const { return held_; }

 private:
  void Load();
  void Set(const std::string& key, nlohmann::json value);

  std::string path_;
  nlohmann::json values_ = nlohmann::json::object();
  bool dirty_ = false;
  bool held_ = false;
};

}  // namespace engine
