// The engine log: one line per call, written to every sink (stderr, a file, a capture for
// tests). Sinks are process-wide. Logged texts often carry outside words (server names and
// replies, redirect targets, file names), so every text is made printable first (Printable):
// no line break, escape sequence or other control character reaches a terminal or the file.
// The last few hundred lines stay in memory (Tail), for a bug report.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void Info(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
  static void Write(LogLevel level, std::string_view text);
  // text as one printable line: a line feed, carriage return and tab become "\n", "\r" and
  // "\t", any other control character (C0, DEL, C1), line or paragraph separator and
  // bidirectional override becomes "\xHH" or "\u{HHHH}", and a byte that is not UTF-8 "\xHH".
  // Plain text comes back unchanged.
  static std::string Printable(std::string_view text);

  using Sink = std::function<void(LogLevel, std::string_view)>;
  static int AddSink(Sink sink);  // returns an id for RemoveSink
  static void RemoveSink(int id);
  static void SetStderr(bool on);                 // default on
  // Also writes every line to path (appended), each after its local time to the millisecond
  // ("2025-01-31 18:04:05.123 "); stderr and the sinks get the lines as they are.
  static bool OpenFile(const std::string& path);
  static void CloseFile();

  // The tail: the last kTailLines lines, kept in a ring whose slots keep their memory, so a line
  // costs no allocation once the ring has gone round (beyond a line longer than its slot's). A
  // line is kept to its first kTailLineBytes bytes, so the tail stays under a megabyte.
  static constexpr size_t kTailLines = 400;
  static constexpr size_t kTailLineBytes = 2048;
  // The kept lines, oldest first, each as the log file has it (local time to the millisecond,
  // level, text) and ending in a line feed; at most the last maxLines of them.
  static std::string Tail(size_t maxLines = kTailLines);
};

// Records every line while alive; for tests.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<LogLine>& lines() const { return lines_; }
  bool Contains(std::string_view text) const;  // some line equals text exactly
  bool ContainsPart(std::string_view part) const;  // some line contains part
  size_t Count(std::string_view text) const;
  void Clear() { lines_.clear(); }

 private:
  std::vector<LogLine> lines_;
  int id_;
};

}  // namespace engine
