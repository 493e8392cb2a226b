/*
 * Turns game events into JSON lines, holds them in memory until a queue file accepts them, and
 * reads such files back. Adding an event stamps it, appends it to pending_ and calls Flush, which
 * does nothing until Initialize has set the path and configuration. Flush opens the file when
 * needed, has MakeRoom keep it under its cap, and takes from pending_ what it wrote or rejected as
 * too large. A failed write closes the descriptor, so the next event tries a fresh open. No member
 * is guarded by a lock, so calls must not overlap between threads.
 */
#include "platform/analytics_sdk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "engine/app.hpp"
#include "engine/file_util.hpp"
#include "engine/json_parse.hpp"
#include "engine/log.hpp"
#include "engine/resources.hpp"
#include "engine/service_slots.hpp"

namespace platform {
namespace {

constexpr const char* kPrefix = "Analytics: ";

// Spells 64 random bits as 16 hex digits, lowest four bits first: bits ending in 0xA3 give an id
// that begins "3a". Mixing in the clock keeps seeds apart even where random_device repeats its
// sequence.
std::string NewSessionId() {
  std::random_device device;
  std::mt19937_64 gen((uint64_t(device()) << 32) ^ device() ^
                      uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  static const char* hex = "0123456789abcdef";
  std::string id;
  uint64_t bits = gen();
  for (int i = 0; i < 16; ++i, bits >>= 4) id.push_back(hex[bits & 0xF]);
  return id;
}

// write may accept only part of the bytes: if it takes 60 of 100, the loop goes round with the
// other 40. On false, part of a line may already be in the file; OpenFile ends that fragment when
// the queue is reopened.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

// Wall-clock time can jump when the system clock is set, so the order of events within a session
// rests on seq, not on this.
int64_t UnixMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// With no default label, a compiler can warn when a new enumerator lacks its case; the final
// return catches values cast from outside the enumeration.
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
  // Starts from the defaults and checks each member on its own, so one bad value costs only that
  // member. Members not looked up below are ignored without a warning.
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
    // Calling get on a non-string would throw, so such a value becomes an empty name and ends in
    // the warning branch.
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

void AnalyticsSettings::LoadFromResources() {
  // Without data, config stays as it is. With data the whole struct is replaced, so a member the
  // asset omits goes back to its built-in default, not to the value config held before.
  if (auto data = engine::Resources::LoadJson(kResourcePath))
    config = FromJson(*data, std::string(kResourcePath) + ".json");
}

// ---- the queue-file SDK ----

QueueFileAnalytics::QueueFileAnalytics() : session_(NewSessionId()) {}

// Only closes the descriptor: events still in pending_ are not flushed and are lost with the
// object.
QueueFileAnalytics::~QueueFileAnalytics() { CloseFile(); }

// The -1 makes a repeated call harmless and tells Flush to open the file again.
void QueueFileAnalytics::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Logs only the first failure of a spell. failing_ stays set until a Flush gets through the whole
// pending list, so a full disk gives one warning rather than one per event.
void QueueFileAnalytics::Warn(const std::string& what) {
  if (!failing_) engine::Log::Warning(std::string(kPrefix) + what + "; events are kept in memory");
  failing_ = true;
}

// Expects fd_ to be closed already, since it overwrites the field without closing an old
// descriptor. On success both fd_ and size_ are valid.
bool QueueFileAnalytics::OpenFile() {
  // Like every data-folder file: never through a link, never waiting on a pipe, regular files only.
  const int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                        0600);
  if (fd < 0) {
    // A pipe without a reader answers ENXIO to a non-blocking open for writing.
    const int err = errno;
    Warn("cannot open " + path_ + ": " +
         (err == ELOOP   ? std::string("it is a symbolic link")
          : err == ENXIO ? std::string("it is not a regular file")
                         : std::string(std::strerror(err))));
    return false;
  }
  struct stat st {};
  // Checking the open descriptor rather than the path means the verdict concerns the very file
  // that will be written.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Warn("cannot open " + path_ + ": it is not a regular file");
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Non-blocking mode was needed only for the open. size_ starts from the real length and is then
  // advanced by hand with each write, which holds while this object is the file's only writer.
  fd_ = fd;
  size_ = uint64_t(st.st_size);
  // A run killed in the middle of a line left it without its end: end it, so the next event
  // starts a line of its own (the torn one is skipped when the queue is read). This is why the
  // file is opened for reading too: a write-only descriptor cannot look at its last byte.
  char last = '\n';
  // A file of 120 bytes is checked at offset 119. Because last starts as a newline, an empty file
  // or a failed read adds nothing.
  if (size_ > 0 && ::pread(fd_, &last, 1, off_t(size_ - 1)) == 1 && last != '\n') {
    if (::write(fd_, "\n", 1) != 1) {
      Warn("cannot write to " + path_ + ": " + std::strerror(errno));
      CloseFile();
      return false;
    }
    ++size_;
  }
  return true;
}

// On true, fd_ is open but may be a new descriptor, because trimming replaces the file. On false
// it is closed and the caller must stop writing.
bool QueueFileAnalytics::MakeRoom(size_t lineBytes) {
  const size_t cap = config_.maxQueueBytes;
  if (size_ + lineBytes <= cap) return true;
  // Keep the newest whole lines that, with the new one, fill at most half of the cap.
  std::string why;
  const std::optional<std::string> text = engine::ReadFile(path_, &why, engine::kMaxReadBytes);
  // When the read fails this stays empty, and the rewrite below starts the queue afresh.
  std::string kept;
  size_t dropped = 0;
  if (text) {
    // With a cap of 524288 and a line of 288 bytes the budget is 261856, so the kept lines and the
    // new one fill at most 262144. A line of exactly half the cap leaves a budget of 0.
    const size_t budget = cap / 2 > lineBytes ? cap / 2 - lineBytes : 0;
    size_t from = text->size();
    // Walk back over whole lines while they fit.
    while (from > 0) {
      // Searching from two back skips the newline that ends the line before from. In "a\nbb\n",
      // from is 5, the search finds index 1 and the line starts at 2. The guard keeps from - 2
      // from wrapping below zero.
      const size_t start = from >= 2 ? text->rfind('\n', from - 2) : std::string::npos;
      const size_t lineStart = start == std::string::npos ? 0 : start + 1;
      if (text->size() - lineStart > budget) break;
      from = lineStart;
    }
    kept = text->substr(from);
    for (size_t i = 0; i < from; ++i) dropped += (*text)[i] == '\n' ? 1 : 0;
  }
  std::string error;
  if (!engine::WriteFileAtomic(path_, kept, &error)) {
    Warn("cannot make room in " + path_ + ": " + error);
    CloseFile();
    return false;
  }
  engine::Log::Warning(std::string(kPrefix) + "the queue " + path_ + " reached its " + std::to_string(cap) +
                       " bytes; " +
                       (text ? "dropped its " + std::to_string(dropped) + " oldest events"
                             : "dropped all its events (" + why + ")"));
  CloseFile();  // the file was replaced: append to the new one
  return OpenFile();
}

// The path is fixed here for the life of the object. initialized_ must be set before the closing
// Flush, which returns early without it.
void QueueFileAnalytics::Initialize(const AnalyticsConfig& config) {
  if (initialized_) {
    engine::Log::Warning(std::string(kPrefix) + "already initialized; the second initialization is ignored");
    return;
  }
  initialized_ = true;
  config_ = config;
  if (config_.build.empty()) config_.build = engine::App::version();
  path_ = (std::filesystem::path(engine::App::persistentDataPath()) / config_.queueFileName).string();
  engine::Log::Info(std::string(kPrefix) + "initialized; events are queued in " + path_);
  Flush();
}

void QueueFileAnalytics::AddProgressionEvent(ProgressionStatus status, const std::string& progression01) {
  Add({{"category", "progression"}, {"status", NameOf(status)}, {"progression", {progression01}}});
}

void QueueFileAnalytics::AddProgressionEvent(ProgressionStatus status, const std::string& progression01,
                                             const std::string& progression02) {
  // A nested list of two plain strings becomes a JSON array, since its elements are not themselves
  // key and value pairs.
  Add({{"category", "progression"}, {"status", NameOf(status)}, {"progression", {progression01, progression02}}});
}

void QueueFileAnalytics::AddDesignEvent(const std::string& eventId) {
  Add({{"category", "design"}, {"eventId", eventId}});
}

// Number and time are taken when the event happens, not when it reaches the file. Numbers start at
// 1, and a dropped event leaves a gap in them. The build is left to Flush, as it may not be known
// before Initialize.
void QueueFileAnalytics::Add(nlohmann::json event) {
  event["seq"] = ++seq_;
  event["session"] = session_;
  event["ts"] = UnixMillis();
  pending_.push_back(std::move(event));
  Flush();
  // Trimming follows the Flush, so only events that could not go out count. With 1001 waiting, the
  // first is erased and 1000 stay.
  if (pending_.size() > kMaxPending) {
    if (!overflowing_)
      engine::Log::Warning(std::string(kPrefix) + "more than " + std::to_string(kMaxPending) +
                           " events wait for " + path_ + "; the oldest are dropped");
    overflowing_ = true;
    pending_.erase(pending_.begin(), pending_.end() - static_cast<std::ptrdiff_t>(kMaxPending));
  } else if (pending_.empty()) {
    // Cleared only once the list is empty, so a partly drained list does not start a second
    // warning.
    overflowing_ = false;
  }
}

// Writes from the oldest event on and stops at the first failure, which keeps the file in order
// and leaves the rest pending.
void QueueFileAnalytics::Flush() {
  if (!initialized_ || pending_.empty()) return;
  if (fd_ < 0 && !OpenFile()) return;
  size_t written = 0;
  for (auto& event : pending_) {
    event["build"] = config_.build;
    // Invalid UTF-8 in a name is replaced rather than refused: the event is still counted.
    const std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // A line above half the cap could not meet the limit MakeRoom trims to, even with every older
    // event gone.
    if (line.size() > config_.maxQueueBytes / 2) {
      engine::Log::Warning(std::string(kPrefix) + "an event of " + std::to_string(line.size()) +
                           " bytes does not fit the queue " + path_ + "; dropped");
      // Counted as written so that the erase below removes it; otherwise it would block every
      // event behind it.
      ++written;
      continue;
    }
    if (!MakeRoom(line.size())) break;
    if (!WriteAll(fd_, line)) {
      Warn("cannot write to " + path_ + ": " + std::strerror(errno));
      CloseFile();  // reopen on the next event
      break;
    }
    size_ += line.size();
    if (config_.infoLog) engine::Log::Info(std::string(kPrefix) + line.substr(0, line.size() - 1));
    ++written;
  }
  if (written == pending_.size()) failing_ = false;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(written));
}

// Blank lines are passed over silently but still counted, so the numbers in warnings match the
// file.
std::vector<nlohmann::json> QueueFileAnalytics::ReadQueue(const std::string& path) {
  std::vector<nlohmann::json> events;
  const engine::FileRead read = engine::ReadFileChecked(path);
  if (!read.bytes) {
    if (read.failure != engine::ReadFailure::Missing) engine::Log::Warning(std::string(kPrefix) + read.error);
    return events;
  }
  const std::string& text = *read.bytes;
  size_t number = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // A last line without a newline is still parsed; at then moves past the end and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    ++number;
    if (line.empty()) continue;
    auto event = engine::ParseJsonOrDiscarded(line);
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
std::unique_ptr<AnalyticsSdk>& Slot() { return engine::ServiceSlots::Of<AnalyticsSdk>(); }
}  // namespace

// Also builds the default implementation again after a null pointer was installed.
AnalyticsSdk& AnalyticsSdk::Get() {
  if (!Slot()) Slot() = std::make_unique<QueueFileAnalytics>();
  return *Slot();
}

// Destroys the previous implementation, so references obtained from Get before this call must not
// be used again.
void AnalyticsSdk::Install(std::unique_ptr<AnalyticsSdk> sdk) { Slot() = std::move(sdk); }

}  // namespace platform
