// Shared scaffolding of the fuzz targets: a private scratch folder removed at exit, a quiet
// engine log, and helpers that turn the fuzzer's bytes into JSON, files and arguments.
// Every target is single-threaded and keeps its state in function-local statics.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/json_parse.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"

namespace fuzz {

// A fresh folder for one fuzz process, on tmpfs when there is one (the save paths flush to disk,
// which is cheap there). Removed with everything in it when the process exits normally; a crash
// leaves it behind for inspection.
class ScratchFolder {
 public:
  ScratchFolder() {
    engine::Log::SetStderr(false);  // parsers log every refusal; the fuzzer's output stays readable
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (access(base.c_str(), W_OK) != 0) base = std::filesystem::temp_directory_path(ec);
    std::string tmpl = (base / "passchain-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::perror("passchain fuzz: cannot create a scratch folder");
      std::abort();
    }
    path_ = tmpl;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // "<folder>/<relative>"
  std::string operator/(const std::string& relative) const {
    return (std::filesystem::path(path_) / relative).string();
  }

 private:
  std::string path_;
};

// A runtime whose assets and data folders ("assets", "data") lie in a scratch folder.
struct ScratchRuntime {
  ScratchFolder scratch;
  engine::Runtime runtime{Desc(scratch)};

  static engine::RuntimeDesc Desc(const ScratchFolder& s) {
    engine::RuntimeDesc d;
    d.assetsDir = s / "assets";
    d.dataDir = s / "data";
    return d;
  }
};

inline std::string_view Bytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The bytes as JSON, or nothing when they do not parse.
inline std::optional<nlohmann::json> ParseJson(std::string_view bytes) {
  nlohmann::json parsed = engine::ParseJsonOrDiscarded(bytes);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// Writes bytes to path, creating its folders; aborts when that fails (the target is broken then).
inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "passchain fuzz: cannot write %s\n", path.c_str());
    std::abort();
  }
}

// Removes everything inside folder (the folder stays), so files kept aside by one input do not
// pile up over the next ones.
inline void ClearFolder(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    std::filesystem::remove_all(entry.path(), ec);
}

// A property the parser promises did not hold: report it the way the sanitizers report theirs.
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "passchain fuzz: %s\n", what);
  std::abort();
}

}  // namespace fuzz
