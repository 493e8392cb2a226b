// Reading and writing the window's place.
#include "game/app/window_memory.hpp"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/file_util.hpp"
#include "engine/json_parse.hpp"
#include "engine/log.hpp"

namespace game {
namespace {

constexpr size_t kMaxBytes = 4096;     // a few numbers; anything larger is not ours
constexpr int kMaxCoordinate = 100000;  // points; beyond any desktop
constexpr int kMaxSize = 16384;

std::string PathIn(const std::string& dataDir) { return (std::filesystem::path(dataDir) / kWindowFile).string(); }

}  // namespace

std::optional<render::WindowPlacement> LoadWindowPlacement(const std::string& dataDir) {
  const std::string path = PathIn(dataDir);
  std::error_code ec;
  // No file is the normal case before the first save, so it gives nothing without a warning. A
  // dangling link counts as present and goes on to the read, where a failure is reported.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return std::nullopt;
  std::string why;
  const std::optional<std::string> text = engine::ReadFile(path, &why, kMaxBytes);
  if (!text) {
    engine::Log::Warning("Window place not used: " + why);
    return std::nullopt;
  }
  const nlohmann::json j = engine::ParseJsonOrDiscarded(*text);
  // Accepts only a JSON integer within lo to hi and leaves `out` alone otherwise; 12.5 or "12" is
  // refused. The range is checked in 64 bits before narrowing, so 5000000000 is rejected and not
  // wrapped into a plausible int.
  auto whole = [&](const char* key, int lo, int hi, int& out) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_number_integer()) return false;
    const int64_t v = j[key].get<int64_t>();
    if (v < lo || v > hi) return false;
    out = int(v);
    return true;
  };
  render::WindowPlacement p;
  // The order matters: `whole` has established that j is an object before contains and the index
  // are used on it directly.
  const bool ok = whole("x", -kMaxCoordinate, kMaxCoordinate, p.x) && whole("y", -kMaxCoordinate, kMaxCoordinate, p.y) &&
                  whole("width", 64, kMaxSize, p.width) && whole("height", 64, kMaxSize, p.height) &&
                  j.contains("fullscreen") && j["fullscreen"].is_boolean();
  if (!ok) {
    engine::Log::Warning("Window place not used: " + path +
                         " does not hold whole x, y, width (64 to 16384), height and a true/false fullscreen");
    return std::nullopt;
  }
  p.fullscreen = j["fullscreen"].get<bool>();
  return p;
}

bool SaveWindowPlacement(const std::string& dataDir, const render::WindowPlacement& placement) {
  // LoadWindowPlacement requires all five of these keys and refuses the whole file if one is
  // missing or of another type.
  const nlohmann::json j = {{"x", placement.x},
                            {"y", placement.y},
                            {"width", placement.width},
                            {"height", placement.height},
                            {"fullscreen", placement.fullscreen}};
  std::string error;
  // A failed save costs only the remembered place, so it is logged and left to the caller to act
  // on.
  if (engine::WriteFileAtomic(PathIn(dataDir), j.dump(2) + "\n", &error)) return true;
  engine::Log::Warning("Window place not kept: " + error);
  return false;
}

}  // namespace game
