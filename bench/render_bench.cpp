// What drawing the game costs in a window: `passchain` itself, started in a window with
// `--frame-stats FILE` and `--log FILE`, at 540 × 960, 1080 × 1920 and at the full-screen size
// 1920 × 1080 (`--window-size`). Each size is drawn over the main menu (the game without
// --autoplay stays there after the splash) and over a level (`--autoplay 1`: the bot plays it),
// every frame shown through the X server (present and swap included). The screen is an Xvfb
// server the benchmark starts for each size, a little larger than the window (the game keeps a
// window within 92 % of the screen), so the game draws on Mesa's software rasterizer, as on a
// machine without GPU drivers; under `taskset -c 0,1` the game and the X server share two cores.
// A run whose window did not open at the size asked for fails. (Full screen itself is not used:
// without a window manager, as under Xvfb, the X window keeps its size while SDL reports the
// screen's, so the game would draw a small frame and be counted as drawing a large one.)
//
// The budget figure is "cpu_ms", the median CPU time of every thread of the game a frame (the
// rasterizer's too: it is what a two-core machine has to find in 16.7 ms); beside it "wall_ms",
// the median wall time of a frame until it is shown (the frame pacer's sleep left out), and
// "fps", frames shown a second. Over the level also the frame interval's p50 and p99, the share
// of frames over 20 ms and the longest frame. The menu's rows are those of the scene "GamePlay"
// (the menu lives in that scene) after the splash; the level's are the GamePlay rows shown from
// the log's "Level Start" to its "Level Win" or "Level Fail" (the menu, the ads and the result
// screen around the play left out), found by counting the rows' intervals back from the log's
// last line "passchain: ran N frames". Each scene's first frame after another, which follows
// its load, is left out, as in the game's own log line.
//
// With PASSCHAIN_BASELINE naming another build's passchain, that build runs after this one in
// every round ("base_" counters, "(baseline)" summary rows); both get the assets of this source
// tree. PASSCHAIN_RENDER_ROUNDS sets the rounds (default 1); a figure is the median of its rounds.
//
// The synthetic match (pitch, 12 capsules, ball and trail, coins, goal, particles, HUD) is drawn
// offscreen in this process once with the depth scheme the rasterizer picks and once with the
// other (see render::DepthScheme): what the pick gains, and how much of a frame is the main
// thread's, which the game's own rows cannot tell.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.hpp"
#include "engine/log.hpp"
#include "engine/render_components.hpp"
#include "engine/runtime.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "render/sdl_backend.hpp"
#include "window_display.hpp"
#include "window_frames.hpp"

using namespace engine;
namespace ui = engine::ui;
namespace fs = std::filesystem;

namespace {

// ---- the game in a window ----

constexpr double kMenuSeconds = 8;    // of game time: about 3.4 s of splash, then the menu
constexpr int kRunTimeoutSeconds = 180;  // a level takes about 20 s

struct Size {
  int width, height;
};
Size SizeOf(const benchmark::State& state) { return {int(state.range(0)), int(state.range(1))}; }
std::string SizeName(const Size& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

int Rounds() {
  const char* v = std::getenv("PASSCHAIN_RENDER_ROUNDS");
  const int n = v && *v ? std::atoi(v) : 1;
  return std::clamp(n, 1, 50);
}

// The first and the last line of what a run printed, for an error message.
std::string FirstAndLast(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.find_first_not_of(" \t\r", start) < end) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.empty()) return "(it printed nothing)";
  return lines.size() == 1 ? lines.front() : lines.front() + " … " + lines.back();
}

