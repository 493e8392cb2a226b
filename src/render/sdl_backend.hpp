// The window backend: an SDL2 window (or SDL's offscreen driver where there is no display)
// with an OpenGL 3.3 core context that draws the engine's cameras, meshes, effects and UI,
// plays the engine's voices on the audio device, turns mouse, touch, keyboard and game
// controllers into engine input, and writes PNG screenshots.
//
// Screenshot times are unscaled game seconds (Runtime::unscaledTime), so a paused game still
// gets its picture. Requests without a time are written at Close() from the last frame.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/backend.hpp"
#include "engine/texture.hpp"
#include "render/depth_mode.hpp"
#include "render/frame_time_log.hpp"

namespace render {

class ShaderProgram;

enum class Orientation { Portrait, Landscape };

// Where a window stands on the desktop, in window points, and whether it fills the screen.
struct WindowPlacement {
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool fullscreen = false;
};

struct ScreenshotRequest {
  std::string path;                   // PNG file to write
  std::optional<double> gameTime;     // unscaled seconds; none: the last frame, at Close()
};

struct SdlBackendDesc {
  Orientation orientation = Orientation::Portrait;  // portrait 540 × 960, landscape 960 × 540
  bool offscreen = false;        // no window; forced when there is no display
  std::string title = "Pass Chain";
  std::optional<bool> audio;     // open the audio device; default: in a window yes, offscreen no
  bool vsync = true;             // wait for the display in a window (never offscreen)
  int msaaSamples = -1;          // multisampling of the frame; 0 or 1: none; -1: 4 on a GPU, none on a
                                 // software rasterizer, where it would cost the frame budget
  int width = 0, height = 0;     // window size override (points); 0: from the orientation
  double fixedFrameSeconds = 0;  // > 0: every frame lasts this long (repeatable offscreen runs); 0: real time
  std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::string boldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  std::vector<ScreenshotRequest> screenshots;  // written as the run reaches them
  // How the depth buffer goes from frame to frame; none: PASSCHAIN_DEPTH ("kept" or "cleared")
  // where it is set, else kept on a software rasterizer and cleared on a GPU (see DepthScheme).
  std::optional<DepthMode> depth;

  // ---- the window on the desktop (ignored offscreen) ----
  int minWidth = 540, minHeight = 540;        // the smallest window, in points
  std::optional<WindowPlacement> placement;   // where the window stood last time (kept on a screen)
  std::string iconPath;                       // PNG of the window's icon; empty: none
  double frameLimit = -1;                     // frames per second at most; -1: the display's rate; 0: none

  // A TSV of every frame's timing, and one summary line a scene in the log at the end (see
  // FrameTimeLog); empty: none.
  std::string frameStatsPath;
  // The 3D scene's resolution as a share of the window's (0.25 … 1), pinned; none: chosen from
  // the measured frame cost on a software rasterizer, full on a GPU (see DynamicScale).
  std::optional<float> renderScale;
};

// The backend, or nullptr (the reason logged) when neither a window nor the offscreen driver
// can be opened; the game then runs headless.
std::unique_ptr<engine::Backend> CreateSdlBackend(const SdlBackendDesc& desc);

class SdlBackend : public engine::Backend {
 public:
  // As CreateSdlBackend, keeping the concrete type (tests, tools); `error` gets the reason.
  static std::unique_ptr<SdlBackend> Create(const SdlBackendDesc& desc, std::string* error = nullptr);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Offscreen drawing has no window and nobody watching it: it counts as headless.
  bool headless() const override { return offscreen_; }
  bool Open(engine::Runtime& runtime) override;
  void Close() override;  // writes the pending last-frame screenshots, closes the audio device
  double NextFrameSeconds() override;  // real seconds from the performance counter (or the fixed step)
  void PollInput(engine::Input& input) override;
  void Present(engine::Runtime& runtime) override;
  engine::Vec2 screenSize() const override;  // drawable pixels
  bool Screenshot(const std::string& path) override;  // PNG of the last frame now
  bool quitRequested() const override { return quit_; }
  void Rumble(float strength, float seconds) override;
  void SceneLoaded(engine::Runtime& runtime) override;  // the scene renderer warms up (see SceneRenderer::WarmUp)

