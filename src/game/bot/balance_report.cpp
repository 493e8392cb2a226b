// The balance report's figures, statistics, table, JSON and picture.
#include "game/bot/balance_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace game {
namespace {

// A number of the report rounded to `places` decimals, so the JSON reads as the table does.
double Rounded(double v, int places = 3) {
  const double scale = std::pow(10.0, places);
  return std::round(v * scale) / scale;
}

std::string Format(const char* format, double a, double b = 0) {
  char line[64];
  std::snprintf(line, sizeof line, format, a, b);
  return line;
}

std::string Percent(double rate) { return Format("%.1f %%", rate * 100); }

// Code points in UTF-8 text (continuation bytes do not count).
size_t Width(const std::string& text) {
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Text cut to at most `width` code points, ending in "…" when cut.
std::string Cut(const std::string& text, size_t width) {
  if (Width(text) <= width) return text;
  size_t kept = 0, i = 0;
  while (i < text.size() && kept + 1 < width) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++kept;
  }
  return text.substr(0, i) + "\xE2\x80\xA6";
}

// Text cut to `width` code points and padded with blanks to that width.
std::string Cell(const std::string& text, size_t width, bool right = false) {
  const std::string out = Cut(text, width);
  const std::string pad(width - Width(out), ' ');
  return right ? pad + out : out + pad;
}

// Reads a count of at least 0 from member `key`, or fails with *why.
bool ReadCount(const nlohmann::json& data, const char* key, int32_t& out, std::string* why) {
  const auto it = data.find(key);
  if (it == data.end() || !it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > INT32_MAX) {
    *why = std::string("\"") + key + "\" is not a count";
    return false;
  }
  out = int32_t(it->get<int64_t>());
  return true;
}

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

void LayoutFigures::Add(const BalanceAttempt& attempt) {
  ++attempts;
  if (attempt.won) ++wins;
  else ++lossCauses[size_t(ReportCauseOf(attempt.cause))];
  passes += attempt.passes;
  coins += attempt.coins;
  seconds += attempt.seconds;
}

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

std::optional<LayoutFigures> LayoutFigures::FromPlayJson(const nlohmann::json& data, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  if (!data.is_object()) {
    *why = "not a JSON object";
    return std::nullopt;
  }
  LayoutFigures f;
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
    if (causes == data.end() || !causes->is_object()) *why = "\"lossCauses\" is not an object";
    return std::nullopt;
  }
  int64_t losses = 0;
  for (size_t c = 0; c < kReportCauses; ++c) {
    if (!ReadCount(*causes, kCauseKeys[c], f.lossCauses[c], why)) return std::nullopt;
    losses += f.lossCauses[c];
  }
  if (f.wins > f.attempts || losses != f.attempts - f.wins) {
    *why = "the wins and the loss causes do not add up to the attempts";
    return std::nullopt;
  }
  if (!ReadSum(data, "passes", f.passes, why) || !ReadSum(data, "coins", f.coins, why) ||
      !ReadSum(data, "seconds", f.seconds, why))
    return std::nullopt;
  return f;
}

Interval WinRateInterval(int32_t wins, int32_t attempts) {
  if (attempts <= 0) return {0, 1};
  constexpr double z = 1.959963984540054;  // two-sided 95 %
  const double n = attempts, p = double(wins) / n;
  const double denominator = 1 + z * z / n;
  const double centre = (p + z * z / (2 * n)) / denominator;
  const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / denominator;
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

std::vector<std::string> BalanceReport::Flags(size_t i) const {
  std::vector<std::string> flags;
  if (i >= layouts.size() || !layouts[i].HasFigures() || layouts[i].attempts == 0) return flags;
  const LayoutFigures& f = layouts[i];
  const Interval here = WinRateInterval(f.wins, f.attempts);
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

bool BalanceReport::Complete() const {
  return std::none_of(layouts.begin(), layouts.end(), [](const LayoutFigures& f) { return f.failed.has_value(); });
}

std::string BalanceReport::Table() const {
  std::ostringstream out;
  out << "Level balance: " << attempts << " attempts per layout, seed " << seed << "\n";
  out << Cell("layout", 15) << " " << Cell("name", 20) << " " << Cell("tries", 6, true) << " " << Cell("wins", 6, true)
      << " " << Cell("win rate", 8, true) << "  " << Cell("95 % interval", 13) << " " << Cell("catch", 6, true) << " "
      << Cell("obstacle", 8, true) << " " << Cell("walked in", 9, true) << " " << Cell("other", 6, true) << " "
      << Cell("passes", 6, true) << " " << Cell("coins", 6, true) << " " << Cell("seconds", 7, true) << "  flags\n";
  for (size_t i = 0; i < layouts.size(); ++i) {
    const LayoutFigures& f = layouts[i];
    out << Cell(f.file, 15) << " " << Cell(f.name.empty() ? "-" : f.name, 20) << " ";
    if (f.refused) {
      out << "refused: " << *f.refused << "\n";
      continue;
    }
    if (f.failed) {
      out << "no figures: " << *f.failed << "\n";
      continue;
    }
    const Interval iv = WinRateInterval(f.wins, f.attempts);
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
  return out.str();
}

nlohmann::ordered_json BalanceReport::Json() const {
  nlohmann::ordered_json out;
  out["seed"] = seed;
  out["attempts"] = attempts;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (size_t i = 0; i < layouts.size(); ++i) {
    const LayoutFigures& f = layouts[i];
    nlohmann::ordered_json l;
    l["file"] = f.file;
    l["name"] = f.name;
    if (f.refused) l["refused"] = *f.refused;
    if (f.failed) l["failed"] = *f.failed;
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
      l["flags"] = Flags(i);
    }
    list.push_back(std::move(l));
  }
  out["layouts"] = std::move(list);
  return out;
}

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
      default: out += (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') ? '?' : c;
    }
  }
  return out;
}

