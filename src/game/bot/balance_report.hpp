// The level balance report: what the bot found when it played every layout of the level index a
// number of times, as figures per layout, and the three ways the report shows them: a table for
// the terminal, "balance.json" and the picture "balance.svg".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/screens/gameplay_overlay.hpp"

namespace game {

// Why the report says a level was lost: the loss dialogue's causes, with the keeper and the other
// defenders taken together.
enum class ReportCause { Catch, Obstacle, WalkedIn, Other };
inline constexpr size_t kReportCauses = 4;
// The members of "lossCauses", in ReportCause order.
inline constexpr std::array<const char*, kReportCauses> kCauseKeys = {"catch", "obstacle", "walkedIn", "other"};
// How the table, the picture's legend and the flags name them.
inline constexpr std::array<const char*, kReportCauses> kCauseLabels = {"keeper or defender catch", "obstacle",
                                                                        "defender walked in", "other"};
ReportCause ReportCauseOf(LossCause cause);

// One attempt at a layout, played from a fresh state to its outcome.
struct BalanceAttempt {
  bool won = false;
  LossCause cause = LossCause::Unknown;  // what lost it (a win has none)
  int32_t passes = 0;                    // passes completed
  int32_t coins = 0;                     // coins picked up
  double seconds = 0;                    // unscaled seconds of play, from the count-down's end to the outcome
};

// The report's figures for one layout of the index.
struct LayoutFigures {
  std::string file;  // as the level index names it, e.g. "level_03.json"
  std::string name;  // the layout's name; empty when it could not be read
  // Set when the layout has no figures: the layout file was refused (with the reason), or its play
  // stopped before all its attempts were made.
  std::optional<std::string> refused;
  std::optional<std::string> failed;

  int32_t attempts = 0;
  int32_t wins = 0;
  std::array<int32_t, kReportCauses> lossCauses{};
  double passes = 0, coins = 0, seconds = 0;  // sums over the attempts

  bool HasFigures() const { return !refused && !failed; }
  int32_t losses() const { return attempts - wins; }
  double winRate() const { return attempts > 0 ? double(wins) / attempts : 0; }
  double meanPasses() const { return attempts > 0 ? passes / attempts : 0; }
  double meanCoins() const { return attempts > 0 ? coins / attempts : 0; }
  double meanSeconds() const { return attempts > 0 ? seconds / attempts : 0; }

  void Add(const BalanceAttempt& attempt);

  // The figures one layout's play hands to the report, one JSON object, and back. FromPlay
  // checks what it reads (it comes from another process) and returns nothing for a bad object.
  nlohmann::ordered_json ToPlayJson() const;
  static std::optional<LayoutFigures> FromPlayJson(const nlohmann::json& data, std::string* why);
};

// A two-sided 95 % interval of a rate of `wins` in `attempts` (Wilson's score interval): it stays
// inside 0..1 and is sensible for rates near either end and for few attempts.
struct Interval {
  double low = 0, high = 1;
};
Interval WinRateInterval(int32_t wins, int32_t attempts);

// The bot wins a layout "almost always" when the whole interval lies at or above this rate, and
// "almost never" when it lies at or below kAlmostNever.
inline constexpr double kAlmostAlways = 0.9;
inline constexpr double kAlmostNever = 0.1;

struct BalanceReport {
  uint64_t seed = 1;
  int32_t attempts = 0;  // per layout
  std::vector<LayoutFigures> layouts;  // in index order

  // What breaks the intended rise in difficulty at layout i: clearly easier than the layout with
  // figures before it (their intervals do not overlap), or almost always / almost never won.
  std::vector<std::string> Flags(size_t i) const;
  bool Complete() const;  // every layout that could be read has its figures

  std::string Table() const;
  nlohmann::ordered_json Json() const;
  std::string Svg() const;
};

// Text as it may stand in XML: the five special characters as entities, control characters
// (which XML cannot hold) as '?'.
std::string XmlEscape(const std::string& text);

}  // namespace game
