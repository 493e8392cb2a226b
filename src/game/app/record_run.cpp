// The game's side of recording and replay.
#include "game/app/record_run.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/save_system.hpp"
#include "engine/file_util.hpp"
#include "engine/recorder.hpp"
#include "game/app/bug_bundle.hpp"
#include "game/bot/autoplay.hpp"

namespace fs = std::filesystem;

namespace game {

const char* VersionString();

// OptionsFromRecording reads these keys back by name and type, except format, version and
// hashEvery. Renaming a key or changing its type here must be matched there, and recordings made
// before the change would then be refused.
std::string RecordingHeader(const GameOptions& o, const RecordedRun& run, int hashEvery) {
  nlohmann::ordered_json h;
  h["format"] = engine::rec::kFormat;
  h["version"] = VersionString();
  h["seed"] = o.seed;
  h["hashEvery"] = hashEvery;
  h["window"] = run.window;
  h["drawn"] = run.drawn;
  h["ioOnGameClock"] = run.ioOnGameClock;
  h["webLatency"] = run.webLatency;
  nlohmann::ordered_json opt;
  opt["fixedDt"] = o.fixedDt;
  opt["realtime"] = o.realtime;
  // A run without the bot is written as null, so the key is always present and the reader can tell
  // "no bot" from a damaged header.
  opt["autoplay"] = o.autoplay ? nlohmann::ordered_json(*o.autoplay) : nlohmann::ordered_json();
  opt["studioServer"] = o.studioServer;
  opt["regionServer"] = o.regionServer;
  opt["platform"] = o.platform;
  opt["orientation"] = o.orientation;
  opt["orientationGiven"] = o.orientationGiven;
  opt["windowWidth"] = o.windowWidth;
  opt["windowHeight"] = o.windowHeight;
  h["options"] = opt;
  return h.dump();
}

bool OptionsFromRecording(std::string_view headerJson, const GameOptions& replay, GameOptions* out, RecordedRun* run,
                          std::string* error) {
  // With exceptions turned off, malformed text gives a discarded value that is no object, so it
  // fails the first check below and ends in the same error message as a missing key.
  const nlohmann::json h = nlohmann::json::parse(headerJson, nullptr, false);
  try {
    if (!h.is_object() || !h.contains("options") || !h["options"].is_object()) throw std::runtime_error("options");
    const nlohmann::json& o = h["options"];
    // The options are gathered in a local and moved to *out only after the last check, so a
    // refused header leaves *out as it was. *run is filled directly and may be partly changed on
    // failure.
    GameOptions r;
    r.headless = replay.headless;
    r.logFile = replay.logFile;
    r.assetsDir = replay.assetsDir;
    r.replayFile = replay.replayFile;
    r.frameLimit = replay.frameLimit;
    r.screenshots = replay.screenshots;  // pictures of the replayed run, to see a frame
    // at() throws on a missing key and get() on a wrong type; the catch below turns either into
    // *error, so each field needs no check of its own.
    r.seed = h.at("seed").get<uint64_t>();
    r.seedGiven = true;
    r.fixedDt = o.at("fixedDt").get<double>();
    if (!(r.fixedDt >= kMinFixedDt && r.fixedDt <= 1)) throw std::runtime_error("fixedDt");
    r.realtime = o.at("realtime").get<bool>();
    if (!o.at("autoplay").is_null()) r.autoplay = o.at("autoplay").get<int>();
    r.studioServer = o.at("studioServer").get<std::string>();
    r.regionServer = o.at("regionServer").get<std::string>();
    r.platform = o.at("platform").get<std::string>();
    r.orientation = o.at("orientation").get<std::string>();
    if (r.orientation != "portrait" && r.orientation != "landscape") throw std::runtime_error("orientation");
    r.orientationGiven = o.at("orientationGiven").get<bool>();
    r.windowWidth = o.at("windowWidth").get<int>();
    r.windowHeight = o.at("windowHeight").get<int>();
    if (r.windowWidth < 0 || r.windowHeight < 0 || r.windowWidth > 16384 || r.windowHeight > 16384)
      throw std::runtime_error("window size");
    run->window = h.at("window").get<bool>();
    run->drawn = h.at("drawn").get<bool>();
    run->ioOnGameClock = h.at("ioOnGameClock").get<bool>();
    run->webLatency = h.at("webLatency").get<double>();
    if (!(run->webLatency >= 0 && run->webLatency <= 3600)) throw std::runtime_error("webLatency");
    *out = std::move(r);
    return true;
  } catch (const std::exception& e) {
    *error = std::string("its header does not say how the run was started (") + e.what() + ")";
    return false;
  }
}

bool FillDataFolder(const engine::rec::Recording& recording, const std::string& dir, std::string* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    *error = "cannot create the data folder " + dir + ": " + ec.message();
    return false;
  }
  // Leftover files would mix with the recorded ones and the replay would start from another state.
  // A folder that cannot be listed is refused as well.
  if (!fs::is_empty(dir, ec) || ec) {
    *error = "the data folder for a replay must be empty: " + dir;
    return false;
  }
  for (const auto& f : recording.files()) {
    // What a data folder's snapshot leaves out is not taken from one either (a lock file).
    const std::string first(f.path.substr(0, f.path.find('/')));
    // Only the first path component is compared: "recordings/a/b" is skipped through "recordings",
    // and a name without a slash is compared whole.
    if (std::find(DataFolderSkips().begin(), DataFolderSkips().end(), first) != DataFolderSkips().end()) continue;
    // The reader let through plain relative names only; the file lands inside dir.
    const fs::path target = fs::path(dir) / std::string(f.path);
    fs::create_directories(target.parent_path(), ec);
    // The first failed write ends the copy and leaves the earlier files in place, so a second try
    // needs an emptied folder.
    if (!engine::WriteFileAtomic(target.string(), f.bytes, error)) return false;
  }
  return true;
}

