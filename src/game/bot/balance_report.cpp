// The balance report's figures, statistics, table, JSON and picture.
#include "game/bot/balance_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "engine/file_util.hpp"
#include "engine/json_parse.hpp"

namespace game {
namespace {

// A number of the report rounded to `places` decimals, so the JSON reads as the table does.
double Rounded(double v, int places = 3) {
  // std::round takes halves away from zero. With 4 places, 0.49016 is scaled to 4901.6, rounded to
  // 4902 and scaled back to 0.4902.
  const double scale = std::pow(10.0, places);
  return std::round(v * scale) / scale;
}

// Both numbers are passed to every call. A format with one conversion uses a and ignores b, which
// printf allows, so the format must hold one or two floating-point conversions and no other kind.
// Text past 63 bytes is cut off by snprintf rather than written past the buffer.
std::string Format(const char* format, double a, double b = 0) {
  char line[64];
  std::snprintf(line, sizeof line, format, a, b);
  return line;
}

// Takes a rate as a fraction: 0.905 gives "90.5 %".
std::string Percent(double rate) { return Format("%.1f %%", rate * 100); }

// Code points in UTF-8 text (continuation bytes do not count).
size_t Width(const std::string& text) {
  // UTF-8 continuation bytes have the bit pattern 10xxxxxx, so masking with 0xC0 leaves 0x80 for
  // them and something else for the first byte of a character. The ellipsis, three bytes long,
  // counts as 1.
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Text cut to at most `width` code points, ending in "…" when cut.
std::string Cut(const std::string& text, size_t width) {
  // Text that fits comes back unchanged. For longer text the loop keeps width - 1 characters and
  // leaves the last place for the ellipsis: "Obstacles" cut to 5 becomes "Obst…". The width must
  // be at least 1, because the ellipsis is added whatever the width.
  if (Width(text) <= width) return text;
  size_t kept = 0, i = 0;
  while (i < text.size() && kept + 1 < width) {
    // Steps over one whole character, the first byte and then its continuation bytes, so that
    // substr cannot split a multi-byte character in the middle.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++kept;
  }
  return text.substr(0, i) + "\xE2\x80\xA6";
}

// Text cut to `width` code points and padded with blanks to that width.
std::string Cell(const std::string& text, size_t width, bool right = false) {
  // Cutting first keeps the subtraction below from going under zero, since both lengths are
  // unsigned. Padding by code points instead of bytes keeps the columns in line when a name holds
  // accents or the ellipsis.
  const std::string out = Cut(text, width);
  const std::string pad(width - Width(out), ' ');
  return right ? pad + out : out + pad;
}

// Reads a count of at least 0 from member `key`, or fails with *why.
bool ReadCount(const nlohmann::json& data, const char* key, int32_t& out, std::string* why) {
  // The type is tested before any get, because the JSON library throws when a value is asked for
  // as a type it does not convert to. The value is compared as 64 bits, so one above INT32_MAX is
  // refused instead of being narrowed; an unsigned value too large for int64_t turns negative and
  // is refused as well. On failure out keeps its old value.
  const auto it = data.find(key);
  if (it == data.end() || !it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > INT32_MAX) {
    *why = std::string("\"") + key + "\" is not a count";
    return false;
  }
  out = int32_t(it->get<int64_t>());
  return true;
}

// The counterpart of ReadCount for totals that may have a fraction. It takes whole numbers too,
// refuses negative and non-finite ones, and leaves out untouched on failure. Here why must point
// to a string; the public readers supply a dummy one when their caller passes null.
bool ReadSum(const nlohmann::json& data, const char* key, double& out, std::string* why) {
  const auto it = data.find(key);
  if (it == data.end() || !it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0) {
    *why = std::string("\"") + key + "\" is not a sum of at least 0";
    return false;
  }
  out = it->get<double>();
  return true;
}

}  // namespace

// Folds the game's loss causes into the coarser groups of the report: a defender and a keeper both
// count as a catch. The switch has no default, so a compiler can warn when a new cause is not
// listed; a value that matches no case that returns ends up in Other.
ReportCause ReportCauseOf(LossCause cause) {
  switch (cause) {
    case LossCause::Defender:
    case LossCause::Keeper: return ReportCause::Catch;
    case LossCause::Obstacle: return ReportCause::Obstacle;
    case LossCause::ForwardWalk: return ReportCause::WalkedIn;
    case LossCause::Unknown: break;
  }
  return ReportCause::Other;
}

// Adds one attempt to the running totals. A loss goes under exactly one cause, so wins plus the
// sum of lossCauses stays equal to attempts, and FromPlayJson refuses data that breaks this.
// Passes, coins and seconds are summed over won and lost attempts alike.
void LayoutFigures::Add(const BalanceAttempt& attempt) {
  ++attempts;
  if (attempt.won) ++wins;
  else ++lossCauses[size_t(ReportCauseOf(attempt.cause))];
  passes += attempt.passes;
  coins += attempt.coins;
  seconds += attempt.seconds;
}

// Writes the raw totals, not means or rates and not rounded, so that FromPlayJson can restore the
// same figures. A key renamed here must be renamed there as well. A refusal is not part of this
// form.
nlohmann::ordered_json LayoutFigures::ToPlayJson() const {
  nlohmann::ordered_json out;
  out["file"] = file;
  out["name"] = name;
  if (failed) out["failed"] = *failed;
  out["attempts"] = attempts;
  out["wins"] = wins;
  nlohmann::ordered_json causes = nlohmann::ordered_json::object();
  for (size_t c = 0; c < kReportCauses; ++c) causes[kCauseKeys[c]] = lossCauses[c];
  out["lossCauses"] = causes;
  out["passes"] = passes;
  out["coins"] = coins;
  out["seconds"] = seconds;
  return out;
}

// Reads back what ToPlayJson writes. Nothing is returned unless every required member is present
// and the counts agree with each other, so a caller does not get half-filled figures.
std::optional<LayoutFigures> LayoutFigures::FromPlayJson(const nlohmann::json& data, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  if (!data.is_object()) {
    *why = "not a JSON object";
    return std::nullopt;
  }
  LayoutFigures f;
  // Copies a string member if it is there and leaves out alone otherwise. It sets no message,
  // because its callers differ: "file" and "name" are required, while "failed" may be absent.
  const auto text = [&](const char* key, std::string& out) {
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  if (!text("file", f.file) || !text("name", f.name)) {
    *why = "\"file\" or \"name\" is missing";
    return std::nullopt;
  }
  if (std::string failed; text("failed", failed)) f.failed = failed;
  const auto causes = data.find("lossCauses");
  if (!ReadCount(data, "attempts", f.attempts, why) || !ReadCount(data, "wins", f.wins, why) || causes == data.end() ||
      !causes->is_object()) {
    // The condition above is also true when a count could not be read, and ReadCount has then
    // written its own message. That message is replaced only when lossCauses itself is missing or
    // of the wrong type.
    if (causes == data.end() || !causes->is_object()) *why = "\"lossCauses\" is not an object";
    return std::nullopt;
  }
  // Summed in 64 bits, because several counts that each fit in 32 bits can exceed that range
  // together.
  int64_t losses = 0;
  for (size_t c = 0; c < kReportCauses; ++c) {
    if (!ReadCount(*causes, kCauseKeys[c], f.lossCauses[c], why)) return std::nullopt;
    losses += f.lossCauses[c];
  }
  // Checks the rule that Add keeps. With 10 attempts and 6 wins, the causes have to sum to 4.
  if (f.wins > f.attempts || losses != f.attempts - f.wins) {
    *why = "the wins and the loss causes do not add up to the attempts";
    return std::nullopt;
  }
  if (!ReadSum(data, "passes", f.passes, why) || !ReadSum(data, "coins", f.coins, why) ||
      !ReadSum(data, "seconds", f.seconds, why))
    return std::nullopt;
  return f;
}

// Wilson score interval for a win rate. Unlike the plain normal interval it keeps a useful width
// at 0 or 100 % wins and with few attempts. For 8 wins in 10 the centre is 0.717 and the half
// width 0.227, giving 0.490 to 0.943; for 0 wins in 10 it gives 0 to 0.278. Without attempts
// nothing is known, so the whole range 0 to 1 is returned.
Interval WinRateInterval(int32_t wins, int32_t attempts) {
  if (attempts <= 0) return {0, 1};
  constexpr double z = 1.959963984540054;  // two-sided 95 %
  const double n = attempts, p = double(wins) / n;
  const double denominator = 1 + z * z / n;
  const double centre = (p + z * z / (2 * n)) / denominator;
  const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / denominator;
  // At 0 or 100 % wins one end lies exactly on the limit in theory, and floating-point rounding
  // could push it slightly past, hence the clamping.
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

// The mean of a geometric distribution: with independent attempts at a win rate of 0.25, a win
// takes 4 on average. Writing the test as !(winRate > 0) turns away NaN as well as 0, and an empty
// result stands for a layout that was not won at all.
std::optional<double> ExpectedAttempts(double winRate) {
  if (!(winRate > 0)) return std::nullopt;
  return 1 / winRate;
}

// Sums the chances of winning at the first try, or losing, staying and winning at the second, and
// so on. With win rate w and quit share q, the series w * ((1 - w)(1 - q))^k adds up to w / (w +
// q(1 - w)). For w = 0.5 and an example q of 0.1 that is 0.5 / 0.55, about 0.91. A win rate of 0
// returns early, which also avoids 0 / 0 if q were 0.
double ShareMovingOn(double winRate) {
  if (!(winRate > 0)) return 0;
  return winRate / (winRate + kQuitAfterLoss * (1 - winRate));
}

namespace {

// Ranks from 1, ties taking their mean rank.
std::vector<double> Ranks(const std::vector<double>& v) {
  // Sorts indices instead of the values, so that each rank can be written back at its value's own
  // place. {0.9, 0.5, 0.5, 0.2} gives {4, 2.5, 2.5, 1}.
  std::vector<size_t> order(v.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
  std::vector<double> rank(v.size());
  for (size_t i = 0; i < order.size();) {
    // Finds the end of the run of equal values that starts at i. In the example the two 0.5 values
    // take sorted places 1 and 2, so both get (1 + 2) / 2 + 1 = 2.5, and the outer loop goes on
    // after the run.
    size_t j = i;
    while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]]) ++j;
    const double mean = (double(i) + double(j)) / 2 + 1;
    for (size_t k = i; k <= j; ++k) rank[order[k]] = mean;
    i = j + 1;
  }
  return rank;
}

}  // namespace

// Spearman's rho, computed as the Pearson correlation of the ranks, which stays correct with ties
// where the shortcut formula does not. For x = {0, 1, 2, 3} and y = {0.9, 0.5, 0.5, 0.2} the sums
// are sxy = -4.5, sxx = 5 and syy = 4.5, so rho is about -0.95. Lists of different lengths or with
// fewer than three points give no result.
std::optional<double> Spearman(const std::vector<double>& x, const std::vector<double>& y) {
  if (x.size() != y.size() || x.size() < 3) return std::nullopt;
  const std::vector<double> rx = Ranks(x), ry = Ranks(y);
  const double n = double(x.size());
  double mx = 0, my = 0;
  for (size_t i = 0; i < rx.size(); ++i) mx += rx[i], my += ry[i];
  mx /= n;
  my /= n;
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < rx.size(); ++i) {
    sxy += (rx[i] - mx) * (ry[i] - my);
    sxx += (rx[i] - mx) * (rx[i] - mx);
    syy += (ry[i] - my) * (ry[i] - my);
  }
  // If all values of one list are equal, all their ranks are too, and the correlation would divide
  // by zero.
  if (sxx <= 0 || syy <= 0) return std::nullopt;
  return sxy / std::sqrt(sxx * syy);
}

// Two-sided p-value for the hypothesis that both win rates are equal, from the normal
// approximation with a pooled rate. For 40 of 100 against 60 of 100 the pooled rate is 0.5, the
// standard error 0.0707 and z about -2.83, so p is about 0.0047. A side without attempts gives 1,
// meaning no evidence of a difference.
double TwoProportionP(int32_t a1, int32_t n1, int32_t a2, int32_t n2) {
  if (n1 <= 0 || n2 <= 0) return 1;
  const double pooled = double(a1 + a2) / double(n1 + n2);
  const double se = std::sqrt(pooled * (1 - pooled) * (1.0 / n1 + 1.0 / n2));
  // The error is 0 when both sides won everything or both lost everything. The rates are then
  // equal, so 1 is the right answer and the division is avoided.
  if (!(se > 0)) return 1;
  const double z = (double(a1) / n1 - double(a2) / n2) / se;
  // erfc(|z| / sqrt 2) is the normal probability of lying at least |z| away from 0 on either side.
  return std::erfc(std::abs(z) / std::sqrt(2.0));
}

// Holm-Bonferroni correction: the smallest p is multiplied by the number of tests, the next by one
// less, and so on. {0.04, 0.01, 0.03} gives {0.06, 0.03, 0.06}, in the order of the input. An
// adjusted value can be held directly against the family-wise limit.
std::vector<double> HolmAdjusted(const std::vector<double>& p) {
  std::vector<size_t> order(p.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return p[a] < p[b]; });
  std::vector<double> adjusted(p.size());
  double running = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    // The running maximum keeps the adjusted values in the order of the raw ones. In the example
    // 0.04 * 1 would fall below the 0.06 of the test before it, so it is raised to 0.06. Values
    // are capped at 1.
    running = std::max(running, std::min(1.0, double(p.size() - k) * p[order[k]]));
    adjusted[order[k]] = running;
  }
  return adjusted;
}

