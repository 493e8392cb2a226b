// The log's tail: the last lines in memory, oldest first, as the log file writes them, bounded in
// lines and in bytes per line, and whole when several threads log at once.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.hpp"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "the tail ends in a line feed";
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// "YYYY-MM-DD HH:MM:SS.mmm " in front, as in the log file.
std::string Text(const std::string& line) {
  const std::string shape = "dddd-dd-dd dd:dd:dd.ddd ";
  EXPECT_GE(line.size(), shape.size()) << line;
  for (size_t i = 0; i < shape.size() && i < line.size(); ++i)
    EXPECT_TRUE(shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i])
        << line;
  return line.size() < shape.size() ? line : line.substr(shape.size());
}

class LogTail : public ::testing::Test {
 protected:
  void SetUp() override { engine::Log::SetStderr(false); }
  void TearDown() override { engine::Log::SetStderr(true); }
};

TEST_F(LogTail, KeepsTheLastLinesInOrderWithTheirTimeAndLevel) {
  const size_t n = engine::Log::kTailLines;
  const auto shown = [](size_t i) {
    return std::string(i % 3 == 1 ? "[warning] " : i % 3 == 2 ? "[error] " : "") + "tail line " + std::to_string(i);
  };
  for (size_t i = 0; i < n + 7; ++i) {
    const std::string text = "tail line " + std::to_string(i);
    if (i % 3 == 1)
      engine::Log::Warning(text);
    else if (i % 3 == 2)
      engine::Log::Error(text);
    else
      engine::Log::Info(text);
  }
  const std::vector<std::string> lines = Lines(engine::Log::Tail());
  ASSERT_EQ(lines.size(), n);
  for (size_t k = 0; k < n; ++k) {
    ASSERT_EQ(Text(lines[k]), shown(k + 7)) << k;  // the first seven went round the ring
  }

  const std::vector<std::string> last = Lines(engine::Log::Tail(2));
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(Text(last[0]), shown(n + 5));
  EXPECT_EQ(Text(last[1]), shown(n + 6));
  EXPECT_EQ(engine::Log::Tail(0), "");
}

TEST_F(LogTail, AHugeOrHostileLineStaysOneBoundedLine) {
  // A server reply logged whole: kept to its first bytes, cut between characters, marked.
  std::string huge = "reply: ";
  while (huge.size() < 100000) huge += "\xC3\xA9\n";  // "é" and a line feed, escaped as "\n"
  engine::Log::Warning(huge);
  const std::vector<std::string> lines = Lines(engine::Log::Tail(1));
  ASSERT_EQ(lines.size(), 1u);
  const std::string text = Text(lines[0]);
  EXPECT_LE(text.size(), engine::Log::kTailLineBytes + 32);
  EXPECT_EQ(text.substr(0, 19), "[warning] reply: \xC3\xA9");
  EXPECT_EQ(text.substr(text.size() - 6), " [...]");
  EXPECT_EQ(engine::Log::Printable(text), text) << "cut inside a character";
}

TEST_F(LogTail, LinesFromSeveralThreadsStayWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) engine::Log::Info("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (std::thread& t : threads) t.join();
  const std::vector<std::string> lines = Lines(engine::Log::Tail());
  ASSERT_EQ(lines.size(), engine::Log::kTailLines);
  for (const std::string& l : lines) EXPECT_EQ(Text(l).rfind("thread ", 0), 0u) << l;
}

}  // namespace