uint64_t SaveRecordHash() {
  if (!SaveData::Instance) return 0;
  // The hash covers the JSON text, not the fields: adding or renaming a field in ToJson changes
  // the hash for the same progress, and older recordings no longer match.
  const std::string text = SaveData::Instance->ToJson().dump();
  return engine::HashBytes(0xcbf29ce484222325ull, text.data(), text.size());
}

void WireRecorder(engine::Recorder& recorder) {
  recorder.saveHash = SaveRecordHash;
  // The two counters live in the callback and remember how many outcomes were already noted. If
  // the bot's wins go from 2 to 4 within a frame, two wins are noted at its end. The recorder is
  // captured by reference, so it must stay at the same address while the callback is in use.
  recorder.onEndFrame = [&recorder, wins = int32_t(0), losses = int32_t(0)]() mutable {
    AutoplayBot* bot = AutoplayBot::Instance.get();
    if (!bot) return;
    for (; wins < bot->outcomes(true); ++wins) recorder.NoteOutcome(true);
    for (; losses < bot->outcomes(false); ++losses) recorder.NoteOutcome(false);
  };
}

std::string CompareSummaries(std::string_view recorded, const std::string& replayed) {
  if (recorded.empty()) return {};
  const nlohmann::json a = nlohmann::json::parse(recorded, nullptr, false);
  const nlohmann::json b = nlohmann::json::parse(replayed, nullptr, false);
  if (!a.is_object() || !b.is_object()) return {};
  std::string out;
  for (const char* key : {"levels", "wins", "losses", "coins", "savedLevel", "skinsUnlocked", "selectedSkin"}) {
    // A key that either side lacks is passed over, so a summary with fewer fields still compares
    // on the rest. Recorded coins of 90 against 120 replayed give "coins 120 (the recording has
    // 90)".
    if (!a.contains(key) || !b.contains(key) || a[key] == b[key]) continue;
    out += std::string(out.empty() ? "" : ", ") + key + " " + b[key].dump() + " (the recording has " + a[key].dump() + ")";
  }
  return out;
}

const std::vector<std::string>& DataFolderSkips() {
  // FillDataFolder matches these against the first path component, so an entry must be a top-level
  // name, and naming a folder leaves out everything in it.
  static const std::vector<std::string> skips = {"passchain.lock", kRunMarkName, "recordings", kBugReportsFolder};
  return skips;
}

}  // namespace game
