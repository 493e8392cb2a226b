// Start-up of the game process.
#include "game/app/game_app.hpp"

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/data_folder.hpp"
#include "core/endpoints.hpp"
#include "core/enums.hpp"
#include "core/tsy_settings.hpp"
#include "sync/pl_settings.hpp"
#include "engine/app.hpp"
#include "engine/headless_backend.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_loader.hpp"
#include "game/bot/autoplay.hpp"
#include "game/app/bug_bundle.hpp"
#include "game/bot/balance_run.hpp"
#include "game/level/level_watch.hpp"
#include "game/scenes/engine_demo.hpp"
#include "game/scenes/startup_content.hpp"
#include "game/app/screenshot_key.hpp"
#include "game/audio/sound_bank.hpp"
#include "game/app/program_folders.hpp"
#include "game/app/start_notice.hpp"
#include "game/app/window_memory.hpp"
#include "platform/url_opener.hpp"
#include "render/screenshot.hpp"
#include "render/sdl_backend.hpp"

namespace fs = std::filesystem;

namespace game {

// The first scene of the process.
static constexpr const char* kStartScene = "SplashScreen";

const char* VersionString() {
#ifdef PASSCHAIN_VERSION
  return PASSCHAIN_VERSION;
#else
  return "0.0.0";
#endif
}

std::string FindAssetsDir() {
  if (std::optional<std::string> dir = FindBesideProgram("assets", "resources")) return *dir;
#ifdef PASSCHAIN_SOURCE_ASSETS
  std::error_code ec;
  if (fs::is_directory(PASSCHAIN_SOURCE_ASSETS, ec)) return PASSCHAIN_SOURCE_ASSETS;
#endif
  return "assets";
}

static bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// A run that nobody sees and that never ends by itself: no display, and nothing asked to draw
// offscreen or to play by itself.
static bool InvisibleForever(const GameOptions& options) {
  return !options.headless && options.screenshots.empty() && !options.autoplay;
}

// A window where there is a display; headless on request. A headless run that asks for a
// screenshot draws offscreen on the same fixed clock, so the picture is of the same frames.
static std::unique_ptr<engine::Backend> MakeBackend(const GameOptions& options, const std::string& assetsDir,
                                                    const std::string& dataDir) {
  const bool wantPicture = !options.screenshots.empty();
  if (!options.headless || wantPicture) {
    render::SdlBackendDesc d;
    d.orientation = options.orientation == "landscape" ? render::Orientation::Landscape : render::Orientation::Portrait;
    d.offscreen = options.headless || !HasDisplay();
    d.width = options.windowWidth;
    d.height = options.windowHeight;
    d.iconPath = (fs::path(assetsDir) / "icons" / "passchain.png").string();
    if (options.frameLimit) d.frameLimit = *options.frameLimit;
    // The last run's window, unless this run asks for a size or a shape.
    if (!d.offscreen && options.windowWidth == 0 && !options.orientationGiven) d.placement = LoadWindowPlacement(dataDir);
    if (d.offscreen) {
      d.audio = false;
      d.fixedFrameSeconds = options.fixedDt;
    }
    for (const auto& shot : options.screenshots) d.screenshots.push_back({shot.file, shot.at});
    if (auto backend = render::CreateSdlBackend(d)) {
      if (backend->headless() && !d.offscreen && InvisibleForever(options)) {
        std::fprintf(stderr, "passchain: the display cannot be reached, so no window can be opened; "
                             "run with --headless to play without one\n");
        return nullptr;
      }
      if (d.offscreen && !options.headless)
        engine::Log::Info("passchain: no display found; drawing offscreen");
      return backend;
    }
    if (!d.offscreen && InvisibleForever(options)) {
      std::fprintf(stderr, "passchain: no window can be opened here; run with --headless to play without one\n");
      return nullptr;
    }
    engine::Log::Warning("passchain: no window or offscreen drawing is possible here; running headless");
  }
  return std::make_unique<engine::HeadlessBackend>(options.fixedDt, options.realtime);
}

void ApplyOverrides(const GameOptions& options) {
  if (!options.studioServer.empty()) Endpoints::SetStudioServer(options.studioServer);
  if (!options.regionServer.empty()) Endpoints::SetRegionServer(options.regionServer);
  if (!options.platform.empty()) {
    VelmarInteractive::Shared::Platforms platform{};
    // The kit's channel and the mediation settings' one: the sync reports the first, the
    // facade picks its app key by the second.
    if (VelmarInteractive::Shared::TryParse(options.platform, platform)) {
      TSYSettings::Instance().Platform = platform;
      PLSettings::SetPlatform(platform);
    }
  }
  if (options.orientationGiven)
    engine::Screen::SetOrientation(options.orientation == "landscape" ? engine::ScreenOrientation::LandscapeLeft
                                                                     : engine::ScreenOrientation::Portrait);
}

int RunGame(const GameOptions& options) {
  // The balance report plays its layouts in game processes of its own.
  if (options.balance && options.balanceLayout.empty()) return RunBalanceReport(options);
  if (!HasDisplay() && InvisibleForever(options)) {
    std::fprintf(stderr,
                 "passchain: there is no display (DISPLAY and WAYLAND_DISPLAY are unset); run with --headless to play "
                 "without a window, or give --autoplay or --screenshot to draw offscreen\n");
    return 1;
  }
  std::string dataDir = options.dataDir;
  if (dataDir.empty()) {
    // There is no shared fallback: a folder others can predict or write is no place for a
    // player's progress.
    std::string why;
    auto perUser = PerUserDataFolder(&why);
    if (!perUser) {
      TellStartFailure("there is no per-user data folder for the progress (" + why +
                           "); set HOME or give one with --data-dir DIR",
                       !options.headless);
      return 1;
    }
    dataDir = std::move(*perUser);
  }
  // Before anything reads or writes the folder: a second game on it stops here.
  std::string lockError;
  const std::optional<DataFolderLock> lock = DataFolderLock::Acquire(dataDir, &lockError);
  if (!lock) {
    TellStartFailure(lockError, !options.headless);
    return 1;
  }

  if (!options.logFile.empty() && !engine::Log::OpenFile(options.logFile)) {
    std::fprintf(stderr, "passchain: cannot open log file %s\n", options.logFile.c_str());
    return 2;
  }

  engine::RuntimeDesc desc;
  desc.assetsDir = options.assetsDir.empty() ? FindAssetsDir() : options.assetsDir;
  desc.dataDir = dataDir;
  desc.seed = options.seed;
  desc.fixedDt = options.fixedDt;
  desc.backend = MakeBackend(options, desc.assetsDir, dataDir);
  if (!desc.backend) return 1;
  // Headless frames on the fixed clock: web replies on frames the run fixes, so runs repeat.
  desc.ioOnGameClock = desc.backend->headless() && !options.realtime;
  engine::Log::Info("passchain: assets in " + desc.assetsDir + ", sounds in " + FindSoundsDir() + ", data in " + dataDir);
  const int failedPictures = render::FailedPngWrites();
  NoteRunStart(dataDir);
  {  // the run; the last frame's pictures are written as it closes
    engine::Runtime runtime(std::move(desc));

    ApplyOverrides(options);
    platform::InstallDesktopUrlOpener();
    RegisterEngineDemo();
    RegisterStartupContent();
    if (!runtime.backend().headless()) {
      InstallScreenshotKey(dataDir);  // F12
      InstallBugBundleKey(dataDir);   // F9
    }
    if (options.watchLevels && !runtime.backend().headless()) StartLevelWatch();
    engine::SceneLoader::Load(kStartScene);
    if (options.autoplay) StartAutoplay(*options.autoplay);  // prints its summary and quits when done
    if (options.balance) StartBalancePlay(options);          // prints its figures and quits when done

    const auto wallStart = std::chrono::steady_clock::now();
    if (options.balance) {
      runtime.Run(kBalanceSecondsPerAttempt * *options.balance);
      EndBalancePlay();
    } else if (options.seconds) {
      runtime.Run(*options.seconds);
    } else {
      runtime.RunUntilQuit();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (auto* window = dynamic_cast<render::SdlBackend*>(&runtime.backend()); window && !window->offscreen())
      SaveWindowPlacement(dataDir, window->placement());
    engine::Log::Info("passchain: ran " + std::to_string(runtime.frame()) + " frames, " +
                      std::to_string(runtime.unscaledTime()) + " s of game time in " + std::to_string(wall) +
                      " s of wall time");
  }
  NoteRunEnd(dataDir);
  // A picture asked for on the command line that could not be written fails the run.
  const int unwritten = render::FailedPngWrites() - failedPictures;
  if (!options.screenshots.empty() && unwritten > 0) {
    engine::Log::Error("passchain: " + std::to_string(unwritten) + " screenshot" + (unwritten == 1 ? "" : "s") +
                       " could not be written (see above)");
    engine::Log::CloseFile();
    return 1;
  }
  engine::Log::CloseFile();
  return 0;
}

}  // namespace game
