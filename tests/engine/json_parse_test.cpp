// JSON from outside the game is held to a nesting depth: deeper text is refused like any text
// that is not JSON, wherever it comes from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "engine/json_parse.hpp"
#include "engine/log.hpp"
#include "engine/resources.hpp"
#include "engine/runtime.hpp"
#include "scratch_folder.hpp"
#include "sync/json_helper.hpp"

namespace fs = std::filesystem;

namespace {

// depth arrays, one inside the other, around value.
std::string Nested(size_t depth, const std::string& value = "1") {
  return std::string(depth, '[') + value + std::string(depth, ']');
}

TEST(JsonParseTest, DepthIsCountedOutsideStringsOnly) {
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"at the bound", Nested(engine::kMaxJsonDepth), false},
      {"one past the bound", Nested(engine::kMaxJsonDepth + 1), true},
      {"objects count too", "{\"a\":" + Nested(engine::kMaxJsonDepth - 1) + "}", false},
      {"objects one past", "{\"a\":" + Nested(engine::kMaxJsonDepth) + "}", true},
      {"brackets in a string", "[\"" + std::string(500, '[') + "\"]", false},
      {"escaped quote keeps the string open", "[\"\\\"" + std::string(500, '{') + "\"]", false},
      {"escaped backslash ends before the quote", "[\"\\\\\"," + Nested(engine::kMaxJsonDepth) + "]", true},
      {"siblings do not add up", "[" + Nested(40) + "," + Nested(40) + "]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const nlohmann::json parsed = engine::ParseJsonOrDiscarded(c.text, &why);
    EXPECT_EQ(parsed.is_discarded(), c.refused);
    if (c.refused) {
      EXPECT_NE(why.find("nested deeper than 64 levels"), std::string::npos) << why;
      EXPECT_THROW(engine::ParseJson(c.text), nlohmann::json::parse_error);
    } else {
      EXPECT_TRUE(why.empty()) << why;
      EXPECT_EQ(engine::ParseJson(c.text), nlohmann::json::parse(c.text));
    }
  }
  std::string why;
  EXPECT_TRUE(engine::ParseJsonOrDiscarded("{\"a\":", &why).is_discarded());
  EXPECT_EQ(why, "not valid JSON");
}

// The sizes that crashed the game: 200,000 levels (a stack overflow when the value was written
// back) and 60,000 (its indented text was 7.2 GB). Refused at once, with the byte it went too deep.
TEST(JsonParseTest, HugelyNestedTextIsRefusedWithoutParsingIt) {
  for (size_t depth : {size_t(60000), size_t(200000)}) {
    const std::string text = "{\"k\":" + Nested(depth) + "}";
    std::string why;
    EXPECT_TRUE(engine::ParseJsonOrDiscarded(text, &why).is_discarded());
    EXPECT_NE(why.find("at byte 69"), std::string::npos) << why;  // the 65th bracket
    try {
      engine::ParseJson(text);
      ADD_FAILURE() << "not refused";
    } catch (const nlohmann::json::parse_error& e) {
      EXPECT_EQ(e.byte, 69u);
    }
  }
}

TEST(JsonParseTest, AServerReplyNestedTooDeeplyReadsAsNone) {
  // Anything deeper than the bound never reaches the element readers.
  const std::string reply = "{\"Data\":[], \"x\":" + Nested(100000) + "}";
  EXPECT_FALSE(JsonHelper::FromJson<int>(reply).has_value());
  EXPECT_TRUE(JsonHelper::FromJson<int>("{\"Data\":[1,2]}").has_value());
}

TEST(JsonParseTest, AnAssetNestedTooDeeplyIsNotLoaded) {
  const fs::path dir = MakeScratchFolder("json-depth-assets");
  fs::create_directories(dir / "assets" / "resources");
  std::ofstream(dir / "assets" / "resources" / "Deep.json") << "{\"a\":" << Nested(100000) << "}";
  std::ofstream(dir / "assets" / "resources" / "Flat.json") << "{\"a\":" << Nested(6) << "}";
  {
    engine::RuntimeDesc d;
    d.assetsDir = (dir / "assets").string();
    d.dataDir = (dir / "data").string();
    engine::Runtime rt(std::move(d));
    engine::LogCapture log;
    EXPECT_FALSE(engine::Resources::LoadJson("Deep").has_value());
    EXPECT_TRUE(log.ContainsPart("nested deeper than 64 levels"));
    EXPECT_TRUE(engine::Resources::LoadJson("Flat").has_value());
  }
  fs::remove_all(dir);
}

}  // namespace
