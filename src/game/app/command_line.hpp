// The command line of the passchain executable: every option parsed into GameOptions, with
// the usage text. Parsing never exits; the caller prints the error and the usage. The assets
// folder is checked for the game's folders while parsing.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace game {

// Attempts per layout a balance report may ask for.
inline constexpr int kMostBalanceAttempts = 100000;

// The shortest headless frame: a smaller one would make a run of any length take for ever.
inline constexpr double kMinFixedDt = 0.001;

struct GameOptions {
  bool headless = false;
  double fixedDt = 1.0 / 60.0;       // seconds per headless frame
  bool realtime = false;             // pace headless frames at wall-clock speed
  std::optional<double> seconds;     // stop after this much unscaled game time
  std::optional<int> autoplay;       // levels for the bot to play
  std::string dataDir;               // empty: the platform's per-user data folder
  std::string assetsDir;             // empty: found beside the executable
  std::string studioServer;          // base address override
  std::string regionServer;          // base address override
  std::string platform;              // store channel override: Google, Apple, Amazon, UDP
  std::string orientation = "portrait";
  bool orientationGiven = false;
  int windowWidth = 0, windowHeight = 0;  // --window-size; 0: from the orientation (or the last run)
  std::optional<double> frameLimit;       // --frame-limit: a window's frames per second at most; 0: none
  std::string frameStatsFile;             // --frame-stats: every frame's timing, as a TSV
  std::optional<double> renderScale;      // --render-scale: the 3D scene's resolution scale; none: chosen
  uint64_t seed = 1;
  bool seedGiven = false;
  struct Screenshot {
    std::string file;
    std::optional<double> at;  // game time; none: the last frame
  };
  std::vector<Screenshot> screenshots;  // --screenshot may be given more than once
  std::string logFile;
  // --balance: the bot plays every layout the level index lists this many times and the game
  // reports what it found (win rates, loss causes) into reportDir.
  std::optional<int> balance;
  std::string reportDir = "out";
  // --balance-layout: one layout's share of a balance report, played in this process (the report
  // starts one such process per layout); its figures go to standard output as one JSON line.
  std::string balanceLayout;
  // --compare: an earlier balance.json; each layout of the new report says whether it got
  // harder, easier or stayed the same.
  std::string compareWith;
  // --record: the run is written to this file as it plays, to be played again with --replay.
  std::string recordFile;
  // --replay: the run recorded in this file drives the game (no bot, no network).
  std::string replayFile;
  // --watch-levels: a window reloads a layout file that changes on disk and restarts the level.
  bool watchLevels = false;
  bool showVersion = false;
  bool showHelp = false;
};

struct ParseResult {
  GameOptions options;
  std::string error;  // empty on success; one line otherwise
  bool ok() const { return error.empty(); }
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);
const char* Usage();

}  // namespace game
