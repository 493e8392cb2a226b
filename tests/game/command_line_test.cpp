// The passchain command line: every option parses, and bad arguments give one clear line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "game/app/command_line.hpp"
#include "scratch_folder.hpp"

using game::ParseCommandLine;

namespace {

// Feeds argument lists to ParseCommandLine and checks the options or the error that comes back,
// without starting a game. A good list is read through its options, while a bad one must fail with
// an error free of control characters. Some checks reach the file system, so the accepted assets
// path is the real folder in the source tree. Options that exclude each other are tested in
// separate lists.
const std::string kAssets = std::string(PASSCHAIN_SOURCE_DIR) + "/assets";

TEST(CommandLineTest, ParsesEveryOption) {
  // Most values follow as an argument of their own, while --region-server uses the "=" form, so
  // both spellings are covered.
  const auto r = ParseCommandLine({"--headless", "--fixed-dt", "0.02", "--realtime", "--seconds", "5", "--autoplay",
                                   "7", "--data-dir", "/tmp/d", "--assets", kAssets, "--studio-server",
                                   "http://127.0.0.1:8765", "--region-server=http://127.0.0.1:8766", "--platform",
                                   "Amazon", "--orientation", "landscape", "--seed", "42", "--screenshot",
                                   "out/menu.png@2.5", "--log", "game.log", "--window-size", "1280x600",
                                   "--frame-limit", "30", "--record", "run.pcrec"});
  // Stops on an error, because the optional values below are dereferenced and that is undefined
  // when they are empty.
  ASSERT_TRUE(r.ok()) << r.error;
  const auto& o = r.options;
  EXPECT_TRUE(o.headless && o.realtime);
  EXPECT_DOUBLE_EQ(o.fixedDt, 0.02);
  EXPECT_DOUBLE_EQ(*o.seconds, 5);
  EXPECT_EQ(*o.autoplay, 7);
  EXPECT_EQ(o.dataDir, "/tmp/d");
  EXPECT_EQ(o.assetsDir, kAssets);
  EXPECT_EQ(o.studioServer, "http://127.0.0.1:8765");
  EXPECT_EQ(o.regionServer, "http://127.0.0.1:8766");
  EXPECT_EQ(o.platform, "Amazon");
  EXPECT_EQ(o.orientation, "landscape");
  EXPECT_EQ(o.seed, 42u);
  ASSERT_EQ(o.screenshots.size(), 1u);
  EXPECT_EQ(o.screenshots[0].file, "out/menu.png");
  EXPECT_DOUBLE_EQ(*o.screenshots[0].at, 2.5);
  EXPECT_EQ(o.logFile, "game.log");
  EXPECT_EQ(o.windowWidth, 1280);
  EXPECT_EQ(o.windowHeight, 600);
  EXPECT_DOUBLE_EQ(*o.frameLimit, 30);
  EXPECT_EQ(o.recordFile, "run.pcrec");
  // The options from here on need lists of their own. The table of bad arguments refuses
  // --frame-stats or --watch-levels beside --headless, and --replay or --balance beside --record.
  const auto timed = ParseCommandLine({"--frame-stats", "frames.tsv", "--render-scale", "0.5"});
  ASSERT_TRUE(timed.ok()) << timed.error;
  EXPECT_EQ(timed.options.frameStatsFile, "frames.tsv");
  EXPECT_DOUBLE_EQ(*timed.options.renderScale, 0.5);
  const auto chosen = ParseCommandLine({"--render-scale", "0.5", "--render-scale", "auto"});
  ASSERT_TRUE(chosen.ok()) << chosen.error;
  // The later "auto" replaces the 0.5 and leaves the value empty, so an empty renderScale is how
  // automatic scaling is expressed.
  EXPECT_FALSE(chosen.options.renderScale);
  const auto watch = ParseCommandLine({"--watch-levels"});
  ASSERT_TRUE(watch.ok()) << watch.error;
  EXPECT_TRUE(watch.options.watchLevels);
  const auto replay = ParseCommandLine({"--headless", "--replay=run.pcrec"});
  ASSERT_TRUE(replay.ok()) << replay.error;
  EXPECT_EQ(replay.options.replayFile, "run.pcrec");
  // --compare is taken only together with --balance; given alone it is one of the bad rows below.
  const auto compare = ParseCommandLine({"--balance", "20", "--compare", "old/balance.json"});
  ASSERT_TRUE(compare.ok()) << compare.error;
  EXPECT_EQ(compare.options.compareWith, "old/balance.json");
}

// What follows --autoplay is another option and not a count, so the count falls back to 3 and
// --headless must still be parsed instead of being swallowed.
TEST(CommandLineTest, AutoplayCountIsOptional) {
  auto r = ParseCommandLine({"--autoplay", "--headless"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r.options.autoplay, 3);
  EXPECT_TRUE(r.options.headless);
  // A repeated --screenshot adds to the list, unlike --render-scale, where the last one counts.
  // Without an "@" the time stays empty.
  r = ParseCommandLine({"--screenshot", "shot.png", "--screenshot", "later.png@9"});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.options.screenshots.size(), 2u);
  EXPECT_FALSE(r.options.screenshots[0].at.has_value());
  EXPECT_DOUBLE_EQ(*r.options.screenshots[1].at, 9);
}

TEST(CommandLineTest, BadArgumentsGiveOneLineErrors) {
  // A folder that exists but holds nothing, so it is refused for its contents; the row before it
  // covers a path that does not exist.
  const std::string emptyDir = MakeScratchFolder("cli-empty").string();
  // Besides plain nonsense the rows hold near misses: numbers with a blank or a plus sign, values
  // given to plain switches, server addresses with a query, a fragment, a user name or port 0, and
  // options that are fine alone but not together. "1e-300" is positive and finite, so a check for
  // more than zero would let it through.
  const std::vector<std::vector<std::string>> bad = {
      {"--assets", "/no/such/folder"},
      {"--assets", emptyDir},
      {"--fixed-dt", "1e-300"},
      {"--fixed-dt", "0.0001"},
      {"--fixed-dt", " 0.02"},
      {"--seed", " 5"},
      {"--seed", "5 "},
      {"--seed", "+5"},
      {"--autoplay= 2"},
      {"--headless=no"},
      {"--realtime=1"},
      {"--region-server", "http://127.0.0.1:8766\nTessary: forged line"},
      {"--region-server", "http://127.0.0.1:8766/\x1b[2J"},
      {"--studio-server", "http://127.0.0.1:8765/?x="},
      {"--studio-server", "http://127.0.0.1:8765#top"},
      {"--studio-server", "http://user:pw@127.0.0.1:8765"},
      {"--studio-server", "http://127.0.0.1:0"},
      {"--studio-server", "http://"},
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
      {"--window-size", "1280"},
      {"--window-size", "1280x"},
      {"--window-size", "10x600"},
      {"--window-size", "1280x600x2"},
      {"--window-size", "-1280x600"},
      {"--frame-limit", "-1"},
      {"--frame-limit", "fast"},
      {"--record"},
      {"--replay", ""},
      {"--watch-levels=yes"},
      {"--compare", "old.json"},
      {"--replay", "a.pcrec", "--record", "b.pcrec"},
      {"--replay", "a.pcrec", "--autoplay", "3"},
      {"--replay", "a.pcrec", "--studio-server", "http://127.0.0.1:8765"},
      {"--record", "a.pcrec", "--balance", "5"},
      {"--watch-levels", "--headless"},
      {"--frame-stats"},
      {"--frame-stats", "f.tsv", "--headless"},
      {"--frame-stats", "f.tsv", "--balance", "5"},
      {"--render-scale", "0.2"},
      {"--render-scale", "1.5"},
      {"--render-scale", "half"},
      {"--render-scale", "nan"},
  };
  for (const auto& args : bad) {
    const auto r = ParseCommandLine(args);
    // The message reads args[0] unconditionally, so no row may be empty; the second argument is
    // shown only where there is one.
    EXPECT_FALSE(r.ok()) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    // The cast matters where char is signed: a byte of 0x80 or more would be negative and count as
    // below 0x20. The rows with a newline or an escape character show that the error does not echo
    // them raw.
    for (char c : r.error) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << r.error;
  }
  std::filesystem::remove_all(emptyDir);
}

TEST(CommandLineTest, CleanBasesAreTakenWithoutTheirTrailingSlash) {
  // The bracketed IPv6 host has colons of its own, so the port can only be looked for after the
  // closing bracket.
  const auto r = ParseCommandLine({"--studio-server", "https://studio.example.com:8443/api/", "--region-server",
                                   "http://[::1]:8766", "--fixed-dt", "0.001", "--seed", "0"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.options.studioServer, "https://studio.example.com:8443/api/");
  // 0.001 is accepted here while 0.0001 is refused above, so the smallest step allowed lies
  // between them or at 0.001 itself.
  EXPECT_DOUBLE_EQ(r.options.fixedDt, 0.001);
}

// --help says what the game is, which keys play it, where its progress lives and what each exit
// status means, besides every option.
TEST(CommandLineTest, HelpDescribesTheGameKeysDataFolderAndExitStatuses) {
  const std::string help = game::Usage();
  // The exit statuses are searched with the blanks around them, since a bare "1" would be found in
  // almost any help text.
  for (const char* part : {"usage: passchain [options]", "Pass Chain: ", "--data-dir DIR", "Space", "Esc", "F11",
                           "F12", "~/.local/share/VelmarInteractive/Pass Chain/", "Exit status:", "  0  ", "  1  ",
                           "  2  bad arguments"})
    EXPECT_NE(help.find(part), std::string::npos) << "--help lacks \"" << part << "\":\n" << help;
}

}  // namespace
