// Reading a settings asset's JSON member by member. Each read takes a member into its field when
// the value has the expected type; otherwise it logs an engine warning that names the asset and
// the member and leaves the field as it was. Values are never quoted in a warning: settings
// assets hold credentials.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class SettingsAssetReader {
 public:
  // Which numbers Enum takes.
  enum class EnumNumbers {
    Declared,  // only values the enumeration names
    Any,       // any 32-bit number, stored unchecked (as an editor would store it)
  };

  // Warnings name the asset "Settings file <source>".
  SettingsAssetReader(const nlohmann::json& data, const std::string& source);
  // Warnings name the asset "<kind> <source>" ("Resource VelmarInteractive/Shared/Endpoints").
  SettingsAssetReader(const nlohmann::json& data, const std::string& kind, const std::string& source);

  // False for anything but a JSON object, with the warning "Settings file <source> is not a JSON
  // object; using the built-in defaults".
  static bool CheckObject(const nlohmann::json& data, const std::string& source);

  // "<asset>: member "<member>" <why>; keeping its default".
  void Warn(const std::string& member, const std::string& why) const;
  // "<asset>: <text>", for problems inside a member (a skipped row, an unknown key).
  void WarnText(const std::string& text) const;
  // The member's value, or nullptr when it is absent; either way the member counts as known.
  const nlohmann::json* Find(const std::string& member);
  // A reader of the object held by member; its warnings name the asset "<asset> (<member>)".
  SettingsAssetReader Nested(const nlohmann::json& object, const std::string& member) const;

  void Bool(const char* member, bool& out);
  void Int(const char* member, int32_t& out);  // a 32-bit integer
  void Float(const char* member, float& out);  // a finite, non-negative number in float range
  void String(const char* member, std::string& out);
  void OptString(const char* member, std::optional<std::string>& out);  // null clears it
  void OptStringList(const char* member, std::vector<std::optional<std::string>>& out);  // strings or nulls
  void IntList(const char* member, std::vector<int32_t>& out);  // 32-bit integers
  // An enumeration given as its exact name or as a number (which numbers: see EnumNumbers).
  template <typename E>
  void Enum(const char* member, E& out, EnumNumbers numbers = EnumNumbers::Declared);
  // Warns about every member no read has asked for.
  void WarnUnknown() const;

  // The value as a 32-bit integer, or nothing (not an integer, or out of range).
  static std::optional<int32_t> AsInt(const nlohmann::json& v);
  // The value as a declared enumerator, by exact name or by number, or nothing.
  template <typename E>
  static std::optional<E> AsEnum(const nlohmann::json& v);

 private:
  const nlohmann::json& data_;
  std::string asset_;
  std::set<std::string> seen_;
};

// The JSON of the settings resource at resourcePath, or nothing when the file is missing or
// cannot be parsed (the engine warns about the latter). `file` receives the asset file's path,
// as the loader's warnings name it.
std::optional<nlohmann::json> LoadSettingsJson(const std::string& resourcePath, std::string& file);

// A settings asset read by T::FromJson from the resource at resourcePath; T's construction values
// when the resource yields nothing.
template <typename T>
std::unique_ptr<T> LoadSettingsAsset(const std::string& resourcePath) {
  std::string file;
  if (auto data = LoadSettingsJson(resourcePath, file)) return std::make_unique<T>(T::FromJson(*data, file));
  return std::make_unique<T>();
}

template <typename E>
void SettingsAssetReader::Enum(const char* member, E& out, EnumNumbers numbers) {
  const nlohmann::json* v = Find(member);
  if (!v) return;
  if (numbers == EnumNumbers::Declared) {
    if (auto e = AsEnum<E>(*v)) out = *e;
    else Warn(member, "is not a known name or value");
    return;
  }
  E parsed{};
  if (v->is_string() && TryParse(v->get_ref<const std::string&>(), parsed)) out = parsed;
  else if (auto i = AsInt(*v)) out = static_cast<E>(*i);
  else Warn(member, "is not a known name or a 32-bit number");
}

template <typename E>
std::optional<E> SettingsAssetReader::AsEnum(const nlohmann::json& v) {
  E out{};
  if (v.is_string()) {
    if (TryParse(v.get_ref<const std::string&>(), out)) return out;
    return std::nullopt;
  }
  if (auto i = AsInt(v)) {
    if (*NameOf(static_cast<E>(*i)) != '\0') return static_cast<E>(*i);
  }
  return std::nullopt;
}
