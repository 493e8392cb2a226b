// The level balance report: its interval and flags, and a whole report made by the real game
// processes on a small scratch level index (a good layout with an awkward name, a broken one, one
// that an obstacle closes and one whose defender walks in at once): the figures add up, every
// loss has its real cause, the same seed gives the same report whatever the number of processes,
// the broken layout is listed as refused and the picture is well-formed XML.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/bot/balance_report.hpp"
#include "game/bot/balance_run.hpp"
#include "param_names.hpp"
#include "scratch_folder.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// ---- a strict reader of XML, enough to tell a well-formed document from a broken one ----

struct XmlElement {
  std::string name;
  // Keyed by name, so Element can tell a repeated attribute by the failed insertion.
  std::map<std::string, std::string> attributes;
  // Each element owns its children. The raw pointers that Collect hands out are valid only while
  // the root is alive.
  std::vector<std::unique_ptr<XmlElement>> children;
  std::string text;  // character data directly inside, entities resolved

  // Every element below (and including) this one for which `pick` holds.
  template <typename Pick>
  void Collect(Pick pick, std::vector<const XmlElement*>& out) const {
    // The element is tested before its children, so matches are appended in document order; the
    // picture test relies on that when it takes columns[1] as the second layout. `out` is added
    // to, not cleared.
    if (pick(*this)) out.push_back(this);
    for (const auto& c : children) c->Collect(pick, out);
  }
};

// A recursive descent reader around one cursor, i_: each helper starts at the cursor and leaves it
// behind what it consumed. Read moves that cursor through the text, so an instance serves for one
// call. A DOCTYPE or CDATA section is not understood and ends in "an element without a name".
class XmlReader {
 public:
  explicit XmlReader(std::string text) : s_(std::move(text)) {}

  // The document's root element, or nothing with error() saying where it went wrong.
  std::unique_ptr<XmlElement> Read() {
    // The declaration is accepted at byte 0 alone. After leading space its '<' would reach
    // Element, which fails because '?' cannot start a name.
    if (s_.compare(0, 5, "<?xml") == 0) {
      const size_t end = s_.find("?>");
      if (end == std::string::npos) return Fail("unclosed XML declaration");
      i_ = end + 2;
    }
    SkipMisc();
    auto root = Element();
    if (!root) return nullptr;
    SkipMisc();
    // Trailing space and comments are already skipped, so what is left is stray text or a second
    // root: "<svg/><svg/>" stops here at byte 6.
    if (i_ != s_.size()) return Fail("content after the root element");
    return root;
  }
  const std::string& error() const { return error_; }

