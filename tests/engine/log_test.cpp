// The log file: every line carries the local time it was written, to the millisecond, before
// the level and the text; the other sinks get the text as it was given.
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

TEST(LogFile, LinesCarryTheirTimeAndTheTextUnchanged) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("passchain-log-" + std::to_string(::getpid()) + ".txt")).string();
  std::filesystem::remove(path);
  ASSERT_TRUE(engine::Log::OpenFile(path));
  engine::Log::SetStderr(false);
  engine::LogCapture capture;
  engine::Log::Info("Tessary: a kit line");
  engine::Log::Warning("a warning");
  engine::Log::CloseFile();
  engine::Log::SetStderr(true);

  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::filesystem::remove(path);
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& l : lines) EXPECT_TRUE(StartsWithStamp(l)) << l;
  EXPECT_EQ(lines[0].substr(24), "Tessary: a kit line");
  EXPECT_EQ(lines[1].substr(24), "[warning] a warning");
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0].text, "Tessary: a kit line");
}

}  // namespace
