// Running the level balance report. The report process lists the layouts of the level index and
// starts one game process per layout (as many at once as there are cores), each on a scratch
// data folder of its own and with no server to talk to; each of them plays its layout a number of
// times with the bot and hands its figures back as one JSON line. Every attempt starts from the
// same fresh state with a seed made from the report's seed, the layout and the attempt's number,
// so the report is the same for a seed and a number of attempts whatever the number of cores.
#pragma once

#include <cstdint>
#include <string>

#include "game/bot/balance_report.hpp"
#include "game/app/command_line.hpp"

namespace game {

struct BalanceRun {
  int32_t attempts = 1;        // per layout
  uint64_t seed = 1;
  std::string assetsDir;       // the game's assets; the layouts are its levels/ folder
  std::string reportDir = "out";
  std::string executable;      // the game to start for each layout; empty: this process's own program
  int32_t workers = 0;         // layouts played at once; 0: one per core this process may use
  double fixedDt = 1.0 / 60.0; // the frame time the layouts are played at
  std::string compareWith;     // an earlier balance.json to compare with (empty: none)
};

// Plays the report: prints the table to standard output (progress goes to standard error), writes
// balance.json and balance.svg into the report folder and says where they are. Returns the exit
// status: 0 when the report is complete (refused layouts are part of it), 1 when it could not be
// made or a layout's play stopped early, 2 when the earlier report to compare with cannot be
// read (said in one line on standard error, before anything is played). `report`, if given,
// receives the figures.
int RunBalance(const BalanceRun& run, BalanceReport* report = nullptr);
// RunBalance for the command line's --balance.
int RunBalanceReport(const GameOptions& options);

// The seed of attempt `attempt` (from 0) at a layout file.
uint64_t AttemptSeed(uint64_t seed, const std::string& file, int32_t attempt);

// One layout's share of a report (--balance-layout), in this process: the bot plays
// options.balanceLayout options.balance times with every player profile, pinned to that layout,
// and the figures are printed as one JSON line when it is done. Needs a current runtime with the gameplay scene on its way.
void StartBalancePlay(const GameOptions& options);
// After the run: prints the figures as failed when the play had not finished (the time ran out).
void EndBalancePlay();
// The most unscaled game seconds one attempt at a layout by every player profile (one attempt
// of each) may take before the play is given up: 300 s an attempt.
inline constexpr double kBalanceSecondsPerAttempt = 300.0 * double(kPlayerProfiles.size());

}  // namespace game