// Plays one run of `game` on `display` and returns the figures of the menu (every GamePlay row
// of a run without --autoplay) or of the level (the GamePlay rows shown from the log's "Level
// Start" to its "Level Win" or "Level Fail"); nothing with `error` set when the game failed,
// opened a window of another size or wrote no usable frame-stats file.
std::optional<bench::SceneFigures> RunGame(const std::string& game, const std::string& display, const Size& size,
                                           bool level, const fs::path& scratch, std::string* error) {
  const fs::path data = scratch / "data", stats = scratch / "frames.tsv", err = scratch / "stderr.txt",
                 logFile = scratch / "game.log";
  std::error_code ec;
  fs::remove_all(scratch, ec);
  fs::create_directories(data);
  std::vector<std::string> args = {game, "--data-dir", data.string(), "--frame-stats", stats.string(),
                                   "--log", logFile.string()};
  const std::string assets = bench::SourceAssetsDir();
  if (!assets.empty()) args.insert(args.end(), {"--assets", assets});
  args.insert(args.end(), {"--window-size", SizeName(size)});
  if (level)
    args.insert(args.end(), {"--autoplay", "1"});
  else
    args.insert(args.end(), {"--seconds", std::to_string(kMenuSeconds)});

  const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = bench::Spawn(args, errFd, {"DISPLAY=" + display});
  if (errFd >= 0) ::close(errFd);
  auto fail = [&](const std::string& why) -> std::optional<bench::SceneFigures> {
    if (error) *error = game + ": " + why;
    return std::nullopt;
  };
  if (pid < 0) return fail("cannot be started");
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeoutSeconds);
  bool timedOut = false;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  auto text = [](const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  if (timedOut) return fail("did not finish within " + std::to_string(kRunTimeoutSeconds) + " s");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return fail("failed (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                "): " + FirstAndLast(text(err)));
  const bench::GameLog log = bench::ParseGameLog(text(logFile));
  if (log.windowWidth != size.width || log.windowHeight != size.height)
    return fail("the window opened at " + std::to_string(log.windowWidth) + " x " + std::to_string(log.windowHeight) +
                ", not at " + SizeName(size));
  std::string why;
  const auto rows = bench::ReadFrameStats(stats.string(), &why);
  if (!rows) return fail(why);
  std::optional<bench::RowRange> range;
  if (level) {
    if (!log.levelStart || !log.lastFrame) return fail("its log tells no level start or no last frame");
    range = bench::RowsShownBetween(*rows, *log.lastFrame, *log.levelStart, log.levelEnd.value_or(*log.lastFrame));
  }
  const bench::SceneFigures figures = bench::Summarise(*rows, "GamePlay", range);
  if (figures.frames == 0) return fail(stats.string() + " has no frame of the scene GamePlay" + (level ? " in the level" : ""));
  return figures;
}

// The median over the rounds of each figure.
bench::SceneFigures MedianOf(const std::vector<bench::SceneFigures>& runs) {
  auto med = [&](double bench::SceneFigures::*field) {
    std::vector<double> v;
    for (const auto& r : runs) v.push_back(r.*field);
    return bench::Median(v);
  };
  bench::SceneFigures f;
  f.frames = runs.empty() ? 0 : runs.front().frames;
  f.cpuMs = med(&bench::SceneFigures::cpuMs);
  f.workMs = med(&bench::SceneFigures::workMs);
  f.fps = med(&bench::SceneFigures::fps);
  f.intervalP50 = med(&bench::SceneFigures::intervalP50);
  f.intervalP99 = med(&bench::SceneFigures::intervalP99);
  f.over20Share = med(&bench::SceneFigures::over20Share);
  f.longestMs = med(&bench::SceneFigures::longestMs);
  std::vector<double> over25;
  for (const auto& r : runs) over25.push_back(double(r.over25));
  f.over25 = size_t(std::lround(bench::Median(over25)));
  f.drawnShare = med(&bench::SceneFigures::drawnShare);
  f.scale = med(&bench::SceneFigures::scale);
  return f;
}

