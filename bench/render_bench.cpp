// Frame cost of the window backend offscreen (Mesa llvmpipe where there is no GPU), at 540 × 960
// and at a phone's full portrait resolution, 1080 × 1920: a main menu (full-screen canvas,
// background picture, title, six buttons) and a match in flight (pitch, 12 capsule players, a
// ball with a trail, 10 coins, a goal of boxes, particles, a HUD). Each frame is timed to the end
// of its GPU work; the "median_ms" counter is the median frame, "cpu_ms" the CPU time of all
// threads and "main_cpu_ms" that of the main thread alone.
// The match is drawn once more with the other depth scheme than the rasterizer picks (see
// render::DepthScheme), to show what the pick gains.
// A picture of each scene is written to the temporary folder for a look at what was measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "engine/log.hpp"
#include "engine/render_components.hpp"
#include "engine/runtime.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "render/sdl_backend.hpp"

using namespace engine;
namespace ui = engine::ui;

namespace {

std::shared_ptr<Texture> Gradient(int w, int h, Color top, Color bottom) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y) {
    const Color c = Lerp(top, bottom, float(y) / float(h - 1));
    for (int x = 0; x < w; ++x) {
      // A soft diagonal sheen so the picture is not flat.
      const float sheen = 0.06f * std::sin(float(x + y) * 0.01f);
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      p[0] = uint8_t(std::clamp(c.r + sheen, 0.0f, 1.0f) * 255);
      p[1] = uint8_t(std::clamp(c.g + sheen, 0.0f, 1.0f) * 255);
      p[2] = uint8_t(std::clamp(c.b + sheen, 0.0f, 1.0f) * 255);
      p[3] = 255;
    }
  }
  return Texture::FromPixels(w, h, std::move(px), "gradient");
}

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

void BuildMenu() {
  Canvas* canvas = ui::MakeCanvas("Menu");
  SceneObject* root = &canvas->gameObject();
  ui::MakeImage(root, "Background", ui::Place::Fill(), {1, 1, 1, 1},
                Gradient(540, 960, Color::FromHex(0x1E3C72), Color::FromHex(0x2A8C5A)));
  ui::MakeText(root, "Title", "PASS CHAIN", ui::Place::At({0.5f, 1}, {1000, 220}, {0, -180}), 130,
               {1, 1, 1, 1})->bold = true;
  ui::MakeText(root, "Subtitle", "Pass, catch, score", ui::Place::At({0.5f, 1}, {1000, 100}, {0, -380}), 56,
               Color::FromHex(0xDDE6F0));
  const char* labels[6] = {"PLAY", "LEVELS", "PLAYERS", "SETTINGS", "MORE GAMES", "REMOVE ADS"};
  for (int i = 0; i < 6; ++i) {
    ui::ButtonStyle style;
    style.background = i == 0 ? Color::FromHex(0xF39C12) : Color::FromHex(0x2E86DE);
    ui::MakeButton(root, labels[i], labels[i], ui::Place::At({0.5f, 0.5f}, {640, 150}, {0, 250 - float(i) * 190}),
                   style);
  }
  auto* cam = SceneObject::Create("MenuCamera");
  cam->AddComponent<Camera>()->clearColor = Color::FromHex(0x1E3C72);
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

void RunScene(benchmark::State& state, void (*build)(), const char* name,
              std::optional<render::DepthMode> depth = std::nullopt) {
  render::SdlBackendDesc desc;
  desc.offscreen = true;
  desc.audio = false;
  desc.depth = depth;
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
  build();
  for (int i = 0; i < 30; ++i) rt.Step(1.0 / 60);  // warm caches, trails and particles
  backend->WaitForGpu();
  std::string size = std::to_string(desc.width) + "x" + std::to_string(desc.height);
  if (depth) size += depth == render::DepthMode::Kept ? " with kept depth" : " with cleared depth";
  static std::vector<std::string> shot;
  if (std::find(shot.begin(), shot.end(), name + size) == shot.end()) {
    shot.push_back(name + size);
    backend->Screenshot(
        (std::filesystem::temp_directory_path() / ("passchain-render-bench-" + std::string(name) + "-" + size.substr(0, size.find(' ')) +
                                                         (depth ? "-forced-depth" : "") + ".png"))
            .string());
  }

  std::vector<double> ms, cpuMs, mainCpuMs;
  for (auto _ : state) {
    const double c0 = ProcessCpuMs(), m0 = ThreadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    rt.Step(1.0 / 60);
    mainCpuMs.push_back(ThreadCpuMs() - m0);  // the frame handed to the rasterizer
    backend->WaitForGpu();
    const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(dt);
    ms.push_back(dt * 1000);
    cpuMs.push_back(ProcessCpuMs() - c0);
  }
  // The work of all threads (the rasterizer's too): steadier than the wall clock on a busy machine.
  state.counters["cpu_ms"] = bench::Median(cpuMs);
  // The main thread's share: the game's step and the draw calls, vertex shading and binning
  // that the rasterizer's threads wait for before they start.
  state.counters["main_cpu_ms"] = bench::Median(mainCpuMs);
  bench::ReportMedian(state, std::string("drawing the ") + name + " at " + size, "median_ms", ms, "ms");
  const auto s = backend->stats();
  state.counters["scene_draws"] = double(s.sceneDrawCalls);
  state.counters["ui_draws"] = double(s.uiDrawCalls);
  state.SetLabel(backend->rendererName());
}

void BM_MainMenuFrame(benchmark::State& state) { RunScene(state, BuildMenu, "menu"); }
void BM_MatchFrame(benchmark::State& state) { RunScene(state, BuildMatch, "match"); }
// The match with the depth scheme the rasterizer would not pick on its own (cleared on a software
// rasterizer, kept on a GPU): what the rasterizer's own pick gains.
void BM_MatchFrameOtherDepth(benchmark::State& state) {
  render::SdlBackendDesc probe;
  probe.offscreen = true;
  probe.audio = false;
  std::string error;
  render::DepthMode picked = render::DepthMode::Cleared;
  if (auto b = render::SdlBackend::Create(probe, &error)) picked = b->depthMode();
  RunScene(state, BuildMatch, "match",
           picked == render::DepthMode::Kept ? render::DepthMode::Cleared : render::DepthMode::Kept);
}

// Width and height of the frame, in pixels.
void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h"})->Args({540, 960})->Args({1080, 1920});
  b->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
}
BENCHMARK(BM_MainMenuFrame)->Apply(Sizes);
BENCHMARK(BM_MatchFrame)->Apply(Sizes);
BENCHMARK(BM_MatchFrameOtherDepth)->Apply(Sizes);

}  // namespace