// Flags the report's main list; the static form serves any player type's list, as the JSON needs.
std::vector<std::string> BalanceReport::Flags(size_t i) const { return FlagsOf(layouts, i); }

// Every flag rests on the interval and not on the bare win rate, so a few lucky attempts do not
// raise one. An index out of range, or a layout without figures or attempts, gets no flags.
std::vector<std::string> BalanceReport::FlagsOf(const std::vector<LayoutFigures>& layouts, size_t i) {
  std::vector<std::string> flags;
  if (i >= layouts.size() || !layouts[i].HasFigures() || layouts[i].attempts == 0) return flags;
  const LayoutFigures& f = layouts[i];
  const Interval here = WinRateInterval(f.wins, f.attempts);
  // Looks back for the nearest earlier layout that has figures and compares with that one alone;
  // the break ends the search after it. Testing j before decrementing makes the unsigned index
  // stop at 0 and skips the loop for the first layout. With 1 win in 10 before (up to 0.404) and 9
  // in 10 here (from 0.596), the intervals do not overlap and the layout is flagged.
  for (size_t j = i; j-- > 0;) {
    const LayoutFigures& before = layouts[j];
    if (!before.HasFigures() || before.attempts == 0) continue;
    if (here.low > WinRateInterval(before.wins, before.attempts).high) flags.push_back("easier than " + before.file);
    break;
  }
  if (here.low >= kAlmostAlways) flags.push_back("almost always won");
  if (here.high <= kAlmostNever) flags.push_back("almost never won");
  return flags;
}

