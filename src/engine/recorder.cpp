#include "engine/recorder.hpp"

#include <filesystem>

namespace engine {

Recorder* Recorder::Active() { return nullptr; }

bool Recorder::SaveRecent(const std::string&, std::string* error) {
  if (error) *error = "nothing is being recorded";
  return false;
}

std::string Recorder::RollingPath(const std::string& dataDir) {
  return (std::filesystem::path(dataDir) / "recordings" / "last-run.pcrec").string();
}

}  // namespace engine
