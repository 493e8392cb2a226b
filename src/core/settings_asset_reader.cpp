// The member reads of a settings asset and the resource loading they share.
#include "core/settings_asset_reader.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "engine/log.hpp"
#include "engine/resources.hpp"

// Pulls members out of a parsed settings object into fields that already hold their defaults. The
// typed reads look members up through Find, which also records each name in seen_; WarnUnknown
// then reports the keys that are not in that set, so it belongs after the last read. Problems
// inside a member go through Warn or WarnText and do not stop the remaining reads.
SettingsAssetReader::SettingsAssetReader(const nlohmann::json& data, const std::string& source)
    : SettingsAssetReader(data, "Settings file", source) {}

// data_ is a reference, not a copy, so the JSON must outlive the reader and must not be a
// temporary.
SettingsAssetReader::SettingsAssetReader(const nlohmann::json& data, const std::string& kind,
                                         const std::string& source)
    : data_(data), asset_(kind + " " + source) {}

bool SettingsAssetReader::CheckObject(const nlohmann::json& data, const std::string& source) {
  if (data.is_object()) return true;
  engine::Log::Warning("Settings file " + source + " is not a JSON object; using the built-in defaults");
  return false;
}

void SettingsAssetReader::Warn(const std::string& member, const std::string& why) const {
  WarnText("member \"" + member + "\" " + why + "; keeping its default");
}

void SettingsAssetReader::WarnText(const std::string& text) const { engine::Log::Warning(asset_ + ": " + text); }

// The returned pointer points into data_ and lasts only while that JSON is unchanged. On a value
// that is not an object, find yields end(), so every member reads as absent.
const nlohmann::json* SettingsAssetReader::Find(const std::string& member) {
  seen_.insert(member);
  auto it = data_.find(member);
  return it == data_.end() ? nullptr : &*it;
}

// The nested reader starts with its own empty seen_, so unknown keys inside the object are
// reported only if WarnUnknown is called on that reader too.
SettingsAssetReader SettingsAssetReader::Nested(const nlohmann::json& object, const std::string& member) const {
  return SettingsAssetReader(object, asset_, "(" + member + ")");
}

void SettingsAssetReader::Bool(const char* member, bool& out) {
  if (auto* v = Find(member)) {
    if (v->is_boolean()) out = v->get<bool>();
    else Warn(member, "is not true or false");
  }
}

void SettingsAssetReader::Int(const char* member, int32_t& out) {
  if (auto* v = Find(member)) {
    if (auto i = AsInt(*v)) out = *i;
    else Warn(member, "is not a 32-bit integer");
  }
}

// The range is tested as a double before narrowing, because converting an out-of-range double to
// float is undefined. An integer 3 is taken as 3.0, while -0.5 and 1e39 are refused.
void SettingsAssetReader::Float(const char* member, float& out) {
  if (auto* v = Find(member)) {
    if (v->is_number() && std::isfinite(v->get<double>()) && v->get<double>() >= 0.0 &&
        v->get<double>() <= double(std::numeric_limits<float>::max()))
      out = float(v->get<double>());
    else
      Warn(member, "is not a non-negative number");
  }
}

void SettingsAssetReader::String(const char* member, std::string& out) {
  if (auto* v = Find(member)) {
    if (v->is_string()) out = v->get<std::string>();
    else Warn(member, "is not a string");
  }
}

void SettingsAssetReader::OptString(const char* member, std::optional<std::string>& out) {
  if (auto* v = Find(member)) {
    if (v->is_string()) out = v->get<std::string>();
    else if (v->is_null()) out.reset();
    else Warn(member, "is not a string or null");
  }
}

void SettingsAssetReader::OptStringList(const char* member, std::vector<std::optional<std::string>>& out) {
  auto* v = Find(member);
  if (!v) return;
  if (!v->is_array()) return Warn(member, "is not a list of strings");
  // Entries collect in a local list, so a bad third entry leaves the field with its whole former
  // contents, not the first two new ones.
  std::vector<std::optional<std::string>> list;
  for (const auto& e : *v) {
    if (e.is_string()) list.emplace_back(e.get<std::string>());
    else if (e.is_null()) list.emplace_back(std::nullopt);
    else return Warn(member, "holds an entry that is not a string or null");
  }
  out = std::move(list);
}

void SettingsAssetReader::IntList(const char* member, std::vector<int32_t>& out) {
  auto* v = Find(member);
  if (!v) return;
  if (!v->is_array()) return Warn(member, "is not a list of integers");
  std::vector<int32_t> list;
  for (const auto& e : *v) {
    auto i = AsInt(e);
    if (!i) return Warn(member, "holds an entry that is not a 32-bit integer");
    list.push_back(*i);
  }
  // Replaces rather than appends: an empty array empties the field.
  out = std::move(list);
}

void SettingsAssetReader::WarnUnknown() const {
  for (const auto& [key, value] : data_.items())
    if (!seen_.count(key)) WarnText("unknown member \"" + key + "\" ignored");
}

std::optional<int32_t> SettingsAssetReader::AsInt(const nlohmann::json& v) {
  // A number written with a fraction, such as 5.0, is refused even though it is whole.
  if (!v.is_number_integer()) return std::nullopt;
  // Unsigned values are tested first: read as int64_t, 18446744073709551615 would become -1 and
  // pass the range check below.
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > uint64_t(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return int32_t(v.get<uint64_t>());
  }
  const auto i = v.get<int64_t>();
  if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return int32_t(i);
}

std::optional<nlohmann::json> LoadSettingsJson(const std::string& resourcePath, std::string& file) {
  // Set before loading, so the caller has the path even when nothing is returned.
  file = engine::Resources::AssetPath("resources/" + resourcePath + ".json");
  return engine::Resources::LoadJson(resourcePath);
}