// Only failed layouts make a report incomplete; a refused one does not count against it.
bool BalanceReport::Complete() const {
  for (const std::vector<LayoutFigures>* curve : Curves())
    if (std::any_of(curve->begin(), curve->end(), [](const LayoutFigures& f) { return f.failed.has_value(); })) return false;
  return true;
}

// The lists that tables and charts go through: one per player type, or the main list alone when no
// player types were played. The pointers lead into this report, so they hold only while it exists
// and its lists are not resized or replaced.
std::vector<const std::vector<LayoutFigures>*> BalanceReport::Curves() const {
  if (personas.empty()) return {&layouts};
  std::vector<const std::vector<LayoutFigures>*> out;
  for (const PersonaFigures& p : personas) out.push_back(&p.layouts);
  return out;
}

// Must give the same number of names in the same order as Curves, because callers use one index
// for both.
std::vector<std::string> BalanceReport::CurveNames() const {
  if (personas.empty()) return {kPlayerProfiles[kDefaultProfile].name};
  std::vector<std::string> out;
  for (const PersonaFigures& p : personas) out.push_back(p.profile.name);
  return out;
}

// Multiplies up the share that gets past each layout, so the values cannot rise from one layout to
// the next. If half move on at each of two layouts, the result is 0.5 and 0.25. A layout without
// figures repeats the share before it, which keeps one entry per layout and lets callers index the
// result like the list.
std::vector<double> BalanceReport::StillPlaying(const std::vector<LayoutFigures>& layouts) {
  std::vector<double> out;
  double share = 1;
  for (const LayoutFigures& f : layouts) {
    if (f.HasFigures() && f.attempts > 0) share *= ShareMovingOn(f.winRate());
    out.push_back(share);
  }
  return out;
}

// A strongly negative result means the win rate falls along the order, as it should when layouts
// get harder. Layouts without figures are left out, and the gaps they leave in the positions do
// not matter because Spearman uses ranks only. With fewer than three layouts left, or equal win
// rates throughout, there is no result.
std::optional<double> BalanceReport::OrderCorrelation(const std::vector<LayoutFigures>& layouts) {
  std::vector<double> order, rate;
  for (size_t i = 0; i < layouts.size(); ++i)
    if (layouts[i].HasFigures() && layouts[i].attempts > 0) {
      order.push_back(double(i));
      rate.push_back(layouts[i].winRate());
    }
  return Spearman(order, rate);
}

// ---- comparing with an earlier report ----

namespace {

// Appends to out as it goes, so after a failure out may hold the layouts read so far; the callers
// drop the whole report then. Messages start with the position, such as layouts[2], and the caller
// puts its own position in front.
bool ReadEarlierLayouts(const nlohmann::json& list, std::vector<EarlierReport::Layout>& out, std::string* why) {
  if (!list.is_array()) {
    *why = "\"layouts\" is not a list";
    return false;
  }
  std::set<std::string> files;
  for (size_t i = 0; i < list.size(); ++i) {
    const nlohmann::json& l = list[i];
    const std::string where = "layouts[" + std::to_string(i) + "]";
    // The contains test has to come before the index: on a const JSON object, operator[] requires
    // the key to exist.
    if (!l.is_object() || !l.contains("file") || !l["file"].is_string()) {
      *why = where + " has no \"file\"";
      return false;
    }
    EarlierReport::Layout layout;
    layout.file = l["file"].get<std::string>();
    // CompareWith finds layouts by file name, so a name listed twice would leave open which
    // figures count.
    if (!files.insert(layout.file).second) {
      *why = where + ": " + layout.file + " is listed twice";
      return false;
    }
    // A layout that was refused or did not finish has no figures: it is listed, not compared.
    if (l.contains("attempts") || l.contains("wins")) {
      if (!ReadCount(l, "attempts", layout.attempts, why) || !ReadCount(l, "wins", layout.wins, why) ||
          layout.wins > layout.attempts) {
        if (layout.wins > layout.attempts) *why = "more wins than attempts";
        *why = where + ": " + *why;
        return false;
      }
    }
    out.push_back(std::move(layout));
  }
  return true;
}

}  // namespace

// Reads a balance report's JSON for a comparison. The stored rates and intervals are ignored,
// since the comparison works from the counts. On failure nothing is returned and why names the
// place in the data.
std::optional<EarlierReport> ReadEarlierReport(const nlohmann::json& data, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  if (!data.is_object() || !data.contains("layouts")) {
    *why = "not a balance report (no \"layouts\" list)";
    return std::nullopt;
  }
  EarlierReport r;
  const auto seed = data.find("seed");
  // The JSON parser stores whole numbers from 0 up as unsigned, so this test refuses negative
  // seeds and fractions while still allowing the full 64-bit range.
  if (seed == data.end() || !seed->is_number_unsigned()) {
    *why = "\"seed\" is not a whole number";
    return std::nullopt;
  }
  r.seed = seed->get<uint64_t>();
  if (!ReadCount(data, "attempts", r.attempts, why)) return std::nullopt;
  const auto personas = data.find("personas");
  // Without a list of player types, the top-level layouts are taken as the default player's. They
  // are filed under that profile's name because CompareWith matches player types by name.
  if (personas == data.end()) {
    r.onlyDefault = true;
    EarlierReport::Persona& p = r.personas.emplace_back();
    p.name = kPlayerProfiles[kDefaultProfile].name;
    if (!ReadEarlierLayouts(data["layouts"], p.layouts, why)) return std::nullopt;
    return r;
  }
  if (!personas->is_array()) {
    *why = "\"personas\" is not a list";
    return std::nullopt;
  }
  std::set<std::string> names;
  for (size_t i = 0; i < personas->size(); ++i) {
    const nlohmann::json& p = (*personas)[i];
    const std::string where = "personas[" + std::to_string(i) + "]";
    if (!p.is_object() || !p.contains("name") || !p["name"].is_string() || !p.contains("layouts")) {
      *why = where + " has no \"name\" or no \"layouts\"";
      return std::nullopt;
    }
    EarlierReport::Persona persona;
    persona.name = p["name"].get<std::string>();
    // Names are the key for matching player types, so each may occur once.
    if (!names.insert(persona.name).second) {
      *why = where + ": player type \"" + persona.name + "\" is listed twice";
      return std::nullopt;
    }
    if (!ReadEarlierLayouts(p["layouts"], persona.layouts, why)) {
      *why = where + "." + *why;
      return std::nullopt;
    }
    r.personas.push_back(std::move(persona));
  }
  return r;
}

// Reads, parses and checks in turn, stopping at the first step that fails. Parse and content
// errors get the path in front, while a read error is passed on as ReadFile words it. The path is
// stored in the result because the tables and notes name it.
std::optional<EarlierReport> LoadEarlierReport(const std::string& path, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  std::string error;
  const std::optional<std::string> text = engine::ReadFile(path, &error, engine::kMaxReadBytes, engine::FinalLink::Follow);
  if (!text) {
    *why = error;
    return std::nullopt;
  }
  const nlohmann::json data = engine::ParseJsonOrDiscarded(*text, &error);
  if (data.is_discarded()) {
    *why = path + ": " + error;
    return std::nullopt;
  }
  std::optional<EarlierReport> r = ReadEarlierReport(data, &error);
  if (!r) {
    *why = path + ": " + error;
    return std::nullopt;
  }
  r->path = path;
  return r;
}

