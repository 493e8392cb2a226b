// Log sinks and the test capture.
#include "engine/log.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

namespace engine {
namespace {
// The last lines, in a ring. Worker threads may log too, so the ring has a lock of its own.
struct TailRing {
  struct Slot {
    std::chrono::system_clock::time_point when;
    LogLevel level = LogLevel::Info;
    bool cut = false;
    std::string text;
  };
  std::mutex lock;
  std::vector<Slot> slots;  // grows to Log::kTailLines, then is reused
  size_t next = 0;          // the slot the next line goes into once the ring is full

  void Add(LogLevel level, std::string_view text) {
    const auto now = std::chrono::system_clock::now();
    const bool cut = text.size() > Log::kTailLineBytes;
    if (cut) {
      // Cut at a character's start, so the kept part stays UTF-8.
      size_t n = Log::kTailLineBytes;
      while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
      text = text.substr(0, n);
    }
    std::lock_guard<std::mutex> hold(lock);
    Slot* slot;
    if (slots.size() < Log::kTailLines) {
      slot = &slots.emplace_back();
    } else {
      slot = &slots[next];
      next = (next + 1) % slots.size();
    }
    slot->when = now;
    slot->level = level;
    slot->cut = cut;
    slot->text.assign(text.data(), text.size());  // reuses the slot's memory
  }
};
TailRing& Ring() {
  static TailRing* ring = new TailRing;  // never destroyed: threads and static destructors may still log
  return *ring;
}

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
void Stamp(char (&out)[32], std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  const size_t n = std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(out + n, sizeof out - n, ".%03d", ms);
}

// Appends "\xHH" or "\u{HHHH}".
void AppendEscape(std::string& out, const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

// A code point that must not reach a terminal raw: line breaks and controls, and the
// separators and direction overrides that make a line read or show as something else.
bool Unprintable(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// The length of the well-formed UTF-8 sequence at text[i] and its code point; 0 for a broken one.
size_t Utf8At(std::string_view text, size_t i, char32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char c = b(0);
  size_t n = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

}  // namespace

std::string Log::Printable(std::string_view text) {
  size_t plain = 0;
  while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F) ++plain;
  if (plain == text.size()) return std::string(text);
  std::string out(text.substr(0, plain));
  out.reserve(text.size() + 16);
  for (size_t i = plain; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
      ++i;
      continue;
    }
    if (c == '\n' || c == '\r' || c == '\t') {
      out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
      ++i;
      continue;
    }
    if (c < 0x80) {
      AppendEscape(out, "\\x%02X", c);
      ++i;
      continue;
    }
    char32_t cp = 0;
    const size_t n = Utf8At(text, i, cp);
    if (n == 0) {
      AppendEscape(out, "\\x%02X", c);
      ++i;
    } else if (Unprintable(cp)) {
      AppendEscape(out, "\\u{%04X}", unsigned(cp));
      i += n;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view raw) {
  const std::string printable = Printable(raw);
  const std::string_view text = printable;
  auto& s = State();
  if (s.toStderr) std::fprintf(stderr, "%s%.*s\n", Prefix(level), int(text.size()), text.data());
  if (s.file) {
    char stamp[32];
    Stamp(stamp);
    std::fprintf(s.file, "%s %s%.*s\n", stamp, Prefix(level), int(text.size()), text.data());
    std::fflush(s.file);
  }
  Ring().Add(level, text);
  // Copy: a sink may remove itself.
  auto sinks = s.sinks;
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
  CloseFile();
  State().file = std::fopen(path.c_str(), "a");
  return State().file != nullptr;
}
std::string Log::Tail(size_t maxLines) {
  TailRing& ring = Ring();
  std::lock_guard<std::mutex> hold(ring.lock);
  const size_t count = std::min(maxLines, ring.slots.size());
  // The oldest line sits at `next` once the ring is full, at 0 before.
  const size_t oldest = ring.slots.size() < kTailLines ? 0 : ring.next;
  const size_t first = ring.slots.size() - count;
  std::string out;
  out.reserve(count * 80);
  for (size_t i = first; i < ring.slots.size(); ++i) {
    const TailRing::Slot& slot = ring.slots[(oldest + i) % ring.slots.size()];
    char stamp[32];
    Stamp(stamp, slot.when);
    out += stamp;
    out += ' ';
    out += Prefix(slot.level);
    out += slot.text;
    if (slot.cut) out += " [...]";
    out += '\n';
  }
  return out;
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
