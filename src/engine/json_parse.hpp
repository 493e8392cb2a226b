// Parsing JSON that comes from outside the game (the data folder, server replies, level data,
// the catalog) with a bound on how deeply arrays and objects nest. The parser itself copes with
// any depth, but a value nested a hundred thousand levels deep overflows the stack when it is
// copied or written back, and its indented text grows with the square of the depth. No file the
// game or the studio writes nests anywhere near kMaxJsonDepth, so deeper text is refused before
// it is parsed, like any other text that is not JSON.
//
// Header-only, needing nothing but nlohmann-json, so the tools can use it too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

// Arrays and objects nested deeper than this are refused. The deepest file the game reads
// (a level layout) nests six levels.
inline constexpr size_t kMaxJsonDepth = 64;

// Where text first opens more than maxDepth arrays or objects (brackets inside strings do not
// count): the byte offset of that bracket, or npos when it never does. One pass, no allocation.
inline size_t JsonTooDeepAt(std::string_view text, size_t maxDepth = kMaxJsonDepth) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;  // the escaped character cannot end the string
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::string_view::npos;
}

// The reason text nesting too deeply is refused, as a parse error says it.
inline std::string JsonTooDeepReason(size_t at, size_t maxDepth = kMaxJsonDepth) {
  return "nested deeper than " + std::to_string(maxDepth) + " levels at byte " + std::to_string(at + 1);
}

// Parses text like nlohmann::json::parse(text): throws nlohmann::json::parse_error when text is
// not JSON or nests deeper than maxDepth.
inline nlohmann::json ParseJson(std::string_view text, size_t maxDepth = kMaxJsonDepth) {
  if (const size_t at = JsonTooDeepAt(text, maxDepth); at != std::string_view::npos)
    throw nlohmann::json::parse_error::create(101, at + 1, JsonTooDeepReason(at, maxDepth), nullptr);
  return nlohmann::json::parse(text);
}

// Parses text like nlohmann::json::parse(text, nullptr, false): never throws, and answers a
// discarded value (is_discarded()) when text is not JSON or nests deeper than maxDepth. When
// error is given it is set to the reason (empty on success).
inline nlohmann::json ParseJsonOrDiscarded(std::string_view text, std::string* error = nullptr,
                                           size_t maxDepth = kMaxJsonDepth) {
  if (error) error->clear();
  if (const size_t at = JsonTooDeepAt(text, maxDepth); at != std::string_view::npos) {
    if (error) *error = JsonTooDeepReason(at, maxDepth);
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() && error) *error = "not valid JSON";
  return parsed;
}

}  // namespace engine