// Works in four steps: pair each layout with its earlier figures and test the difference, collect
// notes on what could not be paired, correct all p-values together, then write the verdicts back.
// The correction needs the complete set of tests, so no verdict can be given while pairing.
void BalanceReport::CompareWith(const EarlierReport& earlier) {
  Comparison c;
  c.path = earlier.path;
  c.seed = earlier.seed;
  c.attempts = earlier.attempts;
  // The lists compared: every player type's (the default's alone where only it was played).
  std::vector<std::pair<std::string, std::vector<LayoutFigures>*>> curves;
  if (personas.empty()) curves.emplace_back(kPlayerProfiles[kDefaultProfile].name, &layouts);
  for (PersonaFigures& p : personas) curves.emplace_back(p.profile.name, &p.layouts);
  // Keeps a pointer to the figures beside each raw p-value, so the verdict can be written once all
  // tests are known. The lists must not be resized or replaced before that.
  struct Test {
    LayoutFigures* figures;
    double p;
  };
  std::vector<Test> tests;
  std::set<std::string> noted;  // files said to be without figures on one side
  for (auto& [name, list] : curves) {
    const EarlierReport::Persona* before = nullptr;
    for (const EarlierReport::Persona& p : earlier.personas)
      if (p.name == name) before = &p;
    if (!before)
      c.notes.push_back("player type \"" + name + "\": not in the earlier report, not compared");
    for (LayoutFigures& f : *list) {
      // Clears the verdicts of an earlier call, so that comparing again does not leave old ones on
      // layouts that are no longer compared.
      f.change.reset();
      f.notCompared.reset();
      const EarlierReport::Layout* old = nullptr;
      if (before)
        for (const EarlierReport::Layout& l : before->layouts)
          if (!old && l.file == f.file) old = &l;
      if (!f.HasFigures() || f.attempts == 0) {
        // A layout that one side has no figures for is noted once per file, even if several player
        // types lack it; insert tells whether the file is new to the set.
        if (old && old->attempts > 0 && noted.insert(f.file).second)
          c.notes.push_back(f.file + ": no figures in this report, not compared");
        continue;
      }
      if (!before) {
        f.notCompared = "the earlier report has no player type \"" + name + "\"";
        continue;
      }
      if (!old) {
        // The notes below look for exactly this text, so both places have to change together.
        f.notCompared = "not in the earlier report";
      } else if (old->attempts == 0) {
        f.notCompared = "no figures in the earlier report";
        if (noted.insert(f.file).second) c.notes.push_back(f.file + ": no figures in the earlier report, not compared");
      }
      if (f.notCompared) continue;
      // The division is sound here because an earlier layout with 0 attempts was marked as not
      // compared just above.
      f.earlierWinRate = double(old->wins) / old->attempts;
      tests.push_back({&f, TwoProportionP(f.wins, f.attempts, old->wins, old->attempts)});
    }
  }
  // Layouts only in this report, and those only in the earlier one (said once per file).
  std::vector<std::pair<std::string, std::vector<std::string>>> onlyHere;  // file, the player types it is new for
  size_t comparedTypes = 0;
  for (auto& [name, list] : curves) {
    bool compared = false;
    for (const EarlierReport::Persona& p : earlier.personas) compared = compared || p.name == name;
    // Counts the player types found in both reports. A file that is new for all of them gets one
    // short note, and a file new for some of them gets a note that names those types.
    comparedTypes += compared;
    for (const LayoutFigures& f : *list) {
      // Picks out the layouts whose player type is in the earlier report but whose file is not.
      // Those whose whole player type is missing carry another text and are covered by that type's
      // own note.
      if (!f.notCompared || *f.notCompared != "not in the earlier report") continue;
      auto it = std::find_if(onlyHere.begin(), onlyHere.end(), [&](const auto& e) { return e.first == f.file; });
      if (it == onlyHere.end()) it = onlyHere.insert(onlyHere.end(), {f.file, {}});
      it->second.push_back(name);
    }
  }
  // In the earlier report's order, each file once (the file may hold any number of them).
  std::vector<std::string> onlyThere;
  std::set<std::string> here, said;
  // The main list decides which files count as present in this report.
  for (const LayoutFigures& f : layouts) here.insert(f.file);
  for (const EarlierReport::Persona& p : earlier.personas) {
    bool known = false;
    for (auto& [name, list] : curves) known = known || name == p.name;
    if (!known) c.notes.push_back("player type \"" + p.name + "\": only in the earlier report, not compared");
    for (const EarlierReport::Layout& l : p.layouts)
      if (!here.count(l.file) && said.insert(l.file).second) onlyThere.push_back(l.file);
  }
  for (const auto& [file, types] : onlyHere) {
    std::string line = file + ": ";
    if (types.size() == comparedTypes) {
      line += "only in this report";
    } else {
      line += "not in the earlier report for";
      for (size_t k = 0; k < types.size(); ++k) line += (k ? ", " : " ") + types[k];
    }
    c.notes.push_back(line + ", not compared");
  }
  for (const std::string& file : onlyThere) c.notes.push_back(file + ": only in the earlier report, not compared");

  std::vector<double> p;
  for (const Test& t : tests) p.push_back(t.p);
  // One correction over all layouts of all player types, so the limit holds for the comparison as
  // a whole. More tests therefore ask for stronger evidence from each.
  const std::vector<double> adjusted = HolmAdjusted(p);
  for (size_t i = 0; i < tests.size(); ++i) {
    LayoutFigures& f = *tests[i].figures;
    f.changeP = adjusted[i];
    // A change is named only when its adjusted p is at or below the limit. The direction then
    // follows from the rates: a lower win rate than before means harder. Equal rates give z = 0
    // and p = 1, so they come out as the same.
    f.change = adjusted[i] > kCompareAlpha ? "same" : f.winRate() < f.earlierWinRate ? "harder" : "easier";
  }
  c.tests = tests.size();
  comparison = std::move(c);
  // The main list is a separate copy of the default player's figures, and with player types only
  // their own lists were marked above. Copying back carries the verdicts over to it. Without
  // player types the main list was marked directly and this loop does nothing.
  for (const PersonaFigures& persona : personas)
    if (std::string(persona.profile.name) == kPlayerProfiles[kDefaultProfile].name) layouts = persona.layouts;
}

// Builds the whole text report: the detailed table of the main list, then the player types side by
// side, then the comparison if there is one. The cell widths of the heading and of the rows are
// written separately and must be changed together.
std::string BalanceReport::Table() const {
  std::ostringstream out;
  out << "Level balance: " << attempts << " attempts per layout" << (personas.empty() ? "" : " and player type") << ", seed "
      << seed << (personas.empty() ? "" : "; first the " + CurveNames()[std::min(kDefaultProfile, personas.size() - 1)] + " player")
      << "\n";
  out << Cell("layout", 15) << " " << Cell("name", 20) << " " << Cell("tries", 6, true) << " " << Cell("wins", 6, true)
      << " " << Cell("win rate", 8, true) << "  " << Cell("95 % interval", 13) << " " << Cell("catch", 6, true) << " "
      << Cell("obstacle", 8, true) << " " << Cell("walked in", 9, true) << " " << Cell("other", 6, true) << " "
      << Cell("passes", 6, true) << " " << Cell("coins", 6, true) << " " << Cell("seconds", 7, true) << "  flags\n";
  for (size_t i = 0; i < layouts.size(); ++i) {
    const LayoutFigures& f = layouts[i];
    out << Cell(f.file, 15) << " " << Cell(f.name.empty() ? "-" : f.name, 20) << " ";
    // A refused or failed layout shows its reason in place of the figures and ends its row here,
    // before any rate or mean is worked out.
    if (f.refused) {
      out << "refused: " << *f.refused << "\n";
      continue;
    }
    if (f.failed) {
      out << "no figures: " << *f.failed << "\n";
      continue;
    }
    const Interval iv = WinRateInterval(f.wins, f.attempts);
    // Takes the causes in the order of the headings: catch, obstacle, walked in, other. For 8 wins
    // in 10 the interval cell reads "49.0-94.3 %".
    out << Cell(std::to_string(f.attempts), 6, true) << " " << Cell(std::to_string(f.wins), 6, true) << " "
        << Cell(Percent(f.winRate()), 8, true) << "  " << Cell(Format("%.1f-%.1f %%", iv.low * 100, iv.high * 100), 13)
        << " " << Cell(std::to_string(f.lossCauses[0]), 6, true) << " " << Cell(std::to_string(f.lossCauses[1]), 8, true)
        << " " << Cell(std::to_string(f.lossCauses[2]), 9, true) << " " << Cell(std::to_string(f.lossCauses[3]), 6, true)
        << " " << Cell(Format("%.2f", f.meanPasses()), 6, true) << " " << Cell(Format("%.2f", f.meanCoins()), 6, true)
        << " " << Cell(Format("%.1f", f.meanSeconds()), 7, true);
    const std::vector<std::string> flags = Flags(i);
    for (size_t k = 0; k < flags.size(); ++k) out << (k ? "; " : "  ") << "! " << flags[k];
    out << "\n";
  }
  PlayerTypesTable(out);
  ComparisonTable(out);
  return out.str();
}