  // The per-frame timing record (open when the description named a file).
  const FrameTimeLog& frameTimes() const;
  // Writes a PNG of the frame at unscaled game time `gameTime`, or of the last frame at Close().
  void RequestScreenshot(std::string path, std::optional<double> gameTime = std::nullopt);
  // The last presented frame, rows from the top down; nullptr before the first frame.
  std::shared_ptr<engine::Texture> ReadPixels();
  // Resizes the window (offscreen: the frame), in window points.
  void Resize(int width, int height);
  void SetFullscreen(bool on);
  bool fullscreen() const { return fullscreen_; }
  // Where the window stands now (in full screen: where it stood before), for the next run.
  WindowPlacement placement() const;
  double frameLimit() const;  // frames per second the window is paced to; 0: not paced
  bool offscreen() const { return offscreen_; }
  bool audioOpen() const;
  // Blocks until the GPU has finished the submitted frames (benchmarks; never in the frame path).
  void WaitForGpu();
  const std::string& rendererName() const { return rendererName_; }
  DepthMode depthMode() const;  // how the scene's depth buffer goes from frame to frame
  float renderScale() const;    // the 3D scene's resolution scale of the last drawn frame (1: full)
  bool scaleAdapts() const;     // the scale follows the frame cost (not pinned, software, in a window)
  uint64_t framesKept() const;  // frames whose unchanged picture was kept rather than drawn again
  // Test switches: draw what opaque UI hides, draw every frame again, draw a window's frames
  // through the frame buffer (all three on by default).
  void SetSkipping(bool hidden, bool unchanged);
  void SetDrawDirect(bool direct);

  struct FrameStats {
    size_t sceneDrawCalls = 0;
    size_t uiDrawCalls = 0;
    size_t uiQuads = 0;
    uint64_t textureUploads = 0;  // since start
    uint64_t stringsRendered = 0;  // since start
    uint64_t atlasRepacks = 0;     // times the string atlas filled up and was repacked
  };
  FrameStats stats() const;

 private:
  struct Impl;
  SdlBackend();
  bool Init(const SdlBackendDesc& desc, bool offscreen, std::string& error);
  void RefreshSize();
  void EnsureTargets();
  void EnsureFrameBuffer();
  bool WindowDrawsDirect() const;
  void Resolve();
  void WritePending(double now, bool closing);
  void SetAppPaused(bool paused);
  void SetUpDesktopWindow(const SdlBackendDesc& desc);  // minimum size, icon, placement, pacing

  std::unique_ptr<Impl> impl_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  uint32_t subsystems_ = 0;
  bool offscreen_ = false;
  bool fullscreen_ = false;
  bool quit_ = false;
  bool appPaused_ = false;
  bool presented_ = false;
  bool cursorShown_ = true;
  bool closed_ = false;
  int pixelW_ = 0, pixelH_ = 0;   // drawable size
  int windowW_ = 0, windowH_ = 0;  // window points
  WindowPlacement windowed_;       // the window's place while not in full screen
  uint64_t lastCounter_ = 0;      // when the frame began (NextFrameSeconds)
  // Notes a frame in the timing record; the frame's work in seconds.
  // `slept`: the seconds the pacer slept in the frame, not counted as its work.
  double NoteFrameShown(engine::Runtime& runtime, bool drawn, bool sceneShown, double slept);
  // Sleeps out the rest of the frame's period; the seconds slept.
  double PaceFrame();
  struct FrameContent;
  FrameContent TakeFrameContent(engine::Runtime& runtime);
  void DrawFrame(const FrameContent& content, unsigned target, engine::Runtime& runtime);
  void DrawScene(unsigned target);
  void CoverWith(unsigned target, const ShaderProgram& program, unsigned texture);
  bool ScreenshotDue(double now) const;
  void RedrawIntoTarget();
  void MakeSceneTarget(int w, int h);
  double fixedFrameSeconds_ = 0;
  engine::Runtime* runtime_ = nullptr;
  std::string rendererName_;
  std::vector<ScreenshotRequest> screenshots_;
};

}  // namespace render
