// Start-up of the game process.
#include "game/game_app.hpp"

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/headless_backend.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_loader.hpp"
#include "game/engine_demo.hpp"

namespace fs = std::filesystem;

namespace game {

const char* VersionString() {
#ifdef PASSCHAIN_VERSION
  return PASSCHAIN_VERSION;
#else
  return "0.0.0";
#endif
}

// Candidates are tried in order: for a binary at /opt/x/bin/game, /opt/x/bin/assets, then
// /opt/x/assets, each accepted only if it holds a resources directory. The compiled-in path merely
// has to be a directory, and the last resort is relative to the working directory and returned
// unchecked.
std::string FindAssetsDir() {
  std::error_code ec;
  // The error_code overload reports a failed read without throwing, so the search moves on to the
  // fallbacks.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (const fs::path& candidate : {exe.parent_path() / "assets", exe.parent_path().parent_path() / "assets"})
      if (fs::is_directory(candidate / "resources", ec)) return candidate.string();
  }
#ifdef PASSCHAIN_SOURCE_ASSETS
  if (fs::is_directory(PASSCHAIN_SOURCE_ASSETS, ec)) return PASSCHAIN_SOURCE_ASSETS;
#endif
  return "assets";
}

// SDL allocates the returned path, so it is copied into a string before being freed; null means
// SDL found no usable directory, and the temporary one is used.
static std::string DefaultDataDir() {
  if (char* pref = SDL_GetPrefPath("VelmarInteractive", "Pass Chain")) {
    std::string dir = pref;
    SDL_free(pref);
    return dir;
  }
  return (fs::temp_directory_path() / "passchain-data").string();
}

int RunGame(const GameOptions& options) {
  // Opened before anything is logged, so that the warnings below reach the file; a failure goes to
  // stderr and ends the run with code 2.
  if (!options.logFile.empty() && !engine::Log::OpenFile(options.logFile)) {
    std::fprintf(stderr, "passchain: cannot open log file %s\n", options.logFile.c_str());
    return 2;
  }
  auto notYet = [](const char* option) {
    engine::Log::Warning(std::string("passchain: ") + option + " has no effect yet in this build");
  };
  if (!options.headless) notYet("running in a window");
  if (options.autoplay) notYet("--autoplay");
  if (!options.studioServer.empty()) notYet("--studio-server");
  if (!options.regionServer.empty()) notYet("--region-server");
  if (!options.platform.empty()) notYet("--platform");
  if (options.orientationGiven) notYet("--orientation");
  if (!options.screenshotFile.empty()) notYet("--screenshot");

  engine::RuntimeDesc desc;
  desc.assetsDir = options.assetsDir.empty() ? FindAssetsDir() : options.assetsDir;
  desc.dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
  desc.seed = options.seed;
  desc.fixedDt = options.fixedDt;
  desc.backend = std::make_unique<engine::HeadlessBackend>(options.fixedDt, options.realtime);
  // The runtime takes over desc, including the backend it owns, so desc must not be read after
  // this.
  engine::Runtime runtime(std::move(desc));

  RegisterEngineDemo();
  engine::SceneLoader::Load(kEngineDemoScene);

  // Started after the scene load, so the reported wall time leaves loading out.
  const auto wallStart = std::chrono::steady_clock::now();
  // Tests whether a duration was given, not its value: 0 still takes the timed run.
  if (options.seconds)
    runtime.Run(*options.seconds);
  else
    runtime.RunUntilQuit();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  engine::Log::Info("passchain: ran " + std::to_string(runtime.frame()) + " frames, " +
                    std::to_string(runtime.unscaledTime()) + " s of game time in " + std::to_string(wall) +
                    " s of wall time");
  engine::Log::CloseFile();
  return 0;
}

}  // namespace game