namespace {

// A layout's change against the earlier report as one character of the table.
std::string ChangeMark(const LayoutFigures& f) {
  // An optional without a value compares unequal to any text, so a layout that was not compared
  // gets a blank, as does one that stayed the same. Each result is one code point wide, which the
  // column sums depend on.
  if (f.change == "harder") return "\xE2\x96\xBC";  // ▼
  if (f.change == "easier") return "\xE2\x96\xB2";  // ▲
  return " ";
}

}  // namespace

void BalanceReport::PlayerTypesTable(std::ostream& out) const {
  const std::vector<const std::vector<LayoutFigures>*> curves = Curves();
  const std::vector<std::string> names = CurveNames();
  // Worked out once per player type, since each share depends on all the layouts before it.
  std::vector<std::vector<double>> still;
  for (const auto* c : curves) still.push_back(StillPlaying(*c));
  out << "\nPlayer types, least to most skilled: the win rate"
      << (comparison ? " (\xE2\x96\xBC harder, \xE2\x96\xB2 easier than in the earlier report)" : "")
      << ", the attempts a win takes on average and the players still playing after the layout\n"
      << "(persistence: after each loss " << Format("%.0f", kQuitAfterLoss * 100)
      << " % of the players give up for good; a win takes them on to the next layout)\n";
  out << Cell("layout", 15);
  // Each player type takes 25 places: 8 + 8 + 9 in the second heading row, and 8 + 1 + 1 + 6 + 9
  // in the rows, where the blank and the change mark come out of the middle column.
  for (const std::string& name : names) out << "  " << Cell(name, 25);
  out << "\n" << Cell("", 15);
  for (size_t c = 0; c < names.size(); ++c) out << "  " << Cell("win rate", 8, true) << Cell("to win", 8, true) << Cell("playing", 9, true);
  out << "\n";
  for (size_t i = 0; i < layouts.size(); ++i) {
    out << Cell(layouts[i].file, 15);
    for (size_t c = 0; c < curves.size(); ++c) {
      // A player type's list may be shorter than the main one; a place past its end shows a dash,
      // like a layout without figures.
      const LayoutFigures* f = i < curves[c]->size() ? &(*curves[c])[i] : nullptr;
      if (!f || !f->HasFigures() || f->attempts == 0) {
        out << "  " << Cell("-", 25);
        continue;
      }
      const std::optional<double> e = ExpectedAttempts(f->winRate());
      out << "  " << Cell(Percent(f->winRate()), 8, true) << " " << ChangeMark(*f)
          << Cell(e ? Format("%.2f", *e) : "never", 6, true) << Cell(Percent(still[c][i]), 9, true);
    }
    out << "\n";
  }
  out << "Spearman correlation of layout order and win rate:";
  for (size_t c = 0; c < curves.size(); ++c) {
    const std::optional<double> rho = OrderCorrelation(*curves[c]);
    out << (c ? ", " : " ") << names[c] << " " << (rho ? Format("%+.2f", *rho) : "-");
  }
  out << "\n";
}

void BalanceReport::ComparisonTable(std::ostream& out) const {
  if (!comparison) return;
  const Comparison& c = *comparison;
  out << "\nCompared with " << c.path << " (seed " << c.seed << ", " << c.attempts << " attempts per layout): " << c.tests
      << " two-proportion tests, Holm-Bonferroni at " << Format("%.0f", kCompareAlpha * 100) << " % family-wise\n";
  const std::vector<const std::vector<LayoutFigures>*> curves = Curves();
  const std::vector<std::string> names = CurveNames();
  size_t changed = 0;
  for (size_t k = 0; k < curves.size(); ++k)
    for (const LayoutFigures& f : *curves[k]) {
      if (!f.change || *f.change == "same") continue;
      ++changed;
      out << "  " << names[k] << ", " << f.file << (f.name.empty() ? "" : " (" + f.name + ")") << ": " << *f.change
          << ", " << Percent(f.earlierWinRate) << " -> " << Percent(f.winRate()) << " (adjusted p "
          << Format("%.2g", f.changeP) << ")\n";
    }
  if (changed == 0) out << "  no layout changed for any player type\n";
  for (const std::string& note : c.notes) out << "  " << note << "\n";
}