 private:
  // Returns null so that callers can write `return Fail(...)`. The first message is kept, since it
  // was recorded where the cursor met the trouble.
  std::unique_ptr<XmlElement> Fail(const std::string& why) {
    if (error_.empty()) error_ = why + " at byte " + std::to_string(i_);
    return nullptr;
  }
  // The cast matters: isalnum is undefined for a negative char, which a byte of UTF-8 text can be.
  static bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.'; }
  void SkipSpace() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  // Skips any run of space and comments. At the end of the text compare sees an empty rest and the
  // loop ends; it would throw only if the cursor were past the end.
  void SkipMisc() {
    for (SkipSpace(); s_.compare(i_, 4, "<!--") == 0; SkipSpace()) {
      // The search starts after the four opening characters, so the dashes of "<!--" cannot also
      // count as the closing ones.
      const size_t end = s_.find("-->", i_ + 4);
      i_ = end == std::string::npos ? s_.size() : end + 3;
    }
  }
  // An empty result means that no name starts at the cursor; the callers turn that into their own
  // error.
  std::string Name() {
    const size_t from = i_;
    while (i_ < s_.size() && NameChar(s_[i_])) ++i_;
    return s_.substr(from, i_ - from);
  }
  // Character data up to `stop`, with entities resolved; false on a bare '<' or '&'.
  bool CharData(char stop, std::string& out) {
    // `stop` is '<' for text and the opening quote for an attribute value. The cursor is left on
    // the stop character, but the loop also ends with success when the text runs out, so callers
    // must check for the end themselves.
    while (i_ < s_.size() && s_[i_] != stop) {
      const char c = s_[i_];
      // In element text '<' is the stop character and never gets here, so this rejects it inside
      // attribute values.
      if (c == '<' && stop != '<') return false;
      if (c == '&') {
        // For "x &amp; y" the name between '&' and ';' is "amp", one '&' is appended and the
        // cursor jumps past the ';'. In "R&D</text></svg>" no ';' follows, so the '&' counts as
        // bare.
        const size_t end = s_.find(';', i_);
        if (end == std::string::npos) return false;
        const std::string entity = s_.substr(i_ + 1, end - i_ - 1);
        static const std::map<std::string, std::string> known = {
            {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
        // A named entity outside the five that XML predefines is an error, as no DTD is read that
        // could declare it.
        if (const auto it = known.find(entity); it != known.end()) out += it->second;
        else if (entity.size() < 2 || entity[0] != '#') return false;
        i_ = end + 1;
        continue;
      }
      // XML 1.0 allows just tab, newline and carriage return below 0x20. Without the cast, bytes
      // of UTF-8 text could be negative and be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      out += c;
      ++i_;
    }
    return true;
  }
  // Expects the cursor on '<' and returns with it just behind the element's end, calling itself
  // for each child. On failure it returns null with the error already recorded.
  std::unique_ptr<XmlElement> Element() {
    if (i_ >= s_.size() || s_[i_] != '<') return Fail("expected an element");
    ++i_;
    auto e = std::make_unique<XmlElement>();
    e->name = Name();
    if (e->name.empty()) return Fail("an element without a name");
    // Reads attributes until '>' or "/>". The self-closing form returns from inside the loop, so
    // the code after it deals only with elements that have content.
    while (true) {
      SkipSpace();
      if (i_ >= s_.size()) return Fail("unclosed start tag <" + e->name);
      if (s_.compare(i_, 2, "/>") == 0) {
        i_ += 2;
        return e;
      }
      if (s_[i_] == '>') break;
      const std::string key = Name();
      SkipSpace();
      if (key.empty() || i_ >= s_.size() || s_[i_] != '=') return Fail("a bad attribute in <" + e->name);
      ++i_;
      SkipSpace();
      if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return Fail("an unquoted attribute " + key);
      const char quote = s_[i_++];
      std::string value;
      // CharData also succeeds at the end of the text, so the second condition is what catches a
      // value whose closing quote is missing.
      if (!CharData(quote, value) || i_ >= s_.size()) return Fail("a bad value of attribute " + key);
      ++i_;
      // emplace leaves an existing key alone and reports false, which is how a="1" a="2" is found
      // out.
      if (!e->attributes.emplace(key, value).second) return Fail("attribute " + key + " twice");
    }
    ++i_;
    // Content is text, comments, children and the closing tag in any mix. The pieces of text
    // around children run together in e->text: "a<b/>c" gives "ac".
    while (true) {
      if (!CharData('<', e->text)) return Fail("a bare '<' or '&' or a control character in <" + e->name + ">");
      if (i_ >= s_.size()) return Fail("unclosed element <" + e->name + ">");
      // This test must come before the child element is read, because Element would take "<!--"
      // for an element without a name.
      if (s_.compare(i_, 4, "<!--") == 0) {
        SkipMisc();
        continue;
      }
      if (s_.compare(i_, 2, "</") == 0) {
        i_ += 2;
        const std::string closing = Name();
        SkipSpace();
        // In "<svg><g></svg>" the inner call is still reading <g> when it meets the name "svg", so
        // the message names the element left open.
        if (closing != e->name || i_ >= s_.size() || s_[i_] != '>')
          return Fail("<" + e->name + "> closed by </" + closing + ">");
        ++i_;
        return e;
      }
      auto child = Element();
      // The nested call has recorded its reason and position, so nothing is added here.
      if (!child) return nullptr;
      e->children.push_back(std::move(child));
    }
  }

  std::string s_;
  // The read position, kept at or below s_.size(); several compare calls depend on that.
  size_t i_ = 0;
  std::string error_;
};

// Checks the checker, since the picture test below is worth no more than this reader. In "a < b"
// the text ends at the '<', and the space behind it then fails as an element without a name.
TEST(XmlReaderTest, TellsBrokenDocumentsFromGoodOnes) {
  EXPECT_TRUE(XmlReader(R"(<?xml version="1.0"?><svg a="1"><g><text>x &amp; y</text></g><rect/></svg>)").Read());
  for (const char* bad : {"<svg><g></svg>", "<svg a=1/>", "<svg><text>a < b</text></svg>", "<svg><text>R&D</text></svg>",
                          "<svg a=\"1\" a=\"2\"/>", "<svg/><svg/>", "<svg>"})
    EXPECT_FALSE(XmlReader(bad).Read()) << bad;
}

// ---- statistics and flags ----

TEST(BalanceReportTest, TheWinRateIntervalHoldsTheRateAndStaysInsideZeroToOne) {
  // The expected bounds are those of the 95 % Wilson interval. For 0 wins in 10 the upper one is
  // 3.84 / (10 + 3.84) = 0.2775, and 10 of 10 mirrors it with a lower bound of 0.7225.
  struct Case {
    int wins, attempts;
    double low, high;
  };
  for (const Case& c : {Case{0, 10, 0.0, 0.2775}, Case{10, 10, 0.7225, 1.0}, Case{50, 100, 0.4038, 0.5962},
                        Case{1, 3, 0.0615, 0.7923}}) {
    const game::Interval iv = game::WinRateInterval(c.wins, c.attempts);
    EXPECT_NEAR(iv.low, c.low, 1e-3) << c.wins << " of " << c.attempts;
    EXPECT_NEAR(iv.high, c.high, 1e-3) << c.wins << " of " << c.attempts;
  }
}

// One made-up sequence of layouts and the flags expected for its last one; the flags of the
// earlier layouts are not checked.
struct FlagCase {
  // Becomes part of the test's name, where GoogleTest does not allow spaces or punctuation.
  const char* name;
  std::vector<std::pair<int, int>> rates;  // wins, attempts per layout; attempts 0: refused
  std::vector<std::string> flagsOfLast;
};

class BalanceFlagsTest : public ::testing::TestWithParam<FlagCase> {};

// Builds the report in memory, without playing anything, so the figures can sit exactly where a
// rule should or should not apply.
TEST_P(BalanceFlagsTest, FlagsWhatBreaksTheRise) {
  game::BalanceReport report;
  for (const auto& [wins, attempts] : GetParam().rates) {
    game::LayoutFigures& f = report.layouts.emplace_back();
    // The new entry is already counted, so names start at level_1.json, the name that the expected
    // flags quote.
    f.file = "level_" + std::to_string(report.layouts.size()) + ".json";
    if (attempts == 0) f.refused = "levels/x.json: chain: is missing";
    f.attempts = attempts;
    f.wins = wins;
    // Puts all losses under one cause so that causes and losses agree; a refused layout gets 0 - 0
    // = 0.
    f.lossCauses[0] = attempts - wins;
  }
  EXPECT_EQ(report.Flags(report.layouts.size() - 1), GetParam().flagsOfLast);
}

// In 95 % intervals, 120 and 130 wins of 200 give about 0.53 to 0.67 and 0.58 to 0.71, which
// overlap, while 100 and 150 give 0.43 to 0.57 and 0.69 to 0.81, which do not. With three attempts
// even 0 and 3 wins overlap, between 0.44 and 0.56.
INSTANTIATE_TEST_SUITE_P(
    Cases, BalanceFlagsTest,
    ::testing::Values(FlagCase{"HarderThanBefore", {{160, 200}, {120, 200}}, {}},
                      FlagCase{"EasierWithinTheIntervals", {{120, 200}, {130, 200}}, {}},
                      FlagCase{"ClearlyEasier", {{100, 200}, {150, 200}}, {"easier than level_1.json"}},
                      FlagCase{"ComparedPastARefusedLayout", {{100, 200}, {0, 0}, {150, 200}}, {"easier than level_1.json"}},
                      FlagCase{"AlmostAlwaysWon", {{200, 200}, {199, 200}}, {"almost always won"}},
                      FlagCase{"AlmostNeverWon", {{5, 200}, {2, 200}}, {"almost never won"}},
                      FlagCase{"FewAttemptsFlagNothing", {{0, 3}, {3, 3}}, {}}),
    testnames::ByName{});

TEST(BalanceReportTest, RankCorrelationPersistenceAndTheHolmAdjustment) {
  // Spearman: a strict fall is -1, ties take their mean rank, and too few or flat pairs give none.
  EXPECT_NEAR(*game::Spearman({0, 1, 2, 3}, {0.9, 0.7, 0.5, 0.1}), -1, 1e-12);
  // The tied rates rank 3.5, 3.5, 1.5, 1.5 against 1, 2, 3, 4. The products of the deviations sum
  // to -4, and -4 / sqrt(5 * 4) is -0.894427.
  EXPECT_NEAR(*game::Spearman({0, 1, 2, 3}, {0.5, 0.5, 0.2, 0.2}), -0.894427, 1e-6);
  // One swapped pair in a fall of five: the squared rank differences sum to 38, so 1 - 6 * 38 / (5
  // * 24) = -0.9.
  EXPECT_NEAR(*game::Spearman({0, 1, 2, 3, 4}, {0.9, 0.5, 0.7, 0.3, 0.1}), -0.9, 1e-12);
  EXPECT_FALSE(game::Spearman({0, 1}, {0.9, 0.1}));
  // Equal rates have no spread in rank, so the correlation would divide by zero; the result must
  // be empty instead.
  EXPECT_FALSE(game::Spearman({0, 1, 2}, {0.5, 0.5, 0.5}));

  EXPECT_DOUBLE_EQ(*game::ExpectedAttempts(0.25), 4);
  // A layout that is never won has no finite expected number of attempts, hence no value rather
  // than a huge one.
  EXPECT_FALSE(game::ExpectedAttempts(0));
  EXPECT_DOUBLE_EQ(game::ShareMovingOn(1), 1);
  EXPECT_DOUBLE_EQ(game::ShareMovingOn(0), 0);
  // An attempt ends the layout with a win (0.5) or with a loss after which the player quits (the
  // quit share of 0.5); otherwise it is played again. The share moving on is the win's part of
  // those two endings.
  EXPECT_NEAR(game::ShareMovingOn(0.5), 0.5 / (0.5 + game::kQuitAfterLoss * 0.5), 1e-12);
  // Still playing multiplies along the layouts and passes a layout without figures over.
  std::vector<game::LayoutFigures> layouts(3);
  // Win rates 0.5 and 1 around a refused layout: the middle one repeats the figure before it, and
  // the last multiplies it by 1, so all three results are equal.
  layouts[0].attempts = layouts[2].attempts = 10;
  layouts[0].wins = 5;
  layouts[2].wins = 10;
  layouts[1].refused = "broken";
  const std::vector<double> still = game::BalanceReport::StillPlaying(layouts);
  ASSERT_EQ(still.size(), 3u);
  EXPECT_NEAR(still[0], game::ShareMovingOn(0.5), 1e-12);
  EXPECT_EQ(still[1], still[0]);
  EXPECT_EQ(still[2], still[0]);

  // Two proportions: the same rates tell nothing; 60 against 40 in 100 each is z = 2.83.
  EXPECT_DOUBLE_EQ(game::TwoProportionP(50, 100, 50, 100), 1);
  // With no win on either side the pooled rate and its standard error are 0; the result must be 1,
  // not the outcome of 0 / 0.
  EXPECT_DOUBLE_EQ(game::TwoProportionP(0, 10, 0, 20), 1);
  // A side without attempts has no rate to compare, which also has to read as no difference.
  EXPECT_DOUBLE_EQ(game::TwoProportionP(5, 0, 5, 10), 1);
  // The pooled rate is 0.5 and the standard error sqrt(0.25 * 2 / 100) = 0.0707, so z = 0.2 /
  // 0.0707 = 2.83; the two-sided probability of that is 0.0047.
  EXPECT_NEAR(game::TwoProportionP(60, 100, 40, 100), 0.004678, 1e-5);
  // From the smallest up the values are multiplied by 4, 3, 2 and 1: 0.02, 0.03, 0.06 and 0.04.
  // The last is raised to 0.06 because an adjusted value may not fall below the one before it, and
  // the results come back in the order of the input.
  const std::vector<double> holm = game::HolmAdjusted({0.01, 0.04, 0.03, 0.005});
  const std::vector<double> want = {0.03, 0.06, 0.06, 0.02};
  ASSERT_EQ(holm.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(holm[i], want[i], 1e-12) << i;
  // 0.6 * 2 = 1.2 is capped at 1, and 0.9 is then raised to the same 1.
  EXPECT_DOUBLE_EQ(game::HolmAdjusted({0.6, 0.9})[1], 1) << "an adjusted value stays a probability";
}

TEST(BalanceReportTest, FiguresFromAnotherProcessAreReadOnlyWhenTheyAddUp) {
  game::LayoutFigures f;
  f.file = "level_01.json";
  f.name = "Warm-up";
  // The win is given a loss cause as well; the count of 2 checked below shows that it is ignored
  // for a won attempt.
  for (const bool won : {true, false, false}) f.Add({won, game::LossCause::Keeper, 2, 1, 8.5});
  // Goes through text, as figures handed over by another process would.
  const json good = json::parse(f.ToPlayJson().dump());
  std::string why;
  const auto read = game::LayoutFigures::FromPlayJson(good, &why);
  ASSERT_TRUE(read) << why;
  EXPECT_EQ(read->attempts, 3);
  EXPECT_EQ(read->wins, 1);
  EXPECT_EQ(read->lossCauses[size_t(game::ReportCause::Catch)], 2);
  EXPECT_DOUBLE_EQ(read->meanSeconds(), 8.5);
  // Raises one count at a time, so that each breaks a sum: 2 wins and 2 losses no longer make 3
  // attempts, one cause too many no longer matches the losses, and 4 attempts have only 3 results.
  for (const char* member : {"/wins", "/lossCauses/other", "/attempts"}) {
    json bad = good;
    bad[json::json_pointer(member)] = bad[json::json_pointer(member)].get<int>() + 1;
    EXPECT_FALSE(game::LayoutFigures::FromPlayJson(bad, &why)) << member;
  }
  json negative = good;
  negative["seconds"] = -1;
  EXPECT_FALSE(game::LayoutFigures::FromPlayJson(negative, &why));
}

// ---- comparing with an earlier report ----

struct EarlierCase {
  const char* name;
  const char* json;
  const char* why;  // part of the reason; nullptr: read
};

class EarlierReportTest : public ::testing::TestWithParam<EarlierCase> {};

// For a readable report only the acceptance is checked; what the figures are used for is covered
// by the comparison test.
TEST_P(EarlierReportTest, ReadsABalanceReportAndSaysWhatIsWrongWithAnythingElse) {
  std::string why;
  const std::optional<game::EarlierReport> read = game::ReadEarlierReport(json::parse(GetParam().json), &why);
  if (!GetParam().why) {
    ASSERT_TRUE(read) << why;
    return;
  }
  EXPECT_FALSE(read);
  EXPECT_NE(why.find(GetParam().why), std::string::npos) << why;
  // The reason ends up in a one-line message on standard error, which the run test below counts
  // lines of.
  EXPECT_EQ(why.find('\n'), std::string::npos) << "one line";
}

// The malformed cases each name the member or entry at fault. A refused layout without figures and
// a report with no "personas" member must both still be readable.
INSTANTIATE_TEST_SUITE_P(
    Cases, EarlierReportTest,
    ::testing::Values(
        EarlierCase{"Personas", R"({"seed": 1, "attempts": 2, "layouts": [], "personas": [{"name": "casual", "layouts":
            [{"file": "a.json", "attempts": 2, "wins": 1}, {"file": "b.json", "refused": "broken"}]}]})", nullptr},
        EarlierCase{"BeforePlayerTypes", R"({"seed": 1, "attempts": 2, "layouts": [{"file": "a.json", "attempts": 2, "wins": 2}]})",
                    nullptr},
        EarlierCase{"NotAnObject", "[1, 2]", "not a balance report"},
        EarlierCase{"NoLayouts", R"({"seed": 1, "attempts": 2})", "not a balance report"},
        EarlierCase{"SeedNotANumber", R"({"seed": "1", "attempts": 2, "layouts": []})", "\"seed\""},
        EarlierCase{"PersonasNotAList", R"({"seed": 1, "attempts": 2, "layouts": [], "personas": {}})", "\"personas\""},
        EarlierCase{"PersonaWithoutName", R"({"seed": 1, "attempts": 2, "layouts": [], "personas": [{"layouts": []}]})",
                    "personas[0]"},
        EarlierCase{"MoreWinsThanAttempts", R"({"seed": 1, "attempts": 2, "layouts": [{"file": "a.json", "attempts": 2, "wins": 3}]})",
                    "layouts[0]: more wins than attempts"},
        EarlierCase{"NegativeWins", R"({"seed": 1, "attempts": 2, "layouts": [{"file": "a.json", "attempts": 2, "wins": -1}]})",
                    "\"wins\" is not a count"},
        EarlierCase{"ALayoutTwice", R"({"seed": 1, "attempts": 2, "layouts": [{"file": "a.json"}, {"file": "a.json"}]})",
                    "listed twice"}),
    testnames::ByName{});

