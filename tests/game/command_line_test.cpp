// The passchain command line: every option parses, and bad arguments give one clear line.
#include <gtest/gtest.h>

#include "game/command_line.hpp"

using game::ParseCommandLine;

namespace {

TEST(CommandLineTest, ParsesEveryOption) {
  const auto r = ParseCommandLine({"--headless", "--fixed-dt", "0.02", "--realtime", "--seconds", "5", "--autoplay",
                                   "7", "--data-dir", "/tmp/d", "--assets", "/tmp/a", "--studio-server",
                                   "http://127.0.0.1:8765", "--region-server=http://127.0.0.1:8766", "--platform",
                                   "Amazon", "--orientation", "landscape", "--seed", "42", "--screenshot",
                                   "out/menu.png@2.5", "--log", "game.log"});
  ASSERT_TRUE(r.ok()) << r.error;
  const auto& o = r.options;
  EXPECT_TRUE(o.headless && o.realtime);
  EXPECT_DOUBLE_EQ(o.fixedDt, 0.02);
  EXPECT_DOUBLE_EQ(*o.seconds, 5);
  EXPECT_EQ(*o.autoplay, 7);
  EXPECT_EQ(o.dataDir, "/tmp/d");
  EXPECT_EQ(o.assetsDir, "/tmp/a");
  EXPECT_EQ(o.studioServer, "http://127.0.0.1:8765");
  EXPECT_EQ(o.regionServer, "http://127.0.0.1:8766");
  EXPECT_EQ(o.platform, "Amazon");
  EXPECT_EQ(o.orientation, "landscape");
  EXPECT_EQ(o.seed, 42u);
  ASSERT_EQ(o.screenshots.size(), 1u);
  EXPECT_EQ(o.screenshots[0].file, "out/menu.png");
  EXPECT_DOUBLE_EQ(*o.screenshots[0].at, 2.5);
  EXPECT_EQ(o.logFile, "game.log");
}

TEST(CommandLineTest, AutoplayCountIsOptional) {
  auto r = ParseCommandLine({"--autoplay", "--headless"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r.options.autoplay, 3);
  EXPECT_TRUE(r.options.headless);
  r = ParseCommandLine({"--screenshot", "shot.png", "--screenshot", "later.png@9"});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.options.screenshots.size(), 2u);
  EXPECT_FALSE(r.options.screenshots[0].at.has_value());
  EXPECT_DOUBLE_EQ(*r.options.screenshots[1].at, 9);
}

TEST(CommandLineTest, BadArgumentsGiveOneLineErrors) {
  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate"},
      {"--fixed-dt"},
      {"--fixed-dt", "0"},
      {"--fixed-dt", "abc"},
      {"--seconds", "-1"},
      {"--seconds", "nan"},
      {"--autoplay", "0"},
      {"--autoplay", "-3"},
      {"--platform", "Steam"},
      {"--orientation", "sideways"},
      {"--seed", "-1"},
      {"--studio-server", "ftp://127.0.0.1"},
      {"--region-server", "127.0.0.1:8766"},
      {"--screenshot", "@3"},
      {"--screenshot", "a.png@soon"},
      {"--data-dir"},
      {"positional"},
      {"--bad\nsecond line"},
  };
  for (const auto& args : bad) {
    const auto r = ParseCommandLine(args);
    EXPECT_FALSE(r.ok()) << args[0];
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
  }
}

}  // namespace
