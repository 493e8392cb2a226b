/*
 * Turns progression and design events into JSON objects and appends them, one per line, to a queue
 * file. Each Add call stamps its event, puts it at the end of pending_ and calls Flush, which
 * writes nothing until Initialize has fixed the path and build name. An event leaves pending_ once
 * its line is written and flushed, so a failed write keeps it for the next attempt. The
 * process-wide instance sits in one slot that Get fills on demand.
 */
#include "platform/analytics_sdk.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <utility>

#include "engine/app.hpp"
#include "engine/log.hpp"
#include "engine/resources.hpp"

namespace platform {
namespace {

constexpr const char* kPrefix = "Analytics: ";

std::string NewSessionId() {
  std::random_device device;
  // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. The clock
  // is mixed in because std::random_device may be deterministic on some platforms.
  std::mt19937_64 gen((uint64_t(device()) << 32) ^ device() ^
                      uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  static const char* hex = "0123456789abcdef";
  std::string id;
  uint64_t bits = gen();
  // Sixteen digits of four bits use up all 64 bits, lowest first: a value ending in hex 2a gives
  // an id starting "a2".
  for (int i = 0; i < 16; ++i, bits >>= 4) id.push_back(hex[bits & 0xF]);
  return id;
}

int64_t UnixMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

const char* NameOf(ProgressionStatus v) {
  switch (v) {
    case ProgressionStatus::Start: return "Start";
    case ProgressionStatus::Complete: return "Complete";
    case ProgressionStatus::Fail: return "Fail";
  }
  return "";
}

// ---- settings object ----

AnalyticsConfig AnalyticsSettings::FromJson(const nlohmann::json& data, const std::string& source) {
  AnalyticsConfig c;
  if (!data.is_object()) {
    engine::Log::Warning(std::string(kPrefix) + source + ": not a JSON object; defaults used");
    return c;
  }
  auto warn = [&](const char* member, const char* want) {
    engine::Log::Warning(std::string(kPrefix) + source + ": \"" + member + "\" is not " + want + "; default kept");
  };
  if (data.contains("queueFileName")) {
    const auto& v = data["queueFileName"];
    // A value of another type becomes an empty name here, since get on it would throw.
    // "logs/q.jsonl" is refused for its slash.
    const std::string name = v.is_string() ? v.get<std::string>() : std::string();
    // A plain file name: the queue stays inside the data folder.
    if (!v.is_string() || name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string::npos)
      warn("queueFileName", "a plain file name");
    else
      c.queueFileName = name;
  }
  if (data.contains("build")) {
    if (data["build"].is_string())
      c.build = data["build"].get<std::string>();
    else
      warn("build", "a string");
  }
  if (data.contains("infoLog")) {
    if (data["infoLog"].is_boolean())
      c.infoLog = data["infoLog"].get<bool>();
    else
      warn("infoLog", "true or false");
  }
  return c;
}

// Without the asset, config stays as it was. With it, config is replaced whole, so a member the
// asset omits returns to its default, not to its earlier value.
void AnalyticsSettings::LoadFromResources() {
  if (auto data = engine::Resources::LoadJson(kResourcePath))
    config = FromJson(*data, std::string(kResourcePath) + ".json");
}

// ---- the queue-file SDK ----

QueueFileAnalytics::QueueFileAnalytics() : session_(NewSessionId()) {}

QueueFileAnalytics::~QueueFileAnalytics() { CloseFile(); }

void QueueFileAnalytics::CloseFile() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void QueueFileAnalytics::Initialize(const AnalyticsConfig& config) {
  if (initialized_) {
    engine::Log::Warning(std::string(kPrefix) + "already initialized; the second initialization is ignored");
    return;
  }
  initialized_ = true;
  config_ = config;
  // Must precede Flush, which writes this build name into the waiting events too.
  if (config_.build.empty()) config_.build = engine::App::version();
  path_ = (std::filesystem::path(engine::App::persistentDataPath()) / config_.queueFileName).string();
  engine::Log::Info(std::string(kPrefix) + "initialized; events are queued in " + path_);
  Flush();
}

void QueueFileAnalytics::AddProgressionEvent(ProgressionStatus status, const std::string& progression01) {
  // A single name still goes out as a list, so both overloads write the same shape.
  Add({{"category", "progression"}, {"status", NameOf(status)}, {"progression", {progression01}}});
}

void QueueFileAnalytics::AddProgressionEvent(ProgressionStatus status, const std::string& progression01,
                                             const std::string& progression02) {
  Add({{"category", "progression"}, {"status", NameOf(status)}, {"progression", {progression01, progression02}}});
}

void QueueFileAnalytics::AddDesignEvent(const std::string& eventId) {
  Add({{"category", "design"}, {"eventId", eventId}});
}

// Number and time are taken when the event happens, not when it is written, so events queued
// before Initialize keep their true order and time.
void QueueFileAnalytics::Add(nlohmann::json event) {
  event["seq"] = ++seq_;
  event["session"] = session_;
  event["ts"] = UnixMillis();
  pending_.push_back(std::move(event));
  Flush();
}

void QueueFileAnalytics::Flush() {
  if (!initialized_ || pending_.empty()) return;
  if (!file_) {
    // Append mode keeps the lines of earlier sessions.
    file_ = std::fopen(path_.c_str(), "ab");
    if (!file_) {
      if (!failing_)
        engine::Log::Warning(std::string(kPrefix) + "cannot open " + path_ + ": " + std::strerror(errno) +
                             "; events are kept in memory");
      failing_ = true;
      return;
    }
  }
  // Counts the lines written from the front. With three events waiting and the second failing, it
  // ends at 1: the first is erased and the other two stay in order.
  size_t written = 0;
  for (auto& event : pending_) {
    event["build"] = config_.build;
    // Invalid UTF-8 in a name is replaced rather than refused: the event is still counted.
    const std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) {
      if (!failing_)
        engine::Log::Warning(std::string(kPrefix) + "cannot write to " + path_ + ": " + std::strerror(errno) +
                             "; events are kept in memory");
      failing_ = true;
      CloseFile();  // reopen on the next event
      break;
    }
    if (config_.infoLog) engine::Log::Info(std::string(kPrefix) + line.substr(0, line.size() - 1));
    ++written;
  }
  // The warning is armed again only after the whole backlog went out.
  if (written == pending_.size()) failing_ = false;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(written));
}

std::vector<nlohmann::json> QueueFileAnalytics::ReadQueue(const std::string& path) {
  std::vector<nlohmann::json> events;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  size_t number = 0;
  while (std::getline(in, line)) {
    // Empty lines count too, so the warning gives the real line number in the file.
    ++number;
    if (line.empty()) continue;
    // With exceptions off, bad text yields a discarded value, tested next.
    auto event = nlohmann::json::parse(line, nullptr, false);
    if (event.is_discarded() || !event.is_object()) {
      engine::Log::Warning(std::string(kPrefix) + path + ": line " + std::to_string(number) +
                           " is not a JSON object; skipped");
      continue;
    }
    events.push_back(std::move(event));
  }
  return events;
}

// ---- the process's SDK ----

namespace {
// Returns a reference so that Get, Install and ResetForTests all change the same pointer.
std::unique_ptr<AnalyticsSdk>& Slot() {
  static std::unique_ptr<AnalyticsSdk> slot;
  return slot;
}
}  // namespace

AnalyticsSdk& AnalyticsSdk::Get() {
  if (!Slot()) Slot() = std::make_unique<QueueFileAnalytics>();
  return *Slot();
}

// The previous implementation is destroyed here, so references obtained from Get earlier become
// invalid.
void AnalyticsSdk::Install(std::unique_ptr<AnalyticsSdk> sdk) { Slot() = std::move(sdk); }

void AnalyticsSdk::ResetForTests() { Slot().reset(); }

}  // namespace platform