// A report of three layouts for every player type, every one won `wins` times in 200.
game::BalanceReport ReportOf(int wins) {
  // Every layout has the same figures, so a test can alter one entry and know that any difference
  // comes from it.
  game::BalanceReport report;
  report.attempts = 200;
  for (const game::PlayerProfile& profile : game::kPlayerProfiles) {
    game::PersonaFigures& p = report.personas.emplace_back();
    p.profile = profile;
    for (const char* file : {"a.json", "b.json", "c.json"}) {
      game::LayoutFigures& f = p.layouts.emplace_back();
      f.file = file;
      f.attempts = 200;
      f.wins = wins;
      f.lossCauses[0] = 200 - wins;
    }
  }
  // This is a copy: changing a player type's list afterwards does not change the top-level one.
  report.layouts = report.personas[game::kDefaultProfile].layouts;
  return report;
}

// The earlier report a report would be read back as.
game::EarlierReport Earlier(const game::BalanceReport& report) {
  // Writes the report to JSON text and parses it again, so a comparison sees just what a report
  // file would keep.
  std::string why;
  std::optional<game::EarlierReport> read = game::ReadEarlierReport(json::parse(report.Json().dump()), &why);
  EXPECT_TRUE(read) << why;
  // A function that returns a value cannot use ASSERT, so after a failed read the test goes on
  // with an empty report.
  return read.value_or(game::EarlierReport{});
}

