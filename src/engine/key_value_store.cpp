// The store's file handling: load with corruption quarantine, write-through on change.
#include "engine/key_value_store.hpp"

#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/file_util.hpp"
#include "engine/json_parse.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"

namespace engine {
namespace fs = std::filesystem;

// Holds the settings as one JSON object in memory, loaded once at construction. Getters check the
// stored type and answer the fallback when it does not fit; changes pass through Save, which
// rewrites the whole file. Two flags steer saving: held_, set by a failed load, blocks writing for
// the life of the store, and dirty_ marks a save that did not reach the disk, so the next change
// tries again even when it alters nothing.
KeyValueStore::KeyValueStore(std::string path) : path_(std::move(path)) { Load(); }

KeyValueStore& KeyValueStore::Get() { return Runtime::Current().keyValueStore(); }

void KeyValueStore::Load() {
  FileRead read = ReadFileChecked(path_, kMaxFileBytes);
  if (read.failure == ReadFailure::Missing) return;  // no file yet: an empty store
  if (read.failure == ReadFailure::IoError) {
    // The file may be fine: keep it and do not write over it during this run.
    held_ = true;
    Log::Warning("Settings file not loaded: " + read.error +
                 "; the file is left as it is, and this run starts with empty settings it does not save");
    return;
  }
  std::string reason = read.error;
  if (read.bytes) {
    nlohmann::json parsed = ParseJsonOrDiscarded(*read.bytes, &reason);
    if (parsed.is_object()) {
      values_ = std::move(parsed);
      return;
    }
    // A successful parse leaves reason empty, so valid JSON of another kind, such as [1, 2], needs
    // its own text.
    if (!parsed.is_discarded()) reason = "not a JSON object";
  }

  // Keep the bad file for inspection; never overwrite an earlier one.
  std::string error;
  if (const auto aside = KeepAside(path_, nullptr, &error)) {
    Log::Warning("Settings file " + path_ + " is unusable (" + reason + "); kept as " + *aside +
                 ", starting with empty settings");
  } else {
    Log::Warning("Settings file " + path_ + " is unusable (" + reason + ") and could not be moved aside (" + error +
                 "); starting with empty settings");
  }
}

void KeyValueStore::Save() {
  if (held_) {
    // dirty_ is still false on the first refused save only, so the warning appears once; setting
    // it also makes saved() answer false.
    if (!dirty_)
      Log::Warning("Settings not saved: " + path_ + " could not be read at start-up and is not written over");
    dirty_ = true;
    return;
  }
  std::string error;
  // Invalid UTF-8 in a string is written as U+FFFD instead of failing the whole file.
  const std::string text = values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (WriteFileAtomic(path_, text, &error)) {
    dirty_ = false;
  } else {
    dirty_ = true;
    Log::Warning("Settings not saved: " + error);
  }
}

void KeyValueStore::Set(const std::string& key, nlohmann::json value) {
  auto it = values_.find(key);
  // JSON equality treats 1 and 1.0 as the same, so the types are compared too; otherwise SetFloat
  // of 1.0 over a stored integer 1 would be dropped.
  if (it != values_.end() && *it == value && it->type() == value.type() && !dirty_) return;
  values_[key] = std::move(value);
  Save();
}

int32_t KeyValueStore::GetInt(const std::string& key, int32_t fallback) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_number_integer()) return fallback;
  // The parser stores 5 as unsigned while SetInt stores it signed, so both forms are range-checked
  // before narrowing: 3000000000 gives the fallback instead of wrapping to a negative number.
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    return v <= uint64_t(std::numeric_limits<int32_t>::max()) ? int32_t(v) : fallback;
  }
  const int64_t v = it->get<int64_t>();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return fallback;
  return int32_t(v);
}

void KeyValueStore::SetInt(const std::string& key, int32_t value) { Set(key, value); }

float KeyValueStore::GetFloat(const std::string& key, float fallback) const {
  auto it = values_.find(key);
  // Integers pass too, so a value stored by SetInt as 3 reads back as 3.0.
  if (it == values_.end() || !it->is_number()) return fallback;
  // A hand-edited number beyond float range would come back as an infinity.
  const double v = it->get<double>();
  if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max())) return fallback;
  return float(v);
}

void KeyValueStore::SetFloat(const std::string& key, float value) {
  // JSON has no form for NaN or infinity; the library would write null, and the setting would be
  // lost on the next load.
  if (!std::isfinite(value)) {
    Log::Warning("Setting '" + key + "' not changed: " + std::to_string(value) + " is not a finite number");
    return;
  }
  Set(key, value);
}

std::string KeyValueStore::GetString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

void KeyValueStore::SetString(const std::string& key, const std::string& value) { Set(key, value); }

bool KeyValueStore::HasKey(const std::string& key) const { return values_.contains(key); }

void KeyValueStore::DeleteKey(const std::string& key) {
  // Deleting an absent key writes nothing unless an earlier save is still outstanding.
  if (values_.erase(key) > 0 || dirty_) Save();
}

void KeyValueStore::DeleteAll() {
  // With a file present, even an empty store goes on to Save, which replaces the content with an
  // empty object rather than removing the file.
  if (values_.empty() && !dirty_ && !fs::exists(path_)) return;
  values_ = nlohmann::json::object();
  Save();
}

}  // namespace engine
