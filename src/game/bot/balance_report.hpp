// The level balance report: what the bot found when it played every layout of the level index a
// number of times, as figures per layout, and the three ways the report shows them: a table for
// the terminal, "balance.json" and the picture "balance.svg".
#pragma once

#include <array>
#include <iosfwd>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/bot/autoplay.hpp"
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

  // Set by a comparison with an earlier report: "harder", "easier" or "same", with the win rate
  // there and the test's adjusted p-value; or why the layout was not compared.
  std::optional<std::string> change;
  double earlierWinRate = 0;
  double changeP = 1;
  std::optional<std::string> notCompared;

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

// The persistence model behind "players still playing": a player plays a layout until they win
// it, and after each loss gives up for good with this probability. Of the players who reach a
// layout won at rate p, the share p / (p + q (1 - p)) moves on to the next one.
inline constexpr double kQuitAfterLoss = 0.1;
// The attempts a player needs on average to win a layout won at `winRate` (1 / rate; nothing
// for a layout never won).
std::optional<double> ExpectedAttempts(double winRate);
// Of the players who reach a layout won at `winRate`, the share who win it before giving up.
double ShareMovingOn(double winRate);

// Spearman's rank correlation of the pairs (ties take their mean rank); nothing for fewer than
// three pairs or where either side is all one value.
std::optional<double> Spearman(const std::vector<double>& x, const std::vector<double>& y);

// The family-wise error rate of a comparison with an earlier report: an unchanged game flags a
// change somewhere in at most this share of comparisons.
inline constexpr double kCompareAlpha = 0.05;

// One kind of player's figures: its profile and the figures of every layout, in index order.
struct PersonaFigures {
  PlayerProfile profile;
  std::vector<LayoutFigures> layouts;
};

// What an earlier report (balance.json) holds that a comparison needs: per player type (by
// name) the wins and attempts of each layout file it has figures for.
struct EarlierReport {
  std::string path;
  uint64_t seed = 0;
  int32_t attempts = 0;
  struct Layout {
    std::string file;
    int32_t attempts = 0, wins = 0;
  };
  struct Persona {
    std::string name;
    std::vector<Layout> layouts;
  };
  std::vector<Persona> personas;
  // True for a report made before there were player types: its layouts are the default player's.
  bool onlyDefault = false;
};
// Reads an earlier balance.json; nothing, with *why a short reason, when it is not one.
std::optional<EarlierReport> ReadEarlierReport(const nlohmann::json& data, std::string* why);
// The same from the file at `path` (*why then names the file).
std::optional<EarlierReport> LoadEarlierReport(const std::string& path, std::string* why);

// The two-sided p-value of a two-proportion z-test (pooled) of a1 in n1 against a2 in n2; 1
// where the test cannot tell (no attempts, or every attempt the same outcome on both sides).
double TwoProportionP(int32_t a1, int32_t n1, int32_t a2, int32_t n2);
// Holm's step-down adjustment of p-values: the adjusted value of each, in the same order. A
// test is significant at family-wise level alpha where its adjusted value is at most alpha.
std::vector<double> HolmAdjusted(const std::vector<double>& p);

struct BalanceReport {
  uint64_t seed = 1;
  int32_t attempts = 0;  // per layout and player type
  std::vector<LayoutFigures> layouts;  // the default player type's, in index order
  // Every player type's, least to most skilled (empty: only `layouts` was played). The default
  // one's layouts are `layouts`.
  std::vector<PersonaFigures> personas;

  // What a comparison with an earlier report found beyond the layouts' own "change": what it was
  // compared with and what could not be compared.
  struct Comparison {
    std::string path;
    uint64_t seed = 0;
    int32_t attempts = 0;
    size_t tests = 0;                  // two-proportion tests made
    std::vector<std::string> notes;    // layouts and player types in only one of the reports
  };
  std::optional<Comparison> comparison;

  // What breaks the intended rise in difficulty at layout i: clearly easier than the layout with
  // figures before it (their intervals do not overlap), or almost always / almost never won.
  std::vector<std::string> Flags(size_t i) const;
  static std::vector<std::string> FlagsOf(const std::vector<LayoutFigures>& layouts, size_t i);
  bool Complete() const;  // every layout that could be read has its figures

  // The player types' lists of figures (the default's alone when no others were played).
  std::vector<const std::vector<LayoutFigures>*> Curves() const;
  std::vector<std::string> CurveNames() const;
  // Of the players who start the first layout, the share still playing after each layout of
  // `layouts` (under kQuitAfterLoss; a layout without figures passes them all on).
  static std::vector<double> StillPlaying(const std::vector<LayoutFigures>& layouts);
  // Spearman's correlation of the layouts' order and their win rates (those with figures).
  static std::optional<double> OrderCorrelation(const std::vector<LayoutFigures>& layouts);

  // Marks every layout of every player type "harder", "easier" or "same" than in `earlier`, by
  // two-proportion tests under Holm's adjustment at kCompareAlpha over all the tests made.
  void CompareWith(const EarlierReport& earlier);

  std::string Table() const;
  void PlayerTypesTable(std::ostream& out) const;  // the table's part on every player type
  void ComparisonTable(std::ostream& out) const;   // and on the comparison, if one was made
  nlohmann::ordered_json Json() const;
  std::string Svg() const;
};

// Text as it may stand in XML: the five special characters as entities, control characters
// (which XML cannot hold) as '?'.
std::string XmlEscape(const std::string& text);

}  // namespace game