void Report(benchmark::State& state, const std::string& row, const std::string& prefix, const std::string& mark,
            const bench::SceneFigures& f, bool level) {
  auto put = [&](const std::string& counter, const std::string& what, double value, const std::string& unit) {
    state.counters[prefix + counter] = value;
    bench::Summary(row + ": " + what + mark, value, unit);
  };
  put("cpu_ms", "CPU a frame", f.cpuMs, "ms");
  put("wall_ms", "wall a frame", f.workMs, "ms");
  put("fps", "frames a second", f.fps, "fps");
  if (level) {
    put("p50_ms", "frame interval p50", f.intervalP50, "ms");
    put("p99_ms", "frame interval p99", f.intervalP99, "ms");
    put("over20_pct", "frames over 20 ms", 100 * f.over20Share, "%");
    put("longest_ms", "longest frame", f.longestMs, "ms");
    state.counters[prefix + "over25"] = double(f.over25);
  }
  state.counters[prefix + "drawn_pct"] = 100 * f.drawnShare;
  state.counters[prefix + "scale"] = f.scale;
}

void GameWindow(benchmark::State& state, bool level) {
  const Size size = SizeOf(state);
  // A screen the window fits in whole: the game keeps a window within 92 % of the screen.
  const int screenW = size.width * 100 / 92 + 16, screenH = size.height * 100 / 92 + 16;
  bench::VirtualScreen screen;
  std::string error;
  if (!screen.Start(screenW, screenH, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const fs::path scratch = fs::temp_directory_path() / ("passchain-render-bench-" + std::to_string(::getpid()));
  const std::string baseline = bench::BaselineBinary();
  std::vector<bench::SceneFigures> mine, base;
  std::string baseError;
  for (auto _ : state) {
    auto figures = RunGame(bench::GameBinary(), screen.display(), size, level, scratch, &error);
    if (!figures) {
      state.SkipWithError(error.c_str());
      break;
    }
    mine.push_back(*figures);
    state.SetIterationTime(figures->workMs / 1000);  // the benchmark's time: wall ms a frame
    if (!baseline.empty() && baseError.empty()) {
      if (auto b = RunGame(baseline, screen.display(), size, level, scratch, &baseError))
        base.push_back(*b);
      else
        std::fprintf(stderr, "baseline not measured: %s\n", baseError.c_str());
    }
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  if (mine.empty()) return;
  const std::string row = std::string(level ? "level" : "menu") + " in the game's window at " + SizeName(size);
  Report(state, row, "", "", MedianOf(mine), level);
  if (!base.empty()) Report(state, row, "base_", " (baseline)", MedianOf(base), level);
  state.SetLabel(std::string(level ? "level" : "menu") + " frames " + std::to_string(mine.front().frames) +
                 (!base.empty() ? ", baseline too" : baseError.empty() ? "" : ", baseline failed"));
}

void BM_GameMenuWindow(benchmark::State& state) { GameWindow(state, false); }
void BM_GameLevelWindow(benchmark::State& state) { GameWindow(state, true); }

void GameSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h"})->Args({540, 960})->Args({1080, 1920})->Args({1920, 1080});
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(Rounds());
}
BENCHMARK(BM_GameMenuWindow)->Apply(GameSizes);
BENCHMARK(BM_GameLevelWindow)->Apply(GameSizes);

// ---- the synthetic match offscreen, with either depth scheme ----

std::shared_ptr<Texture> Stripes() {
  const int w = 256, h = 256;
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool light = (y / 32) % 2 == 0;
      uint8_t* p = &px[(size_t(y) * w + size_t(x)) * 4];
      p[0] = light ? 70 : 56;
      p[1] = light ? 170 : 148;
      p[2] = light ? 70 : 58;
      p[3] = 255;
    }
  return Texture::FromPixels(w, h, std::move(px), "pitch");
}

// Moves the ball along a pass and spins the coins.
class Flight : public Component {
 public:
  std::vector<SceneObject*> coins;
  void Update() override {
    const float t = float(Time::time());
    const float phase = std::fmod(t, 2.0f) / 2.0f;
    transform().SetLocalPosition({-6 + 12 * phase, 0.3f + 4 * phase * (1 - phase) * 2, 4 + 6 * phase});
    for (SceneObject* c : coins) c->transform().Rotate({0, 180 * Time::delta(), 0}, Transform::Space::World);
  }
};

void BuildMatch() {
  auto* cam = SceneObject::Create("Camera");
  cam->SetTag("MainCamera");
  cam->transform().SetLocalPosition({0, 9, -12});
  cam->transform().LookAt({0, 0, 6});
  auto* camera = cam->AddComponent<Camera>();
  camera->fieldOfView = 55;
  auto* sun = SceneObject::Create("Sun");
  sun->transform().SetEulerAngles({55, -30, 0});
  sun->AddComponent<Light>();

  auto* pitch = SceneObject::Create("Pitch");
  pitch->transform().SetLocalScale({4, 1, 6});
  auto* pm = pitch->AddComponent<MeshRenderer>();
  pm->primitive = MeshRenderer::Primitive::Plane;
  pm->material.texture = Stripes();
  pm->material.tiling = {1, 3};
  pm->castShadows = false;

  for (int i = 0; i < 12; ++i) {
    auto* p = SceneObject::Create("Player" + std::to_string(i));
    const bool home = i < 6;
    p->transform().SetLocalPosition({-10 + float(i % 6) * 4, 1, home ? 2.0f + float(i % 3) * 3 : 12.0f + float(i % 3) * 3});
    p->transform().SetLocalScale({0.8f, 0.9f, 0.8f});
    auto* mr = p->AddComponent<MeshRenderer>();
    mr->primitive = MeshRenderer::Primitive::Capsule;
    mr->material.color = home ? Color::FromHex(0xE74C3C) : Color::FromHex(0x3498DB);
  }
  auto* ball = SceneObject::Create("Ball");
  ball->transform().SetLocalScale({0.45f, 0.45f, 0.45f});
  auto* bm = ball->AddComponent<MeshRenderer>();
  bm->primitive = MeshRenderer::Primitive::Sphere;
  bm->material.color = {0.97f, 0.97f, 0.97f, 1};
  auto* trail = ball->AddComponent<TrailRenderer>();
  trail->time = 0.6f;
  trail->startWidth = 0.35f;
  trail->startColor = {1, 1, 1, 0.8f};
  auto* flight = ball->AddComponent<Flight>();

  for (int i = 0; i < 10; ++i) {
    auto* c = SceneObject::Create("Coin" + std::to_string(i));
    c->transform().SetLocalPosition({-8 + float(i) * 1.8f, 1.2f, 8});
    c->transform().SetLocalScale({0.6f, 0.06f, 0.6f});
    c->transform().SetEulerAngles({90, 0, 0});
    auto* mr = c->AddComponent<MeshRenderer>();
    mr->primitive = MeshRenderer::Primitive::Cylinder;
    mr->material.color = Color::FromHex(0xF1C40F);
    mr->material.emission = 0.3f;
    flight->coins.push_back(c);
  }
  // The goal: two posts, a crossbar and a translucent back net.
  const struct {
    Vec3 pos, size;
  } parts[] = {{{-3.6f, 1.2f, 26}, {0.2f, 2.4f, 0.2f}},
               {{3.6f, 1.2f, 26}, {0.2f, 2.4f, 0.2f}},
               {{0, 2.4f, 26}, {7.4f, 0.2f, 0.2f}},
               {{0, 1.2f, 27.5f}, {7.2f, 2.4f, 0.05f}}};
  for (size_t i = 0; i < std::size(parts); ++i) {
    auto* g = SceneObject::Create("Goal" + std::to_string(i));
    g->transform().SetLocalPosition(parts[i].pos);
    g->transform().SetLocalScale(parts[i].size);
    auto* mr = g->AddComponent<MeshRenderer>();
    mr->material.color = i == 3 ? Color{1, 1, 1, 0.35f} : Color{1, 1, 1, 1};
  }
  auto* fx = SceneObject::Create("Sparkles");
  fx->transform().SetLocalPosition({0, 0.5f, 10});
  auto* pe = fx->AddComponent<ParticleEffect>();
  pe->mode = ParticleEffect::Mode::Stream;
  pe->rate = 120;
  pe->lifetime = 1.2f;
  pe->color = Color::FromHex(0xFFE066);
  pe->color2 = Color::FromHex(0xFF6B6B);
  pe->useColor2 = true;
  pe->spreadAngle = 35;
  pe->speed = 5;

  Canvas* hud = ui::MakeCanvas("Hud");
  ui::MakeText(&hud->gameObject(), "Score", "2 : 1", ui::Place::At({0.5f, 1}, {400, 120}, {0, -40}), 90, {1, 1, 1, 1});
  auto* bar = ui::MakeImage(&hud->gameObject(), "Timer", ui::Place::At({0, 1}, {140, 140}, {30, -30}),
                            Color::FromHex(0xF39C12));
  bar->fillMethod = Image::FillMethod::Radial360;
  bar->fillAmount = 0.65f;
}

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The depth scheme the rasterizer picks on its own.
render::DepthMode PickedDepth() {
  static const render::DepthMode picked = [] {
    render::SdlBackendDesc probe;
    probe.offscreen = true;
    probe.audio = false;
    std::string error;
    auto b = render::SdlBackend::Create(probe, &error);
    return b ? b->depthMode() : render::DepthMode::Cleared;
  }();
  return picked;
}

// Each frame is timed to the end of its GPU work: "median_ms" the median frame, "cpu_ms" the CPU
// time of all threads and "main_cpu_ms" that of the main thread alone (the game's step and the
// draw calls, vertex shading and binning that the rasterizer's threads wait for).
void SyntheticMatch(benchmark::State& state, bool otherDepth) {
  const render::DepthMode picked = PickedDepth();
  const render::DepthMode other = picked == render::DepthMode::Kept ? render::DepthMode::Cleared : render::DepthMode::Kept;
  render::SdlBackendDesc desc;
  desc.offscreen = true;
  desc.audio = false;
  desc.depth = otherDepth ? other : picked;
  desc.width = int(state.range(0));
  desc.height = int(state.range(1));
  std::string error;
  auto b = render::SdlBackend::Create(desc, &error);
  if (!b) {
    state.SkipWithError(("no GL surface: " + error).c_str());
    return;
  }
  render::SdlBackend* backend = b.get();
  RuntimeDesc rd;
  rd.backend = std::move(b);
  Runtime rt(std::move(rd));
  BuildMatch();
  for (int i = 0; i < 30; ++i) rt.Step(1.0 / 60);  // warm caches, trails and particles
  backend->WaitForGpu();

  std::vector<double> ms, cpuMs, mainCpuMs;
  for (auto _ : state) {
    const double c0 = ProcessCpuMs(), m0 = ThreadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    rt.Step(1.0 / 60);
    mainCpuMs.push_back(ThreadCpuMs() - m0);
    backend->WaitForGpu();
    const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(dt);
    ms.push_back(dt * 1000);
    cpuMs.push_back(ProcessCpuMs() - c0);
  }
  const std::string depth = std::string(desc.depth == render::DepthMode::Kept ? "kept" : "cleared") + " depth" +
                            (otherDepth ? " (not the rasterizer's pick)" : "");
  const std::string row = "synthetic match offscreen at " + std::to_string(desc.width) + "x" +
                          std::to_string(desc.height) + ", " + depth;
  state.counters["cpu_ms"] = bench::Median(cpuMs);
  state.counters["main_cpu_ms"] = bench::Median(mainCpuMs);
  bench::Summary(row + ": CPU a frame", bench::Median(cpuMs), "ms");
  bench::ReportMedian(state, row + ": wall a frame", "median_ms", ms, "ms");
  const auto s = backend->stats();
  state.counters["scene_draws"] = double(s.sceneDrawCalls);
  state.counters["ui_draws"] = double(s.uiDrawCalls);
  state.SetLabel(backend->rendererName() + ", " + depth);
}

void BM_SyntheticMatchPickedDepth(benchmark::State& state) { SyntheticMatch(state, false); }
void BM_SyntheticMatchOtherDepth(benchmark::State& state) { SyntheticMatch(state, true); }

void SyntheticSize(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h"})->Args({1080, 1920});
  b->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
}
BENCHMARK(BM_SyntheticMatchPickedDepth)->Apply(SyntheticSize);
BENCHMARK(BM_SyntheticMatchOtherDepth)->Apply(SyntheticSize);

}  // namespace
