// Log sinks and the test capture.
#include "engine/log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>

namespace engine {
namespace {
// Sends each line to stderr, then to the open file, then to the registered sinks, all of which
// live in one process-wide state built on first use. LogCapture is a sink like any other: its
// constructor registers a lambda that stores lines and its destructor takes it out again by id.
struct LogState {
  std::map<int, Log::Sink> sinks;
  int nextId = 1;
  bool toStderr = true;
  std::FILE* file = nullptr;
};
LogState& State() {
  static LogState s;
  return s;
}
const char* Prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Warning: return "[warning] ";
    case LogLevel::Error: return "[error] ";
    default: return "";
  }
}
// The local wall-clock time of a log file's line, to the millisecond: "2025-01-31 18:04:05.123".
void Stamp(char (&out)[32]) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Milliseconds since the epoch modulo 1000 leave the part within the second, which strftime
  // cannot print: 1700000000123 gives 123.
  const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  const size_t n = std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &local);
  // strftime returned 19, the length without the terminator, so the fraction starts on top of that
  // terminator.
  std::snprintf(out + n, sizeof out - n, ".%03d", ms);
}
}  // namespace

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  auto& s = State();
  // A string_view need not end in a zero byte, so the length is passed as the precision.
  if (s.toStderr) std::fprintf(stderr, "%s%.*s\n", Prefix(level), int(text.size()), text.data());
  if (s.file) {
    char stamp[32];
    Stamp(stamp);
    std::fprintf(s.file, "%s %s%.*s\n", stamp, Prefix(level), int(text.size()), text.data());
    // Flushed per line, so a crash of the process does not lose lines already logged.
    std::fflush(s.file);
  }
  // Copy: a sink may remove itself.
  auto sinks = s.sinks;
  // The map runs in id order, so sinks are called in the order they were added. One removed during
  // this loop still gets the current line; one added gets the next.
  for (auto& [id, sink] : sinks) sink(level, text);
}

int Log::AddSink(Sink sink) {
  auto& s = State();
  s.sinks[s.nextId] = std::move(sink);
  return s.nextId++;
}
void Log::RemoveSink(int id) { State().sinks.erase(id); }
void Log::SetStderr(bool on) { State().toStderr = on; }

bool Log::OpenFile(const std::string& path) {
  // The old file is closed even if the new one fails to open; lines then go to no file.
  CloseFile();
  State().file = std::fopen(path.c_str(), "a");
  return State().file != nullptr;
}
void Log::CloseFile() {
  if (State().file) std::fclose(State().file);
  State().file = nullptr;
}

LogCapture::LogCapture() {
  id_ = Log::AddSink([this](LogLevel level, std::string_view text) {
    lines_.push_back({level, std::string(text)});
  });
}
LogCapture::~LogCapture() { Log::RemoveSink(id_); }

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }
bool LogCapture::ContainsPart(std::string_view part) const {
  for (auto& l : lines_)
    if (l.text.find(part) != std::string::npos) return true;
  return false;
}
size_t LogCapture::Count(std::string_view text) const {
  size_t n = 0;
  for (auto& l : lines_)
    if (l.text == text) ++n;
  return n;
}

}  // namespace engine
