// The log file: every line carries the local time it was written, to the millisecond, before
// the level and the text; the other sinks get the text as it was given, made printable.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/log.hpp"

namespace {

// "YYYY-MM-DD HH:MM:SS.mmm "
bool StartsWithStamp(const std::string& line) {
  const std::string shape = "dddd-dd-dd dd:dd:dd.ddd ";
  if (line.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i]) return false;
  return true;
}

// What `write` logs, as the lines of the --log file and as the capture sink saw them.
struct Logged {
  std::vector<std::string> fileLines;
  std::vector<engine::LogLine> captured;
};
template <typename Write>
Logged LogThrough(const Write& write) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("passchain-log-" + std::to_string(::getpid()) + ".txt")).string();
  std::filesystem::remove(path);
  EXPECT_TRUE(engine::Log::OpenFile(path));
  engine::Log::SetStderr(false);
  Logged out;
  {
    engine::LogCapture capture;
    write();
    out.captured = capture.lines();
  }
  engine::Log::CloseFile();
  engine::Log::SetStderr(true);
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) out.fileLines.push_back(l);
  std::filesystem::remove(path);
  return out;
}

TEST(LogFile, LinesCarryTheirTimeAndTheTextUnchanged) {
  const Logged logged = LogThrough([] {
    engine::Log::Info("Tessary: a kit line");
    engine::Log::Warning("a warning");
  });
  const std::vector<std::string>& lines = logged.fileLines;
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& l : lines) EXPECT_TRUE(StartsWithStamp(l)) << l;
  EXPECT_EQ(lines[0].substr(24), "Tessary: a kit line");
  EXPECT_EQ(lines[1].substr(24), "[warning] a warning");
  ASSERT_EQ(logged.captured.size(), 2u);
  EXPECT_EQ(logged.captured[0].text, "Tessary: a kit line");
}

TEST(LogFile, OutsideTextCannotBreakOrForgeALine) {
  const Logged logged = LogThrough([] {
    engine::Log::Warning("Ads download Failed.Game\n2025-01-01 00:00:00.000 [error] forged\x1b]0;owned\x07\x1b[2J");
  });
  const std::string shown =
      "Ads download Failed.Game\\n2025-01-01 00:00:00.000 [error] forged\\x1B]0;owned\\x07\\x1B[2J";
  ASSERT_EQ(logged.fileLines.size(), 1u);
  EXPECT_EQ(logged.fileLines[0].substr(24), "[warning] " + shown);
  ASSERT_EQ(logged.captured.size(), 1u);
  EXPECT_EQ(logged.captured[0].text, shown);
}

TEST(LogPrintable, ControlsSeparatorsAndBrokenBytesAreSpelledOut) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text, 100 % ASCII", "plain text, 100 % ASCII"},
      {"Spielstände – Ünïcode ✓ 🏆", "Spielstände – Ünïcode ✓ 🏆"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("nul\0bell\x07" "del\x7f", 13), "nul\\x00bell\\x07del\\x7F"},
      {"C1 \xC2\x9B" "2J next \xC2\x85", "C1 \\u{009B}2J next \\u{0085}"},
      {"raw \x9B" "2J", "raw \\x9B2J"},
      {"line\xE2\x80\xA8sep \xE2\x80\xAE" "evil", "line\\u{2028}sep \\u{202E}evil"},
      {"cut \xE2\x80", "cut \\xE2\\x80"},
      {"overlong \xC0\xAF surrogate \xED\xA0\x80", "overlong \\xC0\\xAF surrogate \\xED\\xA0\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::Log::Printable(c.in), c.out) << c.in;
}

}  // namespace