// ---- the picture ----
//
// One column per layout in index order. Each column is a bar of the whole 100 %: the wins at the
// bottom, the losses stacked above them by cause, so the top of the green part is the win rate.
// A whisker shows the win rate's 95 % interval, and a line joins the win rates from layout to
// layout: a steady rise in difficulty is a line falling from left to right. A flagged layout
// gets a red marker and its flags in the list below the chart; a refused one a grey column.

namespace {

constexpr const char* kInk = "#2D3436";
constexpr const char* kWin = "#00B894";
constexpr const char* kFlag = "#D63031";
constexpr std::array<const char*, kReportCauses> kCauseColours = {"#E17055", "#FDCB6E", "#6C5CE7", "#B2BEC3"};

std::string N(double v) { return Format("%.1f", v); }

}  // namespace

std::string BalanceReport::Svg() const {
  const size_t columns = std::max<size_t>(layouts.size(), 1);
  const double left = 70, top = 100, plotHeight = 330;
  const double slot = std::clamp(880.0 / double(columns), 40.0, 110.0);
  const double plotWidth = slot * double(columns);
  const double width = std::max(left + plotWidth + 30, 860.0);
  const double labelsBottom = top + plotHeight + 110;
  std::vector<std::string> notes;  // flags and refusals, listed under the chart
  for (size_t i = 0; i < layouts.size(); ++i) {
    const LayoutFigures& f = layouts[i];
    if (f.refused) notes.push_back(f.file + ": refused: " + *f.refused);
    else if (f.failed) notes.push_back(f.file + ": no figures: " + *f.failed);
    for (const std::string& flag : Flags(i)) notes.push_back(f.file + ": " + flag);
  }
  const double legendTop = labelsBottom + 10;  // two rows
  const double notesTop = legendTop + 64;
  const double height = notesTop + 20 * double(notes.size()) + 20;
  const auto y = [&](double rate) { return top + plotHeight * (1 - rate); };

  std::ostringstream s;
  s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << N(width) << "\" height=\"" << N(height)
    << "\" viewBox=\"0 0 " << N(width) << " " << N(height) << "\" font-family=\"DejaVu Sans, sans-serif\">\n";
  s << "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
  s << "<text x=\"" << N(left) << "\" y=\"30\" font-size=\"20\" fill=\"" << kInk
    << "\">Level balance: how often the bot wins each layout</text>\n";
  s << "<text x=\"" << N(left) << "\" y=\"54\" font-size=\"13\" fill=\"" << kInk << "\">" << attempts
    << " attempts per layout, seed " << seed
    << "; the win rate should fall from left to right as the layouts get harder</text>\n";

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

  std::vector<std::pair<double, double>> trend;  // the win rates' points, for the joining line
  for (size_t i = 0; i < layouts.size(); ++i) {
    const LayoutFigures& f = layouts[i];
    const double cx = left + slot * (double(i) + 0.5), barWidth = slot * 0.6, x0 = cx - barWidth / 2;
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
      auto segment = [&](const char* cls, const char* colour, double share, const std::string& tip) {
        if (share <= 0) return;
        s << "<rect class=\"" << cls << "\" x=\"" << N(x0) << "\" y=\"" << N(y(bottom + share)) << "\" width=\""
          << N(barWidth) << "\" height=\"" << N(plotHeight * share) << "\" fill=\"" << colour << "\"><title>"
          << XmlEscape(tip) << "</title></rect>\n";
        bottom += share;
      };
      segment("wins", kWin, f.wins / n, std::to_string(f.wins) + " wins");
      for (size_t c = 0; c < kReportCauses; ++c)
        segment("loss", kCauseColours[c], f.lossCauses[c] / n,
                std::to_string(f.lossCauses[c]) + " losses: " + kCauseLabels[c]);
      const Interval iv = WinRateInterval(f.wins, f.attempts);
      const double cap = barWidth * 0.25;
      s << "<path class=\"interval\" d=\"M" << N(cx) << " " << N(y(iv.low)) << "V" << N(y(iv.high)) << "M"
        << N(cx - cap) << " " << N(y(iv.low)) << "h" << N(2 * cap) << "M" << N(cx - cap) << " " << N(y(iv.high)) << "h"
        << N(2 * cap) << "\" stroke=\"" << kInk << "\" stroke-width=\"1.5\" fill=\"none\"/>\n";
      s << "<text x=\"" << N(cx) << "\" y=\"" << N(y(1) - 6) << "\" font-size=\"12\" text-anchor=\"middle\" fill=\"" << kInk
        << "\">" << Format("%.0f %%", f.winRate() * 100) << "</text>\n";
      trend.emplace_back(cx, y(f.winRate()));
      if (!Flags(i).empty())
        s << "<path class=\"flag\" d=\"M" << N(cx) << " " << N(y(1) - 34) << "l7 12h-14z\" fill=\"" << kFlag << "\"/>\n";
    }
    // The layout's file and name below its column, slanted so that long names fit.
    const double ly = top + plotHeight + 14;
    std::string stem = f.file.size() > 5 && f.file.ends_with(".json") ? f.file.substr(0, f.file.size() - 5) : f.file;
    s << "<text x=\"" << N(cx) << "\" y=\"" << N(ly) << "\" font-size=\"11\" text-anchor=\"end\" fill=\"" << kInk
      << "\" transform=\"rotate(-35 " << N(cx) << " " << N(ly) << ")\">"
      << XmlEscape(Cut(f.name.empty() ? stem : stem + " " + f.name, 28)) << "</text>\n";
    s << "</g>\n";
  }
  if (trend.size() > 1) {
    s << "<polyline class=\"trend\" points=\"";
    for (size_t k = 0; k < trend.size(); ++k) s << (k ? " " : "") << N(trend[k].first) << "," << N(trend[k].second);
    s << "\" fill=\"none\" stroke=\"" << kInk << "\" stroke-width=\"2\" stroke-dasharray=\"6 4\"/>\n";
  }
  for (const auto& [px, py] : trend)
    s << "<circle cx=\"" << N(px) << "\" cy=\"" << N(py) << "\" r=\"3.5\" fill=\"" << kInk << "\"/>\n";

  // Legend.
  double lx = left;
  auto key = [&](const char* colour, const std::string& label) {
    s << "<rect x=\"" << N(lx) << "\" y=\"" << N(legendTop) << "\" width=\"14\" height=\"14\" fill=\"" << colour << "\"/>\n";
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
  s << "<path d=\"M" << N(left + 230) << " " << N(row + 7) << "h24\" stroke=\"" << kInk
    << "\" stroke-width=\"2\" stroke-dasharray=\"6 4\"/>\n";
  s << "<text x=\"" << N(left + 262) << "\" y=\"" << N(row + 12) << "\" font-size=\"12\" fill=\"" << kInk
    << "\">win rate from layout to layout</text>\n";
  s << "<path d=\"M" << N(left + 470) << " " << N(row + 1) << "l7 12h-14z\" fill=\"" << kFlag << "\"/>\n";
  s << "<text x=\"" << N(left + 485) << "\" y=\"" << N(row + 12) << "\" font-size=\"12\" fill=\"" << kInk
    << "\">flagged: see the list below</text>\n";

  for (size_t k = 0; k < notes.size(); ++k) {
    const double ny = notesTop + 20 * double(k);
    s << "<path d=\"M" << N(left + 6) << " " << N(ny - 11) << "l6 10h-12z\" fill=\"" << kFlag << "\"/>\n";
    s << "<text class=\"note\" x=\"" << N(left + 20) << "\" y=\"" << N(ny) << "\" font-size=\"12\" fill=\"" << kInk << "\">"
      << XmlEscape(notes[k]) << "</text>\n";
  }
  s << "</svg>\n";
  return s.str();
}

}  // namespace game
