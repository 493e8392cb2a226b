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
#include "core/game_manager.hpp"
#include "core/enums.hpp"
#include "core/tsy_settings.hpp"
#include "sync/pl_settings.hpp"
#include "engine/app.hpp"
#include "engine/headless_backend.hpp"
#include "engine/file_util.hpp"
#include "engine/log.hpp"
#include "engine/record_format.hpp"
#include "engine/recorder.hpp"
#include "engine/replay.hpp"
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
#include "game/app/record_run.hpp"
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
                                                    const std::string& dataDir, bool drawOffscreen = false) {
  const bool wantPicture = !options.screenshots.empty() || drawOffscreen;
  if (!options.headless || wantPicture) {
    render::SdlBackendDesc d;
    d.orientation = options.orientation == "landscape" ? render::Orientation::Landscape : render::Orientation::Portrait;
    d.offscreen = options.headless || !HasDisplay();
    d.width = options.windowWidth;
    d.height = options.windowHeight;
    d.iconPath = (fs::path(assetsDir) / "icons" / "passchain.png").string();
    if (options.frameLimit) d.frameLimit = *options.frameLimit;
    d.frameStatsPath = options.frameStatsFile;
    if (options.renderScale) d.renderScale = float(*options.renderScale);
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

// A recording loaded for --replay, the options it ran with and the folder it starts from.
struct ReplaySetup {
  std::unique_ptr<engine::Replay> replay;
  GameOptions options;
  RecordedRun run;
  std::string scratchDir;  // made for the replay, removed after it
  ~ReplaySetup() {
    std::error_code ec;
    if (!scratchDir.empty()) fs::remove_all(scratchDir, ec);
  }
};

// Reads and checks the recording; nothing, with the reason printed, when it cannot be used.
static std::unique_ptr<ReplaySetup> PrepareReplay(const GameOptions& options) {
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "passchain: cannot replay %s: %s\n", options.replayFile.c_str(), why.c_str());
    return nullptr;
  };
  std::string why;
  std::optional<std::string> bytes = engine::ReadFile(options.replayFile, &why, engine::rec::kMaxRecordingBytes);
  if (!bytes) return fail(why);
  std::optional<engine::rec::Recording> recording = engine::rec::Recording::Parse(std::move(*bytes), VersionString(), &why);
  if (!recording) return fail(why);
  auto setup = std::make_unique<ReplaySetup>();
  if (!OptionsFromRecording(recording->headerJson(), options, &setup->options, &setup->run, &why)) return fail(why);
  if (options.dataDir.empty()) {
    std::string tmpl = (fs::temp_directory_path() / "passchain-replay-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return fail("cannot make a scratch data folder in " + fs::temp_directory_path().string());
    setup->scratchDir = setup->options.dataDir = tmpl;
  } else {
    setup->options.dataDir = options.dataDir;
  }
  if (!FillDataFolder(*recording, setup->options.dataDir, &why)) return fail(why);
  setup->replay = std::make_unique<engine::Replay>(std::move(*recording));
  setup->replay->saveHash = SaveRecordHash;
  return setup;
}

static int RunSession(const GameOptions& options, ReplaySetup* replay);

// The end of a replay: the summary autoplay prints, then whether the run went as recorded.
static int EndReplay(ReplaySetup& setup, engine::Runtime& runtime, double wall) {
  engine::Replay& r = *setup.replay;
  AutoplaySummary s;
  s.wins = r.wins();
  s.losses = r.losses();
  s.levels = s.wins + s.losses;
  FillSavedFigures(s);
  s.gameSeconds = runtime.unscaledTime();
  s.wallSeconds = wall;
  const std::string summary = s.ToJson();
  std::printf("%s\n", summary.c_str());
  std::fflush(stdout);
  if (r.diverged()) {
    std::fprintf(stderr, "passchain: the replay diverged at %s\n", r.divergence().c_str());
    return kReplayDiverged;
  }
  if (!r.finished(runtime.frame())) {
    std::fprintf(stderr, "passchain: the replay stopped at frame %llu of %llu\n",
                 static_cast<unsigned long long>(runtime.frame()),
                 static_cast<unsigned long long>(r.recording().frameCount()));
    return 1;
  }
  if (const std::string diff = CompareSummaries(r.recording().summary(), summary); !diff.empty()) {
    std::fprintf(stderr, "passchain: the replay diverged at its end (frame %llu): %s\n",
                 static_cast<unsigned long long>(runtime.frame()), diff.c_str());
    return kReplayDiverged;
  }
  engine::Log::Info("passchain: the replay matched the recording: " + std::to_string(r.hashesChecked()) +
                    " state hashes over " + std::to_string(runtime.frame()) + " frames");
  return 0;
}

int RunGame(const GameOptions& options) {
  if (!options.replayFile.empty()) {
    std::unique_ptr<ReplaySetup> setup = PrepareReplay(options);
    if (!setup) return kReplayUnusable;
    const GameOptions recorded = setup->options;
    return RunSession(recorded, setup.get());
  }
  return RunSession(options, nullptr);
}

static int RunSession(const GameOptions& options, ReplaySetup* replay) {
  // The balance report plays its layouts in game processes of its own.
  if (options.balance && options.balanceLayout.empty()) return RunBalanceReport(options);
  if (!HasDisplay() && InvisibleForever(options) && !replay) {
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
  // A replay draws where the recorded run drew, offscreen when it runs headless.
  desc.backend = MakeBackend(options, desc.assetsDir, dataDir, replay && replay->run.drawn && options.headless);
  if (!desc.backend) return 1;
  const bool inWindow = !desc.backend->headless();
  // Headless frames on the fixed clock: web replies on frames the run fixes, so runs repeat.
  desc.ioOnGameClock = desc.backend->headless() && !options.realtime;
  std::unique_ptr<engine::Recorder> recorder;
  if (replay) {
    // The recording's clock, input and replies drive the run; a window shows it at its pace.
    desc.ioOnGameClock = replay->run.ioOnGameClock;
    desc.webLatencySeconds = replay->run.webLatency;
    desc.backend =
        std::make_unique<engine::ReplayBackend>(*replay->replay, std::move(desc.backend), inWindow, !replay->run.window);
  } else if (!options.recordFile.empty() || (inWindow && !options.balance)) {
    // --record, or a window's rolling recording (for bug reports and after a crash).
    RecordedRun run;
    run.window = inWindow;
    run.drawn = dynamic_cast<render::SdlBackend*>(desc.backend.get()) != nullptr;
    run.ioOnGameClock = desc.ioOnGameClock;
    run.webLatency = desc.webLatencySeconds;
    engine::RecorderOptions ro;
    ro.path = options.recordFile.empty() ? engine::Recorder::RollingPath(dataDir) : options.recordFile;
    ro.headerJson = RecordingHeader(options, run, ro.hashEvery);
    ro.microsecondFrames = inWindow;  // a window's frame times come off the wall clock
    ro.makeFolder = options.recordFile.empty();
    recorder = std::make_unique<engine::Recorder>(std::move(ro));
    recorder->AddDataFolder(dataDir, DataFolderSkips());
    WireRecorder(*recorder);
    // A file that cannot be written is found now, not after the run.
    std::string error;
    if (!options.recordFile.empty() && !recorder->SaveRecent(options.recordFile, &error)) {
      std::fprintf(stderr, "passchain: cannot write the recording: %s\n", error.c_str());
      return 1;
    }
  }
  engine::Log::Info("passchain: assets in " + desc.assetsDir + ", sounds in " + FindSoundsDir() + ", data in " + dataDir);
  const int failedPictures = render::FailedPngWrites();
  int status = 0;
  NoteRunStart(dataDir);
  {  // the run; the last frame's pictures are written as it closes
    engine::Runtime runtime(std::move(desc));

    ApplyOverrides(options);
    platform::InstallDesktopUrlOpener();
    RegisterEngineDemo();
    RegisterStartupContent();
    // A replay has what the recorded run had: the window's keys, and the bot's place.
    if (replay ? replay->run.window : !runtime.backend().headless()) {
      InstallScreenshotKey(dataDir);  // F12
      InstallBugBundleKey(dataDir);   // F9
    }
    if (options.watchLevels && !runtime.backend().headless() && !replay) StartLevelWatch();
    engine::SceneLoader::Load(kStartScene);
    if (replay) {
      if (options.autoplay) {
        engine::SceneObject* o = engine::SceneObject::Create("AutoplayBot");
        o->KeepAcrossScenes();
        // The bot looks for the gameplay through the game manager, which makes it at the first look.
        o->AddComponent<engine::ReplayDriver>()->lookUps = [] { (void)GameManager::Instance(); };
      }
    } else if (options.autoplay) {
      AutoplayBot* bot = StartAutoplay(*options.autoplay);  // prints its summary and quits when done
      if (recorder) recorder->SetInjector(bot);
    }
    if (options.balance && !replay) StartBalancePlay(options);  // prints its figures and quits when done

    const auto wallStart = std::chrono::steady_clock::now();
    if (replay) {
      engine::Replay& r = *replay->replay;
      while (!r.finished(runtime.frame()) && !r.diverged() && !runtime.backend().quitRequested()) runtime.StepFrame();
    } else if (options.balance) {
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
    if (recorder) {
      const std::optional<AutoplaySummary> result = AutoplayResult();
      std::string error;
      if (!recorder->Finish(runtime, result ? result->ToJson() : std::string(), &error)) {
        engine::Log::Error("passchain: the recording could not be written: " + error);
        if (!options.recordFile.empty()) status = 1;
      } else if (!options.recordFile.empty()) {
        engine::Log::Info("passchain: recorded " + std::to_string(recorder->frames()) + " frames into " +
                          options.recordFile);
      }
    }
    if (replay) status = EndReplay(*replay, runtime, wall);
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
  return status;
}

}  // namespace game
