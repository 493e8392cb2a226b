// The analytics SDK: initialization from its settings object, progression events (Start,
// Complete or Fail with one or two names) and design events (one id). AnalyticsSdk::Get()
// answers the process's implementation; the desktop one, QueueFileAnalytics, appends every
// event as one JSON line to a queue file in the persistent data folder, written through per
// line, so an event survives the game being killed right after it. The queue is bounded: when
// it would pass maxQueueBytes its oldest events are dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/component.hpp"

namespace platform {

enum class ProgressionStatus : int32_t { Start = 1, Complete = 2, Fail = 3 };
const char* NameOf(ProgressionStatus v);  // "Start", "Complete", "Fail"; "" outside the enumeration

// What the SDK is started with.
struct AnalyticsConfig {
  std::string queueFileName = "analytics-queue.jsonl";  // in the persistent data folder
  std::string build;     // build name sent with every event; empty: the app's version
  bool infoLog = false;  // also write every event to the engine log
  // The queue file never grows past this; the oldest events make room for new ones (it is cut
  // to half of it, so it is rewritten once per many events, not at each one).
  size_t maxQueueBytes = size_t(512) << 10;
};

// The SDK's settings object: the component on the root of its template, authored by the game.
class AnalyticsSettings : public engine::Component {
 public:
  static constexpr const char* kTemplatePath = "Platform/Analytics/AnalyticsSettings";
  // The data asset whose members (named as in AnalyticsConfig) override the defaults.
  static constexpr const char* kResourcePath = "Platform/Analytics";

  AnalyticsConfig config;

  // Reads the data asset into config; members of the wrong type are warnings and keep the default.
  void LoadFromResources();
  static AnalyticsConfig FromJson(const nlohmann::json& data, const std::string& source);
};

class AnalyticsSdk {
 public:
  virtual ~AnalyticsSdk() = default;

  // The process's SDK; the first call creates the desktop queue-file implementation.
  static AnalyticsSdk& Get();
  static void Install(std::unique_ptr<AnalyticsSdk> sdk);

  // Starts the SDK; events sent before are kept and go out now. A second call is ignored.
  virtual void Initialize(const AnalyticsConfig& config) = 0;
  virtual bool initialized() const = 0;
  virtual void AddProgressionEvent(ProgressionStatus status, const std::string& progression01) = 0;
  virtual void AddProgressionEvent(ProgressionStatus status, const std::string& progression01,
                                   const std::string& progression02) = 0;
  virtual void AddDesignEvent(const std::string& eventId) = 0;
};

class QueueFileAnalytics final : public AnalyticsSdk {
 public:
  QueueFileAnalytics();
  ~QueueFileAnalytics() override;

  void Initialize(const AnalyticsConfig& config) override;
  bool initialized() const override { return initialized_; }
  void AddProgressionEvent(ProgressionStatus status, const std::string& progression01) override;
  void AddProgressionEvent(ProgressionStatus status, const std::string& progression01,
                           const std::string& progression02) override;
  void AddDesignEvent(const std::string& eventId) override;

  // The queue file in use (empty before Initialize).
  const std::string& queuePath() const { return path_; }
  // Lines not yet written (before Initialize, or while the file cannot be written), at most
  // kMaxPending: beyond it the oldest are dropped.
  size_t pendingCount() const { return pending_.size(); }
  static constexpr size_t kMaxPending = 1000;
  const std::string& sessionId() const { return session_; }

  // The events of a queue file in order. A torn line (the game was killed while writing) and
  // other unreadable lines are skipped with a warning naming the file and line. The file is
  // read like any data-folder file: a link, a pipe or a device is refused with a warning.
  static std::vector<nlohmann::json> ReadQueue(const std::string& path);

 private:
  void Add(nlohmann::json event);
  void Flush();
  void CloseFile();
  bool OpenFile();                  // opens the queue for appending; false (warned) when it cannot
  bool MakeRoom(size_t lineBytes);  // drops the oldest events so lineBytes more fit
  void Warn(const std::string& what);

  bool initialized_ = false;
  AnalyticsConfig config_;
  std::string path_;
  int fd_ = -1;       // the queue file, open for appending
  uint64_t size_ = 0;  // its size in bytes
  bool failing_ = false;  // the last write failed (warned once until it works again)
  bool overflowing_ = false;  // pending events are being dropped (warned once per spell)
  std::vector<nlohmann::json> pending_;  // events not yet in the file, oldest first
  std::string session_;
  uint64_t seq_ = 0;
};

}  // namespace platform
