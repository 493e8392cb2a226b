// JSON arrays as the studio server sends them: wrapped in an object whose single member "Data"
// holds the array, because a top-level array is not accepted by the readers on the other end.
// Reading never throws; anything that is not such an object of readable elements (or that nests
// deeper than engine::kMaxJsonDepth) reads as none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/json_parse.hpp"

class JsonHelper {
 public:
  // The wrapping object: one member, Data.
  template <typename T>
  struct Wrapper {
    std::vector<T> Data;
  };

  // The Data array of a wrapped text. None for the empty text, text that is not JSON, a top
  // level that is not an object, an object without an array under "Data", or an element that
  // does not read as a T (the array is taken whole or not at all).
  template <typename T>
  static std::optional<std::vector<T>> FromJson(std::string_view json) {
    if (json.empty()) return std::nullopt;
    const nlohmann::json parsed = engine::ParseJsonOrDiscarded(json);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    const auto data = parsed.find("Data");
    if (data == parsed.end() || !data->is_array()) return std::nullopt;
    Wrapper<T> wrapper;
    wrapper.Data.reserve(data->size());
    try {
      for (const auto& element : *data) wrapper.Data.push_back(element.template get<T>());
    } catch (const nlohmann::json::exception&) {
      return std::nullopt;
    }
    return std::move(wrapper.Data);
  }

  // Compact text of a Wrapper whose Data is array.
  template <typename T>
  static std::string ToJson(const std::vector<T>& array) {
    return ToJson(array, false);
  }
  // The same text, indented by four spaces when prettyPrint is set.
  template <typename T>
  static std::string ToJson(const std::vector<T>& array, bool prettyPrint) {
    nlohmann::json wrapper = nlohmann::json::object();
    wrapper["Data"] = array;
    // Text that is not valid UTF-8 is written with replacement characters rather than failing.
    return wrapper.dump(prettyPrint ? 4 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
};