TEST(BalanceCompareTest, FlagsOnlyTheLayoutThatChangedAndSaysWhatCouldNotBeCompared) {
  // The same figures: nothing changed, in every test.
  game::BalanceReport same = ReportOf(120);
  same.CompareWith(Earlier(ReportOf(120)));
  ASSERT_TRUE(same.comparison);
  // One test per layout and player type, as nothing is refused or absent here; this number also
  // sets how strict the adjustment for many tests is.
  EXPECT_EQ(same.comparison->tests, 3 * game::kPlayerProfiles.size());
  EXPECT_TRUE(same.comparison->notes.empty());
  for (const game::PersonaFigures& p : same.personas)
    for (const game::LayoutFigures& f : p.layouts) EXPECT_EQ(f.change, "same") << p.profile.name << " " << f.file;

  // One layout of one player type much harder, another a little easier (within chance), a
  // layout new in this report, one dropped from it, and a player type the earlier one lacks.
  game::BalanceReport before = ReportOf(120);
  // Renaming one entry creates two cases: c.json now lacks an earlier counterpart, and gone.json
  // exists only on the earlier side.
  before.personas[0].layouts[2].file = "gone.json";
  before.personas[1].layouts[0].refused = "levels/a.json: chain: is missing";  // no figures there
  // Drops the last player type, which the checks below expect to be the one named "expert".
  before.personas.pop_back();  // no expert
  game::BalanceReport now = ReportOf(120);
  game::LayoutFigures& harder = now.personas[game::kDefaultProfile].layouts[1];
  // From 120 to 80 wins of 200 is 60 % to 40 %, z = 0.2 / 0.05 = 4, far beyond chance. The losses
  // on the next line go up with it so that the figures still add up.
  harder.wins = 80;
  harder.lossCauses[0] = 120;
  // 60 % to 65 % is z of about 1.03, a probability near 0.3, so this layout must still read
  // "same".
  now.personas[0].layouts[0].wins = 130;
  now.personas[0].layouts[0].lossCauses[0] = 70;
  now.CompareWith(Earlier(before));
  // Goes over every layout of every player type, so a flag on an unchanged entry fails too. A
  // layout that could not be compared has no change but a reason in notCompared.
  for (size_t k = 0; k < now.personas.size(); ++k)
    for (const game::LayoutFigures& f : now.personas[k].layouts) {
      SCOPED_TRACE(std::string(now.personas[k].profile.name) + " " + f.file);
      if (k == game::kDefaultProfile && f.file == "b.json") {
        EXPECT_EQ(f.change, "harder");
        EXPECT_DOUBLE_EQ(f.earlierWinRate, 0.6);
        EXPECT_LE(f.changeP, game::kCompareAlpha);
      } else if (std::string(now.personas[k].profile.name) == "expert") {
        EXPECT_FALSE(f.change);
        EXPECT_NE(f.notCompared.value_or("").find("no player type \"expert\""), std::string::npos);
      } else if (k == 0 && f.file == "c.json") {
        EXPECT_FALSE(f.change);
        EXPECT_EQ(f.notCompared, "not in the earlier report");
      } else if (k == 1 && f.file == "a.json") {
        EXPECT_FALSE(f.change);
        EXPECT_EQ(f.notCompared, "no figures in the earlier report");
      } else {
        EXPECT_EQ(f.change, "same");
      }
    }
  // The altered figures were put only in the player type's own list, so this shows that
  // CompareWith carries its results over to the top-level copy.
  EXPECT_EQ(now.layouts[1].change, "harder") << "the top-level list is the default player type's";
  const std::vector<std::string>& notes = now.comparison->notes;
  // Matches part of a note, so the test does not depend on the notes' order or number.
  const auto noted = [&](const std::string& text) {
    return std::any_of(notes.begin(), notes.end(), [&](const std::string& n) { return n.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(noted("player type \"expert\": not in the earlier report")) << testing::PrintToString(notes);
  EXPECT_TRUE(noted("gone.json: only in the earlier report, not compared")) << testing::PrintToString(notes);
  EXPECT_TRUE(noted("c.json: not in the earlier report for new player, not compared")) << testing::PrintToString(notes);
  EXPECT_TRUE(noted("a.json: no figures in the earlier report, not compared")) << testing::PrintToString(notes);
  const std::string table = now.Table();
  EXPECT_NE(table.find("casual, b.json: harder, 60.0 % -> 40.0 %"), std::string::npos) << table;
  const json out = json::parse(now.Json().dump());
  EXPECT_EQ(out["layouts"][1]["change"], "harder");
  EXPECT_EQ(out["personas"][0]["layouts"][0]["change"], "same");
  EXPECT_EQ(out["compare"]["tests"], now.comparison->tests);
  EXPECT_NE(now.Svg().find("class=\"change harder\""), std::string::npos);
}

// ---- a whole report, played by the game's own processes ----

// A report's exit status, its table and the two files it wrote.
struct Made {
  // Stays -1 until the run has returned, which keeps an unmade report from looking like a success.
  int status = -1;
  std::string table, json, svg;
};

// Playing the layouts is the slow part, so the reports are made once and shared through static
// members. The tests only read them and can therefore run in any order.
class BalanceRunTest : public ::testing::Test {
 protected:
  static constexpr int kAttempts = 2;

  // Two reports of the same seed, one layout at a time and all at once, made once for the suite.
  static void SetUpTestSuite() {
    dir = MakeScratchFolder("balance");
    const fs::path assets = dir / "assets";
    const fs::path source = fs::path(PASSCHAIN_SOURCE_DIR) / "assets";
    fs::create_directories(assets / "levels");
    // The resources are linked, not copied, while levels is a real folder, so the scratch index
    // and layouts do not touch the shipped ones.
    fs::create_directory_symlink(source / "resources", assets / "resources");
    for (const char* file : {"environments.json", "skins.json"}) fs::copy(source / "levels" / file, assets / "levels" / file);
    const json warmUp = json::parse(std::ifstream(source / "levels/level_01.json"));
    // The stream is a temporary that closes at the end of the statement, so each file is complete
    // before a game process opens it.
    auto write = [&](const std::string& file, const json& data) { std::ofstream(assets / "levels" / file) << data.dump(2); };

    json awkward = warmUp;  // a name the table and the picture must show as it is
    // Holds characters that must be escaped in the picture's XML but stay unchanged in the JSON
    // report.
    awkward["name"] = "Tom & Jerry's <Cup>";
    json broken = warmUp;
    // Removes a required member of the second chain entry; the refusal is expected to point at
    // chain[1].position.
    broken["chain"][1].erase("position");
    json wall = warmUp;  // a wall across the first pass that no aim gets over
    wall["obstacles"] = json::parse(R"([{"name": "Wall", "shape": "box", "position": [0, 0, -6], "size": [40, 12, 1]}])");
    json walkIn = warmUp;  // a defender one step from the team: it arrives before any pass
    walkIn["defenders"].push_back(json::parse(
        R"({"name": "Runner", "position": [0, 0, -2.5], "canMoveFarword": true, "farwordPoint": [0, 0, -1.2]})"));
    write("awkward.json", awkward);
    write("broken.json", broken);
    write("wall.json", wall);
    write("walk_in.json", walkIn);
    // The tests address layouts by their place in this list: 0 awkward, 1 broken, 2 wall, 3
    // walk_in. Reordering it means changing those indexes.
    write("index.json", json{{"layouts", {"awkward.json", "broken.json", "wall.json", "walk_in.json"}}});

    oneAtATime = Make(assets, 1, "one-at-a-time");
    allAtOnce = Make(assets, 4, "all-at-once");
    // Needs the balance.json of the first run, so it must come after it. Seed and attempts are the
    // same, so the comparison should find no change.
    compared = Make(assets, 4, "compared", (dir / "one-at-a-time" / "balance.json").string());
    // JSON cut off in the middle; missing.json in the loop below is never created, which gives the
    // second way to fail.
    std::ofstream(dir / "broken.json") << R"({"seed": 1, "attempts": 2, "layouts": [)";
    for (const fs::path& bad : {dir / "missing.json", dir / "broken.json"}) {
      // Standard error is captured here and standard output inside Make. GoogleTest allows one
      // capture per stream at a time, so each is collected before the next round starts.
      testing::internal::CaptureStderr();
      const Made made = Make(assets, 4, "not-compared", bad.string());
      notCompared.push_back({made.status, testing::internal::GetCapturedStderr()});
    }
  }
  // remove_all deletes the link to the resources and does not follow it, so the source folder
  // stays intact.
  static void TearDownTestSuite() { fs::remove_all(dir); }

  // The report of the scratch layouts with `workers` layouts played at a time.
  static Made Make(const fs::path& assets, int workers, const std::string& reportName, const std::string& compareWith = "") {
    game::BalanceRun run;
    run.attempts = kAttempts;
    run.seed = 7;
    run.assetsDir = assets.string();
    run.reportDir = (dir / reportName).string();
    run.executable = PASSCHAIN_EXECUTABLE;
    run.workers = workers;
    run.compareWith = compareWith;
    Made made;
    // RunBalance prints its table to standard output; the capture has to be ended even when the
    // run fails, or the next Make could not start its own.
    testing::internal::CaptureStdout();
    made.status = game::RunBalance(run);
    made.table = testing::internal::GetCapturedStdout();
    // A file that was not written reads as an empty string, so a run that stops early still
    // returns a Made whose status can be checked.
    auto slurp = [](const fs::path& p) {
      std::ostringstream s;
      s << std::ifstream(p).rdbuf();
      return s.str();
    };
    made.json = slurp(fs::path(run.reportDir) / "balance.json");
    made.svg = slurp(fs::path(run.reportDir) / "balance.svg");
    return made;
  }

  static inline fs::path dir;
  static inline Made oneAtATime, allAtOnce, compared;
  // In the order of the loop that fills it: first the missing file, then the broken one.
  static inline std::vector<std::pair<int, std::string>> notCompared;  // status and standard error
};

TEST_F(BalanceRunTest, EveryLayoutInIndexOrderWithFiguresThatAddUpTheSameForTheSameSeed) {
  const Made& one = oneAtATime;
  ASSERT_EQ(one.status, 0) << one.table;
  const Made& all = allAtOnce;
  // Compares the whole text, so a result that depended on which layout finished first would show
  // up here.
  EXPECT_EQ(all.json, one.json) << "the same seed and attempts give the same report however many play at once";
  EXPECT_EQ(all.svg, one.svg);

  const json report = json::parse(one.json);
  EXPECT_EQ(report["seed"], 7);
  EXPECT_EQ(report["attempts"], kAttempts);
  ASSERT_EQ(report["layouts"].size(), 4u);
  std::vector<std::string> files;
  for (const json& l : report["layouts"]) files.push_back(l["file"]);
  EXPECT_EQ(files, (std::vector<std::string>{"awkward.json", "broken.json", "wall.json", "walk_in.json"}));

  for (const json& l : report["layouts"]) {
    // A refused layout has no figures to add up; its entry is checked separately further down.
    if (l.contains("refused")) continue;
    SCOPED_TRACE(l["file"].get<std::string>());
    EXPECT_EQ(l["attempts"], kAttempts);
    EXPECT_EQ(l["wins"].get<int>() + l["losses"].get<int>(), kAttempts);
    int causes = 0;
    for (const char* key : game::kCauseKeys) causes += l["lossCauses"][key].get<int>();
    EXPECT_EQ(causes, l["losses"]);
    for (const char* member : {"meanPasses", "meanCoins", "meanSeconds"}) EXPECT_GE(l[member].get<double>(), 0) << member;
  }
  const json& awkward = report["layouts"][0];
  EXPECT_EQ(awkward["name"], "Tom & Jerry's <Cup>");
  EXPECT_GT(awkward["meanSeconds"].get<double>(), 1) << "an attempt takes its passes' time";
  EXPECT_GT(awkward["meanPasses"].get<double>(), 0);

  // The two layouts that cannot be won lose by their real causes, before any pass is made.
  const json& wall = report["layouts"][2];
  EXPECT_EQ(wall["wins"], 0);
  // Both attempts must be lost to the obstacle: the total alone would not show a loss booked under
  // the wrong cause.
  EXPECT_EQ(wall["lossCauses"]["obstacle"], kAttempts);
  EXPECT_EQ(wall["meanPasses"], 0);
  const json& walkIn = report["layouts"][3];
  EXPECT_EQ(walkIn["wins"], 0);
  EXPECT_EQ(walkIn["lossCauses"]["walkedIn"], kAttempts);
  EXPECT_EQ(walkIn["meanPasses"], 0);

  // Every player type plays every layout, least skilled first; the default one's list is the
  // top-level list, and every list has the same members.
  ASSERT_EQ(report["personas"].size(), game::kPlayerProfiles.size());
  for (size_t k = 0; k < game::kPlayerProfiles.size(); ++k) {
    const json& persona = report["personas"][k];
    SCOPED_TRACE(persona["name"].get<std::string>());
    EXPECT_EQ(persona["name"], game::kPlayerProfiles[k].name);
    for (const char* member : {"aimError", "timingError", "reactionDelay", "riskyLine", "spearman"})
      EXPECT_TRUE(persona.contains(member)) << member;
    EXPECT_EQ(persona["default"], k == game::kDefaultProfile);
    if (k == game::kDefaultProfile) {
      // Equality of the whole list, figures included, so the two places in the report cannot drift
      // apart.
      EXPECT_EQ(persona["layouts"], report["layouts"]);
    }
    ASSERT_EQ(persona["layouts"].size(), report["layouts"].size());
    for (size_t i = 0; i < report["layouts"].size(); ++i) {
      const json& mine = persona["layouts"][i];
      const json& top = report["layouts"][i];
      EXPECT_EQ(mine["file"], top["file"]);
      std::vector<std::string> members, topMembers;
      // Collects the member names and not the values, since the figures differ between player
      // types while the form must not. This also requires each type to refuse the same layouts.
      for (const auto& [key, value] : mine.items()) members.push_back(key);
      for (const auto& [key, value] : top.items()) topMembers.push_back(key);
      EXPECT_EQ(members, topMembers);
      if (mine.contains("refused")) continue;
      EXPECT_EQ(mine["attempts"], kAttempts);
      EXPECT_TRUE(mine.contains("expectedAttempts") && mine.contains("stillPlaying"));
    }
  }
  EXPECT_EQ(report["personas"][0]["layouts"][2]["lossCauses"]["obstacle"], kAttempts) << "every player meets the wall";
  // The first layout is won sometimes: expected attempts are 1 / win rate; the wall is never won.
  for (const json& l : report["layouts"]) {
    if (!l.contains("winRate")) continue;
    // With two attempts a layout that is won at all has a rate of 0.5 or 1, so 2 or 1 expected
    // attempts; without a win the member is present but null.
    if (l["wins"] == 0) {
      EXPECT_TRUE(l["expectedAttempts"].is_null());
    } else {
      EXPECT_NEAR(l["expectedAttempts"].get<double>(), 1 / l["winRate"].get<double>(), 0.01);
    }
  }
  // The share is a running product, so the wall's factor of 0 carries over to the layout after it.
  EXPECT_DOUBLE_EQ(report["layouts"][3]["stillPlaying"].get<double>(), 0) << "nobody gets past the wall";
  EXPECT_NE(one.table.find("Spearman correlation of layout order and win rate: new player"), std::string::npos)
      << one.table;

  // The broken layout is listed with its reason and no figures; the table says the same.
  const json& broken = report["layouts"][1];
  // Has to stop the test: on a const json, operator[] with an absent key is undefined.
  ASSERT_TRUE(broken.contains("refused"));
  EXPECT_NE(broken["refused"].get<std::string>().find("levels/broken.json: chain[1].position"), std::string::npos)
      << broken["refused"];
  EXPECT_FALSE(broken.contains("attempts") || broken.contains("wins") || broken.contains("lossCauses"));
  EXPECT_NE(one.table.find("broken.json"), std::string::npos);
  EXPECT_NE(one.table.find("refused: levels/broken.json: chain[1].position"), std::string::npos) << one.table;
  EXPECT_NE(one.table.find("wall.json"), std::string::npos);
  EXPECT_NE(one.table.find("Picture: " + (dir / "one-at-a-time" / "balance.svg").string()), std::string::npos) << one.table;
}

TEST_F(BalanceRunTest, AComparisonWithTheSameFiguresFlagsNothingAndABadEarlierReportStopsAtOnce) {
  ASSERT_EQ(compared.status, 0) << compared.table;
  const json report = json::parse(compared.json);
  ASSERT_TRUE(report.contains("compare"));
  EXPECT_EQ(report["compare"]["notes"], json::array());
  // Counts the comparisons from the entries themselves, leaving out refused layouts, and holds the
  // reported number against that.
  size_t tests = 0;
  for (const json& persona : report["personas"])
    for (const json& l : persona["layouts"]) {
      if (l.contains("refused")) continue;
      EXPECT_EQ(l["change"], "same") << persona["name"] << " " << l["file"];
      ++tests;
    }
  EXPECT_EQ(report["compare"]["tests"], tests);
  EXPECT_NE(compared.table.find("no layout changed for any player type"), std::string::npos) << compared.table;

  for (const auto& [status, errors] : notCompared) {
    EXPECT_EQ(status, 2) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << "one line: " << errors;
    EXPECT_EQ(errors.rfind("passchain: --compare: ", 0), 0u) << errors;
    // Progress lines of a played report would contain this text, so its absence shows that the
    // earlier report is read before any attempt starts.
    EXPECT_EQ(errors.find("balance:"), std::string::npos) << "nothing is played: " << errors;
  }
  // Guards the two indexed accesses below; an empty list would also have let the loop above pass
  // without checking anything.
  ASSERT_EQ(notCompared.size(), 2u);
  EXPECT_NE(notCompared[0].second.find("missing.json"), std::string::npos) << notCompared[0].second;
  EXPECT_NE(notCompared[1].second.find("broken.json: not valid JSON"), std::string::npos) << notCompared[1].second;
}

TEST_F(BalanceRunTest, ThePictureIsWellFormedWithAColumnPerLayout) {
  const Made& made = allAtOnce;
  ASSERT_EQ(made.status, 0) << made.table;
  XmlReader reader(made.svg);
  const std::unique_ptr<XmlElement> svg = reader.Read();
  ASSERT_TRUE(svg) << reader.error();
  EXPECT_EQ(svg->name, "svg");
  EXPECT_EQ(svg->attributes.at("xmlns"), "http://www.w3.org/2000/svg");

  std::vector<const XmlElement*> columns, refused, texts;
  // count is asked before at, because at throws for the elements without a class.
  svg->Collect([](const XmlElement& e) { return e.name == "g" && e.attributes.count("class") && e.attributes.at("class") == "layout"; },
               columns);
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(columns[1]->attributes.at("data-file"), "broken.json");
  // Searches the broken layout's column and not the whole picture, so a mark in another column
  // would not satisfy the check.
  columns[1]->Collect([](const XmlElement& e) { return e.attributes.count("class") && e.attributes.at("class") == "refused"; },
                      refused);
  EXPECT_EQ(refused.size(), 1u) << "the refused layout's column says so";
  // A line per player type through its win rates, and one through its players still playing.
  for (const char* cls : {"persona", "still"}) {
    std::vector<const XmlElement*> lines;
    svg->Collect(
        [cls](const XmlElement& e) {
          if (e.name != "polyline" || !e.attributes.count("class")) return false;
          // A class attribute may hold several names separated by spaces, so it is split and
          // compared word by word; a substring search could match part of a longer name.
          std::istringstream classes(e.attributes.at("class"));
          for (std::string c; classes >> c;)
            if (c == cls) return true;
          return false;
        },
        lines);
    ASSERT_EQ(lines.size(), game::kPlayerProfiles.size()) << cls;
    // Collect keeps document order, so the lines must be drawn in the order of the profiles.
    for (size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k]->attributes.at("data-name"), game::kPlayerProfiles[k].name);
  }
  svg->Collect([](const XmlElement& e) { return e.name == "text"; }, texts);
  bool named = false;
  // The reader has resolved the entities, so the plain name is searched for; a name escaped twice
  // would still show "&amp;" here and fail.
  for (const XmlElement* t : texts) named = named || t->text.find("Tom & Jerry's <Cup>") != std::string::npos;
  EXPECT_TRUE(named) << "the layout's name reads as written";
}

}  // namespace