namespace {

// The JSON of every layout of one player type's list.
nlohmann::ordered_json LayoutsJson(const std::vector<LayoutFigures>& layouts) {
  // Starts as an explicit empty array, because a default-made JSON value would be written as null
  // if there were no layouts.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  const std::vector<double> still = BalanceReport::StillPlaying(layouts);
  for (size_t i = 0; i < layouts.size(); ++i) {
    const LayoutFigures& f = layouts[i];
    nlohmann::ordered_json l;
    l["file"] = f.file;
    l["name"] = f.name;
    if (f.refused) l["refused"] = *f.refused;
    if (f.failed) l["failed"] = *f.failed;
    // A layout without figures keeps just its file, name and reason. ReadEarlierLayouts relies on
    // the missing counts to list such a layout without comparing it.
    if (f.HasFigures()) {
      const Interval iv = WinRateInterval(f.wins, f.attempts);
      l["attempts"] = f.attempts;
      l["wins"] = f.wins;
      l["losses"] = f.losses();
      nlohmann::ordered_json causes = nlohmann::ordered_json::object();
      for (size_t c = 0; c < kReportCauses; ++c) causes[kCauseKeys[c]] = f.lossCauses[c];
      l["lossCauses"] = causes;
      l["winRate"] = Rounded(f.winRate(), 4);
      l["winRateInterval"] = {Rounded(iv.low, 4), Rounded(iv.high, 4)};
      l["meanPasses"] = Rounded(f.meanPasses());
      l["meanCoins"] = Rounded(f.meanCoins());
      l["meanSeconds"] = Rounded(f.meanSeconds());
      l["flags"] = BalanceReport::FlagsOf(layouts, i);
      // A layout without a win gets an explicit null instead of losing the key, so readers can
      // tell it from one without figures.
      if (const std::optional<double> e = ExpectedAttempts(f.winRate())) l["expectedAttempts"] = Rounded(*e, 2);
      else l["expectedAttempts"] = nullptr;
      l["stillPlaying"] = Rounded(still[i], 4);
      if (f.change) {
        l["change"] = *f.change;
        l["earlierWinRate"] = Rounded(f.earlierWinRate, 4);
        l["changeP"] = Rounded(f.changeP, 6);
      }
      if (f.notCompared) l["notCompared"] = *f.notCompared;
    }
    list.push_back(std::move(l));
  }
  return list;
}

// Both branches are spelled out as JSON values so that the conditional has one type.
nlohmann::ordered_json OptionalNumber(const std::optional<double>& v, int places = 3) {
  return v ? nlohmann::ordered_json(Rounded(*v, places)) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// Gives the report in a fixed key order, with the same names that ReadEarlierReport looks for:
// seed, attempts, layouts and personas. Renaming one of them stops later runs from reading the
// result as an earlier report.
nlohmann::ordered_json BalanceReport::Json() const {
  nlohmann::ordered_json out;
  out["seed"] = seed;
  out["attempts"] = attempts;
  out["layouts"] = LayoutsJson(layouts);
  // The JSON library turns a braced list into an object when each element is a pair that starts
  // with a string, as here. The win rate interval, two plain numbers in braces, becomes an array.
  out["persistence"] = {{"quitAfterLoss", kQuitAfterLoss},
                        {"model", "a player plays a layout until they win it and gives up for good after a loss with "
                                  "probability quitAfterLoss; stillPlaying is the share of those who started the first "
                                  "layout who have won this one"}};
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const PersonaFigures& p : personas) {
    nlohmann::ordered_json o;
    o["name"] = p.profile.name;
    o["aimError"] = Rounded(p.profile.aimError, 4);
    o["timingError"] = Rounded(p.profile.timingError, 4);
    o["reactionDelay"] = Rounded(p.profile.reactionDelay, 4);
    o["riskyLine"] = Rounded(p.profile.riskyLine, 4);
    o["default"] = std::string(p.profile.name) == kPlayerProfiles[kDefaultProfile].name;
    o["spearman"] = OptionalNumber(OrderCorrelation(p.layouts));
    o["layouts"] = LayoutsJson(p.layouts);
    list.push_back(std::move(o));
  }
  out["personas"] = std::move(list);
  if (comparison) {
    nlohmann::ordered_json c;
    c["with"] = comparison->path;
    c["seed"] = comparison->seed;
    c["attempts"] = comparison->attempts;
    c["test"] = "two-proportion z-tests of the win rates, Holm-Bonferroni over every layout of every player type";
    c["familyWiseAlpha"] = kCompareAlpha;
    c["tests"] = comparison->tests;
    c["notes"] = comparison->notes;
    out["compare"] = std::move(c);
  }
  return out;
}

// Works character by character, so an ampersand that comes from an escape is not escaped again.
// The result fits both element text and quoted attributes.
std::string XmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // XML 1.0 forbids most control characters even when escaped, so they become question marks,
      // and so does a carriage return. The cast matters where char is signed: without it the bytes
      // of multi-byte UTF-8 characters would be negative and be replaced too.
      default: out += (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') ? '?' : c;
    }
  }
  return out;
}

// ---- the picture ----
//
// One column per layout in index order. Each column is a bar of the whole 100 %: the default
// player type's wins at the bottom, its losses stacked above them by cause, so the top of the
// green part is its win rate. A whisker shows that win rate's 95 % interval. One line per
// player type joins its win rates from layout to layout: a steady rise in difficulty is a line
// falling from left to right, and the more skilled types' lines run above the less skilled
// ones'. A flagged layout gets a red marker and its flags in the list below the chart; a refused
// one a grey column. Where a comparison found a change, the player type's point is a triangle
// pointing down (harder) or up (easier), ringed in red, and the list says what changed.
// Below the chart a second one draws, per player type, the share of players still playing after
// each layout, and a row of figures per player type gives the attempts a win takes on average.

namespace {

constexpr const char* kInk = "#2D3436";
constexpr const char* kWin = "#00B894";
constexpr const char* kFlag = "#D63031";
// Indexed by cause like kCauseLabels, so the order has to follow ReportCause.
constexpr std::array<const char*, kReportCauses> kCauseColours = {"#E17055", "#FDCB6E", "#6C5CE7", "#B2BEC3"};
// The player types' lines, least to most skilled (the default one's is the ink, dashed).
constexpr std::array<const char*, 4> kCurveColours = {"#E84393", "#2D3436", "#0984E3", "#00CEC9"};

// One decimal is enough for coordinates and keeps the SVG text short.
std::string N(double v) { return Format("%.1f", v); }

}  // namespace

// Builds the picture as text from top to bottom. All positions are worked out first, because the
// height in the opening tag depends on the number of player types and of notes. Text that comes
// from data goes through XmlEscape.
std::string BalanceReport::Svg() const {
  // At least one column, so that an empty report does not divide by zero and still gives a valid
  // picture.
  const size_t columns = std::max<size_t>(layouts.size(), 1);
  const double left = 70, top = 100, plotHeight = 330;
  // Columns share 880 units but stay between 40 and 110 wide. Ten layouts get 88 each; thirty
  // would get 29.3, so they are held at 40 and the picture grows to 70 + 1200 + 30 = 1300 units.
  const double slot = std::clamp(880.0 / double(columns), 40.0, 110.0);
  const double plotWidth = slot * double(columns);
  const double width = std::max(left + plotWidth + 30, 860.0);
  const double labelsBottom = top + plotHeight + 110;
  const std::vector<const std::vector<LayoutFigures>*> curves = Curves();
  const std::vector<std::string> names = CurveNames();
  // The player type whose wins and losses make the bars. The index is capped at the last list in
  // case fewer player types were played than the default's position needs.
  const size_t defaultCurve = personas.empty() ? 0 : std::min(kDefaultProfile, curves.size() - 1);
  const auto colour = [&](size_t c) {
    // Player types beyond the palette share its last colour.
    return c == defaultCurve ? kInk : kCurveColours[c < kCurveColours.size() ? c : kCurveColours.size() - 1];
  };
  std::vector<std::string> notes;  // flags, refusals and changes, listed under the chart
  for (size_t i = 0; i < layouts.size(); ++i) {
    const LayoutFigures& f = layouts[i];
    if (f.refused) notes.push_back(f.file + ": refused: " + *f.refused);
    else if (f.failed) notes.push_back(f.file + ": no figures: " + *f.failed);
    for (const std::string& flag : Flags(i)) notes.push_back(f.file + ": " + flag);
  }
  for (size_t c = 0; c < curves.size(); ++c)
    for (const LayoutFigures& f : *curves[c])
      if (f.change && *f.change != "same")
        notes.push_back(f.file + ": " + names[c] + ": " + *f.change + " than in the earlier report (" +
                        Format("%.0f %%", f.earlierWinRate * 100) + " -> " + Format("%.0f %%", f.winRate() * 100) + ")");
  if (comparison)
    for (const std::string& note : comparison->notes) notes.push_back(note);
  // The second chart and the rows of expected attempts.
  const double stillTop = labelsBottom + 40, stillHeight = 150;
  const double attemptsTop = stillTop + stillHeight + 36;
  const double legendTop = attemptsTop + 18 * double(curves.size()) + 16;  // two rows, then the player types
  const double notesTop = legendTop + 64 + 24;
  const double height = notesTop + 20 * double(notes.size()) + 20;
  // SVG coordinates grow downwards, so the rate is turned over: 1 lies at 100, 0.5 at 265 and 0 at
  // 430.
  const auto y = [&](double rate) { return top + plotHeight * (1 - rate); };
  const auto stillY = [&](double share) { return stillTop + stillHeight * (1 - share); };
  const auto columnX = [&](size_t i) { return left + slot * (double(i) + 0.5); };

  std::ostringstream s;
  s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << N(width) << "\" height=\"" << N(height)
    << "\" viewBox=\"0 0 " << N(width) << " " << N(height) << "\" font-family=\"DejaVu Sans, sans-serif\">\n";
  s << "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
  s << "<text x=\"" << N(left) << "\" y=\"30\" font-size=\"20\" fill=\"" << kInk
    << "\">Level balance: how often each kind of player wins each layout</text>\n";
  s << "<text x=\"" << N(left) << "\" y=\"54\" font-size=\"13\" fill=\"" << kInk << "\">" << attempts
    << " attempts per layout and player type, seed " << seed << "; the bars are the " << XmlEscape(names[defaultCurve])
    << " player's; the win rates should fall from left to right</text>\n";

  // Grid and axis.
  for (int g = 0; g <= 4; ++g) {
    const double rate = g / 4.0, gy = y(rate);
    s << "<line x1=\"" << N(left) << "\" y1=\"" << N(gy) << "\" x2=\"" << N(left + plotWidth) << "\" y2=\"" << N(gy)
      << "\" stroke=\"#DFE6E9\" stroke-width=\"1\"/>\n";
    s << "<text x=\"" << N(left - 8) << "\" y=\"" << N(gy + 4) << "\" font-size=\"12\" text-anchor=\"end\" fill=\"" << kInk
      << "\">" << g * 25 << " %</text>\n";
  }
  s << "<text transform=\"translate(18 " << N(y(0.5)) << ") rotate(-90)\" font-size=\"13\" text-anchor=\"middle\" fill=\""
    << kInk << "\">share of attempts</text>\n";

  for (size_t i = 0; i < layouts.size(); ++i) {
    const LayoutFigures& f = layouts[i];
    const double cx = columnX(i), barWidth = slot * 0.6, x0 = cx - barWidth / 2;
    s << "<g class=\"layout\" data-file=\"" << XmlEscape(f.file) << "\">\n";
    if (!f.HasFigures() || f.attempts == 0) {
      s << "<rect class=\"refused\" x=\"" << N(x0) << "\" y=\"" << N(y(1)) << "\" width=\"" << N(barWidth) << "\" height=\""
        << N(plotHeight) << "\" fill=\"#F1F2F6\" stroke=\"#B2BEC3\" stroke-dasharray=\"4 3\"/>\n";
      s << "<text x=\"" << N(cx) << "\" y=\"" << N(y(0.5)) << "\" font-size=\"12\" text-anchor=\"middle\" fill=\"" << kInk
        << "\" transform=\"rotate(-90 " << N(cx) << " " << N(y(0.5)) << ")\">" << (f.refused ? "refused" : "no figures")
        << "</text>\n";
    } else {
      const double n = f.attempts;
      double bottom = 0;
      // Draws one piece of the bar on top of the pieces before it and then raises the base, so the
      // calls must go from the bottom up. With 6 wins in 10 the first piece runs from 430 up to
      // 232, and two catches then reach from there up to 166. An empty piece is left out.
      auto segment = [&](const char* cls, const char* fill, double share, const std::string& tip) {
        if (share <= 0) return;
        s << "<rect class=\"" << cls << "\" x=\"" << N(x0) << "\" y=\"" << N(y(bottom + share)) << "\" width=\""
          << N(barWidth) << "\" height=\"" << N(plotHeight * share) << "\" fill=\"" << fill << "\" fill-opacity=\"0.75\"><title>"
          << XmlEscape(tip) << "</title></rect>\n";
        bottom += share;
      };
      segment("wins", kWin, f.wins / n, std::to_string(f.wins) + " wins");
      for (size_t c = 0; c < kReportCauses; ++c)
        segment("loss", kCauseColours[c], f.lossCauses[c] / n,
                std::to_string(f.lossCauses[c]) + " losses: " + kCauseLabels[c]);
      const Interval iv = WinRateInterval(f.wins, f.attempts);
      const double cap = barWidth * 0.25;
      // One path for the whisker: the vertical line between both ends, then a short crossbar at
      // each.
      s << "<path class=\"interval\" d=\"M" << N(cx) << " " << N(y(iv.low)) << "V" << N(y(iv.high)) << "M"
        << N(cx - cap) << " " << N(y(iv.low)) << "h" << N(2 * cap) << "M" << N(cx - cap) << " " << N(y(iv.high)) << "h"
        << N(2 * cap) << "\" stroke=\"" << kInk << "\" stroke-width=\"1.5\" fill=\"none\"/>\n";
      s << "<text x=\"" << N(cx) << "\" y=\"" << N(y(1) - 6) << "\" font-size=\"12\" text-anchor=\"middle\" fill=\"" << kInk
        << "\">" << Format("%.0f %%", f.winRate() * 100) << "</text>\n";
      if (!Flags(i).empty())
        s << "<path class=\"flag\" d=\"M" << N(cx) << " " << N(y(1) - 34) << "l7 12h-14z\" fill=\"" << kFlag << "\"/>\n";
    }
    // The layout's file and name below its column, slanted so that long names fit.
    const double ly = top + plotHeight + 14;
    // Drops the extension for a shorter label. The length test leaves a file called just ".json"
    // as it is, since nothing would remain of it.
    std::string stem = f.file.size() > 5 && f.file.ends_with(".json") ? f.file.substr(0, f.file.size() - 5) : f.file;
    s << "<text x=\"" << N(cx) << "\" y=\"" << N(ly) << "\" font-size=\"11\" text-anchor=\"end\" fill=\"" << kInk
      << "\" transform=\"rotate(-35 " << N(cx) << " " << N(ly) << ")\">"
      << XmlEscape(Cut(f.name.empty() ? stem : stem + " " + f.name, 28)) << "</text>\n";
    s << "</g>\n";
  }

  // One line per player type through its points; a changed point is a triangle.
  const auto line = [&](const char* cls, size_t c, const std::vector<std::pair<double, double>>& points) {
    // One point makes no line, but the callers still draw its marker.
    if (points.size() < 2) return;
    s << "<polyline class=\"" << cls << "\" data-name=\"" << XmlEscape(names[c]) << "\" points=\"";
    for (size_t k = 0; k < points.size(); ++k) s << (k ? " " : "") << N(points[k].first) << "," << N(points[k].second);
    s << "\" fill=\"none\" stroke=\"" << colour(c) << "\" stroke-width=\"2\""
      << (c == defaultCurve ? " stroke-dasharray=\"6 4\"" : "") << "/>\n";
  };
  for (size_t c = 0; c < curves.size(); ++c) {
    std::vector<std::pair<double, double>> points;
    for (size_t i = 0; i < curves[c]->size() && i < layouts.size(); ++i) {
      const LayoutFigures& f = (*curves[c])[i];
      // Layouts without figures add no point, so the line runs straight from the one before to the
      // one after.
      if (f.HasFigures() && f.attempts > 0) points.emplace_back(columnX(i), y(f.winRate()));
    }
    line(c == defaultCurve ? "trend persona" : "persona", c, points);
    // Here i counts layouts and k counts points. Both loops must skip the same layouts, or the
    // markers would land on the wrong points.
    for (size_t i = 0, k = 0; i < curves[c]->size() && i < layouts.size(); ++i) {
      const LayoutFigures& f = (*curves[c])[i];
      if (!f.HasFigures() || f.attempts == 0) continue;
      const auto [px, py] = points[k++];
      const std::string tip = names[c] + ", " + f.file + ": " + Percent(f.winRate()) + " won" +
                              (f.change ? ", " + *f.change + " than in the earlier report (" + Percent(f.earlierWinRate) + ")" : "");
      if (f.change && *f.change != "same") {
        // The tip lies 7 units from the point on the side it points to, and the flat edge 5 units
        // on the other side, so the triangle sits around the point whichever way it faces.
        const bool harder = *f.change == "harder";
        s << "<path class=\"change " << *f.change << "\" data-name=\"" << XmlEscape(names[c]) << "\" d=\"M" << N(px - 7) << " "
          << N(py + (harder ? -5 : 5)) << "h14l-7 " << (harder ? "12" : "-12") << "z\" fill=\"" << colour(c)
          << "\" stroke=\"" << kFlag << "\" stroke-width=\"2.5\"><title>" << XmlEscape(tip) << "</title></path>\n";
      } else {
        s << "<circle cx=\"" << N(px) << "\" cy=\"" << N(py) << "\" r=\"3.5\" fill=\"" << colour(c) << "\"><title>"
          << XmlEscape(tip) << "</title></circle>\n";
      }
    }
  }

  // The players still playing after each layout.
  s << "<text x=\"" << N(left) << "\" y=\"" << N(stillTop - 14) << "\" font-size=\"13\" fill=\"" << kInk
    << "\">Players still playing after each layout (after each loss " << Format("%.0f", kQuitAfterLoss * 100)
    << " % give up for good)</text>\n";
  for (int g = 0; g <= 2; ++g) {
    const double share = g / 2.0, gy = stillY(share);
    s << "<line x1=\"" << N(left) << "\" y1=\"" << N(gy) << "\" x2=\"" << N(left + plotWidth) << "\" y2=\"" << N(gy)
      << "\" stroke=\"#DFE6E9\" stroke-width=\"1\"/>\n";
    s << "<text x=\"" << N(left - 8) << "\" y=\"" << N(gy + 4) << "\" font-size=\"12\" text-anchor=\"end\" fill=\"" << kInk
      << "\">" << g * 50 << " %</text>\n";
  }
  for (size_t c = 0; c < curves.size(); ++c) {
    const std::vector<double> still = StillPlaying(*curves[c]);
    std::vector<std::pair<double, double>> points;
    // StillPlaying gives a value for every layout, so unlike the win rate lines this one has a
    // point even where figures are missing.
    for (size_t i = 0; i < still.size() && i < layouts.size(); ++i) points.emplace_back(columnX(i), stillY(still[i]));
    line("still", c, points);
    for (const auto& [px, py] : points)
      s << "<circle cx=\"" << N(px) << "\" cy=\"" << N(py) << "\" r=\"2.5\" fill=\"" << colour(c) << "\"/>\n";
  }

  // The attempts a win takes on average, a row per player type.
  s << "<text x=\"" << N(left) << "\" y=\"" << N(attemptsTop - 8) << "\" font-size=\"13\" fill=\"" << kInk
    << "\">Attempts a win takes on average (1 / win rate)</text>\n";
  for (size_t c = 0; c < curves.size(); ++c) {
    const double ry = attemptsTop + 14 + 18 * double(c);
    s << "<g class=\"attempts\" data-name=\"" << XmlEscape(names[c]) << "\">\n";
    s << "<text x=\"4\" y=\"" << N(ry) << "\" font-size=\"11\" fill=\"" << colour(c) << "\">" << XmlEscape(Cut(names[c], 11))
      << "</text>\n";
    for (size_t i = 0; i < curves[c]->size() && i < layouts.size(); ++i) {
      const LayoutFigures& f = (*curves[c])[i];
      if (!f.HasFigures() || f.attempts == 0) continue;
      const std::optional<double> e = ExpectedAttempts(f.winRate());
      // Small numbers keep one decimal and larger ones none, to fit a narrow column: a win rate of
      // 0.3 shows 3.3 and 0.04 shows 25.
      s << "<text x=\"" << N(columnX(i)) << "\" y=\"" << N(ry) << "\" font-size=\"11\" text-anchor=\"middle\" fill=\""
        << colour(c) << "\">" << (e ? Format(*e < 10 ? "%.1f" : "%.0f", *e) : "never") << "</text>\n";
    }
    s << "</g>\n";
  }

  // Legend.
  double lx = left;
  // Draws one legend entry and moves lx on for the next, so the order of the calls is the order on
  // the picture. Text width is estimated at 7 units per byte: "wins" takes 30 + 28 = 58 units, so
  // the next entry starts at 128.
  auto key = [&](const char* fill, const std::string& label) {
    s << "<rect x=\"" << N(lx) << "\" y=\"" << N(legendTop) << "\" width=\"14\" height=\"14\" fill=\"" << fill << "\"/>\n";
    s << "<text x=\"" << N(lx + 20) << "\" y=\"" << N(legendTop + 12) << "\" font-size=\"12\" fill=\"" << kInk << "\">"
      << XmlEscape(label) << "</text>\n";
    lx += 30 + 7.0 * double(label.size());
  };
  key(kWin, "wins");
  for (size_t c = 0; c < kReportCauses; ++c) key(kCauseColours[c], std::string("lost: ") + kCauseLabels[c]);
  const double row = legendTop + 24;
  s << "<path d=\"M" << N(left + 7) << " " << N(row) << "v14M" << N(left + 3) << " " << N(row) << "h8M" << N(left + 3)
    << " " << N(row + 14) << "h8\" stroke=\"" << kInk << "\" stroke-width=\"1.5\"/>\n";
  s << "<text x=\"" << N(left + 20) << "\" y=\"" << N(row + 12) << "\" font-size=\"12\" fill=\"" << kInk
    << "\">95 % interval of the win rate</text>\n";
  s << "<path d=\"M" << N(left + 230) << " " << N(row + 1) << "l7 12h-14z\" fill=\"" << kFlag << "\"/>\n";
  s << "<text x=\"" << N(left + 245) << "\" y=\"" << N(row + 12) << "\" font-size=\"12\" fill=\"" << kInk
    << "\">flagged: see the list below</text>\n";
  // The sample triangle and its text appear only with a comparison, since no point can be a
  // triangle otherwise.
  if (comparison) {
    s << "<path d=\"M" << N(left + 433) << " " << N(row + 2) << "h14l-7 12z\" fill=\"#FFFFFF\" stroke=\"" << kFlag
      << "\" stroke-width=\"2.5\"/>\n";
    s << "<text x=\"" << N(left + 455) << "\" y=\"" << N(row + 12) << "\" font-size=\"12\" fill=\"" << kInk
      << "\">harder (pointing up: easier) than in " << XmlEscape(Cut(comparison->path, 40)) << "</text>\n";
  }
  const double types = row + 24;
  double tx = left;
  for (size_t c = 0; c < curves.size(); ++c) {
    s << "<path d=\"M" << N(tx) << " " << N(types + 7) << "h24\" stroke=\"" << colour(c) << "\" stroke-width=\"2\""
      << (c == defaultCurve ? " stroke-dasharray=\"6 4\"" : "") << "/>\n";
    // Says which line belongs to the bars; with a single player type there is nothing to tell
    // apart.
    const std::string label = names[c] + (c == defaultCurve && curves.size() > 1 ? " (the bars)" : "");
    s << "<text x=\"" << N(tx + 32) << "\" y=\"" << N(types + 12) << "\" font-size=\"12\" fill=\"" << kInk << "\">"
      << XmlEscape(label) << "</text>\n";
    tx += 50 + 7.0 * double(label.size());
  }

  for (size_t k = 0; k < notes.size(); ++k) {
    // The 20 units per note match the amount added to the height, so the last note stays inside
    // the picture.
    const double ny = notesTop + 20 * double(k);
    s << "<path d=\"M" << N(left + 6) << " " << N(ny - 11) << "l6 10h-12z\" fill=\"" << kFlag << "\"/>\n";
    s << "<text class=\"note\" x=\"" << N(left + 20) << "\" y=\"" << N(ny) << "\" font-size=\"12\" fill=\"" << kInk << "\">"
      << XmlEscape(notes[k]) << "</text>\n";
  }
  s << "</svg>\n";
  return s.str();
}

}  // namespace game
