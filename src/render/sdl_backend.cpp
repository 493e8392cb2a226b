// Window, GL context, frame targets, the frame itself, events and screenshots.
#include "render/sdl_backend.hpp"

#include <dlfcn.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include "engine/audio.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "engine/video_player.hpp"
#include <SDL_image.h>

#include "render/audio_device.hpp"
#include "render/dynamic_scale.hpp"
#include "render/scene_digest.hpp"
#include "render/ui_cover.hpp"
#include "render/driver_tuning.hpp"
#include "render/frame_pacer.hpp"
#include "render/input_mapping.hpp"
#include "render/scene_renderer.hpp"
#include "render/screenshot.hpp"
#include "render/shader.hpp"
#include "render/text_atlas.hpp"
#include "render/texture_cache.hpp"
#include "render/ui_renderer.hpp"
#include "render/shaders/present.frag.hpp"
#include "render/shaders/present.vert.hpp"
#include "render/shaders/scale_up.frag.hpp"
#include "render/shaders/scale_up.vert.hpp"

namespace render {

namespace {
class DriverPreload;
}  // namespace

struct SdlBackend::Impl {
  std::unique_ptr<TextureCache> textures;
  std::unique_ptr<TextAtlas> atlas;
  std::unique_ptr<SceneRenderer> scene;
  std::unique_ptr<UIRenderer> ui;
  AudioDevice audio;
  InputMapping input;
  std::unique_ptr<FramePacer> pacer;  // a window's own frame limit
  // The frame is drawn into `drawFbo` (multisampled when samples > 1) and resolved into
  // `readFbo` only when pixels are read. Without multisampling its colour is the texture
  // `drawTexture`, which a window shows by drawing it (`present`): on a software rasterizer the
  // first framebuffer blit of a process costs tens of milliseconds, a textured triangle does not.
  GLuint drawFbo = 0, drawColor = 0, drawTexture = 0, drawDepth = 0;
  GLuint readFbo = 0, readColor = 0;
  int targetW = 0, targetH = 0;
  int samples = 0;
  bool resolved = false;
  bool vsync = true;
  std::vector<engine::UISystem::DrawItem> uiItems;
  FrameTimeLog frameTimes;
  // The 3D scene at a lower resolution (DynamicScale): its own colour texture and depth, scaled
  // up into the frame by `scaleUp`. Made when first needed.
  std::unique_ptr<DynamicScale> scale;
  std::unique_ptr<ShaderProgram> scaleUp;
  GLuint sceneFbo = 0, sceneTexture = 0, sceneDepth = 0;
  int sceneW = 0, sceneH = 0;            // the scene target's size (the window's)
  // Where the last scene left its depth: through the scene target or not, and the size drawn.
  std::array<int, 3> sceneDepthAt{-1, 0, 0};
  bool software = false;     // drawn by a software rasterizer
  // Whether frames are drawn into the back buffer (none: in a window without multisampling).
  std::optional<bool> drawDirect;
  bool frameInTarget = true;   // the frame buffer holds the last frame shown
  bool sceneStale = false;   // a frame since the scene last drew hid it (its depth is not the frame's)
  float lastScale = 1;       // the scale the last frame's scene was drawn at
  // Frames not drawn: what opaque UI hides, and a picture that did not change.
  bool skipHidden = true, skipUnchanged = true;
  uint64_t lastDigest = 0;
  bool lastShowedScene = true;
  double lastSceneTime = -1;  // the game clock of the last frame that showed the scene
  bool exposed = false;      // the window asked for its picture again
  uint64_t framesKept = 0;
  void DeleteSceneTarget() {
    if (sceneFbo) glDeleteFramebuffers(1, &sceneFbo);
    if (sceneTexture) glDeleteTextures(1, &sceneTexture);
    if (sceneDepth) glDeleteRenderbuffers(1, &sceneDepth);
    sceneFbo = sceneTexture = sceneDepth = 0;
    sceneW = sceneH = 0;
  }
  uint64_t shownCounter = 0;  // when the last frame was shown; 0 before the first
  double shownCpu = 0;        // the process's CPU seconds then

  void DeleteTargets() {
    if (drawFbo) glDeleteFramebuffers(1, &drawFbo);
    if (drawColor) glDeleteRenderbuffers(1, &drawColor);
    if (drawTexture) glDeleteTextures(1, &drawTexture);
    if (drawDepth) glDeleteRenderbuffers(1, &drawDepth);
    if (readFbo && readFbo != drawFbo) glDeleteFramebuffers(1, &readFbo);
    if (readColor) glDeleteRenderbuffers(1, &readColor);
    drawFbo = drawColor = drawTexture = drawDepth = readFbo = readColor = 0;
  }
  std::unique_ptr<ShaderProgram> present;
  GLuint presentVao = 0;
  DriverPreload* preload = nullptr;  // while the window is being made: the driver loading ahead
};

namespace {

// Names the game to the sound server and the window manager (before SDL starts its parts).
void NameTheApp() {
#ifdef SDL_HINT_APP_NAME
  SDL_SetHint(SDL_HINT_APP_NAME, "Pass Chain");
#endif
#ifdef SDL_HINT_AUDIO_DEVICE_APP_NAME
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Pass Chain");
#endif
#ifdef SDL_HINT_AUDIO_DEVICE_STREAM_NAME
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Game");
#endif
  // The desktop entry's StartupWMClass.
  SDL_setenv("SDL_VIDEO_X11_WMCLASS", "passchain", 0);
  SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", "passchain", 0);
}

// Draws the frame texture over the whole window: one triangle that covers it.
const char* kPresentVertex = shader_text::present_vert;
const char* kPresentFragment = shader_text::present_frag;

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// Loads the GL driver on a thread of its own while SDL connects to the display. Loading it is the
// longest part of a window's start: on a software rasterizer the driver brings in LLVM, tens of
// milliseconds of loading and relocating. The thread initialises a display of its own that needs
// no window system (EGL's surfaceless platform, where the driver offers it), which loads the same
// driver; the window's context then finds it in memory. The thread touches neither SDL nor the
// window system, and the window is created only after it has finished, so no two EGL
// initialisations run at once. Where there is no such EGL, nothing is loaded ahead and the window
// starts as it would anyway.
class DriverPreload {
 public:
  DriverPreload() = default;
  DriverPreload(const DriverPreload&) = delete;
  DriverPreload& operator=(const DriverPreload&) = delete;
  ~DriverPreload() { Release(); }

  void Start() {
    if (thread_.joinable()) return;
    try {
      thread_ = std::thread([this] { Load(); });
    } catch (const std::system_error&) {
      // No thread to spare: the window loads the driver itself.
    }
  }
  // Waits until the driver is loaded (or the attempt gave up).
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }
  // Lets go of the preload's own display, once the window's display holds the driver.
  void Release() {
    Wait();
    if (display_ != EGL_NO_DISPLAY && terminate_) terminate_(display_);
    display_ = EGL_NO_DISPLAY;
    if (egl_) ::dlclose(egl_);
    egl_ = nullptr;
  }

 private:
  void Load() {
    egl_ = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!egl_) return;
    auto query = reinterpret_cast<PFNEGLQUERYSTRINGPROC>(::dlsym(egl_, "eglQueryString"));
    auto getProc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(::dlsym(egl_, "eglGetProcAddress"));
    auto initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(::dlsym(egl_, "eglInitialize"));
    terminate_ = reinterpret_cast<PFNEGLTERMINATEPROC>(::dlsym(egl_, "eglTerminate"));
    if (!query || !getProc || !initialize || !terminate_) return;
    const char* clientExtensions = query(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExtensions || !std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless")) return;
    auto platformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(getProc("eglGetPlatformDisplayEXT"));
    if (!platformDisplay) return;
    EGLDisplay display = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display != EGL_NO_DISPLAY && initialize(display, &major, &minor)) display_ = display;
  }

  std::thread thread_;
  void* egl_ = nullptr;
  PFNEGLTERMINATEPROC terminate_ = nullptr;
  EGLDisplay display_ = EGL_NO_DISPLAY;
};

}  // namespace

std::unique_ptr<engine::Backend> CreateSdlBackend(const SdlBackendDesc& desc) {
  std::string error;
  std::unique_ptr<SdlBackend> b = SdlBackend::Create(desc, &error);
  if (!b) engine::Log::Error("No window or offscreen surface (" + error + "); running headless");
  return b;
}

SdlBackend::SdlBackend() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<SdlBackend> SdlBackend::Create(const SdlBackendDesc& desc, std::string* errorOut) {
  std::string error;
  const bool display = HasDisplay();
  NameTheApp();
  TuneDriverBeforeContext();
  std::unique_ptr<SdlBackend> b(new SdlBackend());
  if (!desc.offscreen && display) {
    DriverPreload preload;
    preload.Start();
    // On X11 the context comes from EGL unless the environment says otherwise: loading GL through
    // GLX makes a throwaway context first, which costs a cold start tens of milliseconds on a
    // software rasterizer. Where EGL cannot give the window its context, GLX does.
    const char* forced = SDL_getenv("SDL_VIDEO_X11_FORCE_EGL");
    const bool eglChosen = !(forced && *forced);
    if (eglChosen) SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    b->impl_->preload = &preload;
    const bool opened = b->Init(desc, false, error);
    b->impl_->preload = nullptr;
    if (opened) return b;
    if (eglChosen) {
      b.reset(new SdlBackend());
      SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "0");
      std::string glxError;
      if (b->Init(desc, false, glxError)) return b;
      error += "; through GLX: " + glxError;
    }
    engine::Log::Warning("Cannot open a window (" + error + "); trying the offscreen driver");
    b.reset(new SdlBackend());
  }
  std::string offError;
  if (b->Init(desc, true, offError)) return b;
  if (errorOut) *errorOut = error.empty() ? offError : error + "; offscreen: " + offError;
  return nullptr;
}

bool SdlBackend::Init(const SdlBackendDesc& desc, bool offscreen, std::string& error) {
  offscreen_ = offscreen;
  screenshots_ = desc.screenshots;
  fixedFrameSeconds_ = desc.fixedFrameSeconds > 0 ? desc.fixedFrameSeconds : 0;
  impl_->vsync = desc.vsync && !offscreen;
  // The driver is chosen when the video subsystem starts; an explicit SDL_VIDEODRIVER wins in a window.
  if (offscreen)
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  else
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("video: ") + SDL_GetError();
    return false;
  }
  subsystems_ |= SDL_INIT_VIDEO;
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!offscreen && (driver == "offscreen" || driver == "dummy")) {
    // SDL fell back to a driver without a screen: the display named in the environment is unusable.
    error = "the display cannot be reached";
    return false;
  }
  if (!offscreen) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
      subsystems_ |= SDL_INIT_GAMECONTROLLER;
    else
      engine::Log::Warning(std::string("Game controllers are unavailable: ") + SDL_GetError());
  }

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the frame has its own depth buffer
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

  const bool portrait = desc.orientation == Orientation::Portrait;
  int w = desc.width > 0 ? desc.width : (portrait ? 540 : 960);
  int h = desc.height > 0 ? desc.height : (portrait ? 960 : 540);
  if (!offscreen) {
    // Keep the window on the screen, with the game's shape.
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
      const float fit = std::min({1.0f, 0.92f * float(usable.w) / float(w), 0.92f * float(usable.h) / float(h)});
      w = std::max(1, int(float(w) * fit));
      h = std::max(1, int(float(h) * fit));
    }
  }
  const Uint32 flags = SDL_WINDOW_OPENGL | (offscreen ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  // Creating a GL window loads the driver: after the preload, so its loading is not done twice.
  if (impl_->preload) impl_->preload->Wait();
  window_ = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window_) {
    error = std::string("window: ") + SDL_GetError();
    return false;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    error = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
    return false;
  }
  SDL_GL_MakeCurrent(window_, context_);
  if (epoxy_gl_version() < 33) {
    error = "OpenGL 3.3 is not available (found " + std::to_string(epoxy_gl_version()) + ")";
    return false;
  }
  if (!offscreen) {
    if (impl_->vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!impl_->vsync) SDL_GL_SetSwapInterval(0);
  }
  windowW_ = w;
  windowH_ = h;
  if (!offscreen) SetUpDesktopWindow(desc);
  RefreshSize();

  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  rendererName_ = renderer ? renderer : "unknown";

  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  const bool software = rendererName_.find("llvmpipe") != std::string::npos ||
                        rendererName_.find("softpipe") != std::string::npos ||
                        rendererName_.find("swrast") != std::string::npos;
  int samples = desc.msaaSamples;
  // Multisampling on a CPU rasterizer costs about 60% more per frame of a level.
  if (samples < 0) samples = software ? 0 : 4;
  impl_->samples = samples > 1 ? std::min(samples, int(maxSamples)) : 0;

  impl_->textures = std::make_unique<TextureCache>();
  impl_->atlas = std::make_unique<TextAtlas>();
  if (!impl_->atlas->Open(desc.fontPath, desc.boldFontPath, error)) return false;
  impl_->scene = std::make_unique<SceneRenderer>();
  if (!impl_->scene->Open(error)) return false;
  impl_->scene->SetSoftwareRasterizer(software, desc.depth ? desc.depth : DepthScheme::FromEnvironment());
  impl_->software = software;
  impl_->ui = std::make_unique<UIRenderer>();
  if (!impl_->ui->Open(error)) return false;
  impl_->present = std::make_unique<ShaderProgram>();
  if (!impl_->present->Build("present", kPresentVertex, kPresentFragment, error)) return false;
  glGenVertexArrays(1, &impl_->presentVao);
  // The scene's resolution: pinned by the description, else chosen on a software rasterizer in a
  // window paced to the display (a GPU draws it whole; offscreen frames keep to one scale).
  const double period = impl_->pacer ? impl_->pacer->period() : 0;
  impl_->scale = std::make_unique<DynamicScale>(desc.renderScale, software && !offscreen, period);
  impl_->scaleUp = std::make_unique<ShaderProgram>();
  if (!impl_->scaleUp->Build("scale_up", shader_text::scale_up_vert, shader_text::scale_up_frag, error)) return false;
  EnsureTargets();

  if (!desc.frameStatsPath.empty() && !impl_->frameTimes.Open(desc.frameStatsPath, error)) return false;
  if (desc.audio.value_or(!offscreen)) impl_->audio.OpenInBackground();
  lastCounter_ = SDL_GetPerformanceCounter();
  engine::Log::Info(std::string(offscreen ? "Offscreen frame " : "Window ") + std::to_string(pixelW_) + " x " +
                    std::to_string(pixelH_) + " px (" + (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?") +
                    "), OpenGL " + (version ? version : "?") + " on " + rendererName_);
  return true;
}

SdlBackend::~SdlBackend() {
  Close();
  if (context_) {
    SDL_GL_MakeCurrent(window_, context_);
    impl_->ui.reset();
    impl_->scene.reset();
    impl_->atlas.reset();
    impl_->textures.reset();
    impl_->DeleteTargets();
    if (impl_->presentVao) glDeleteVertexArrays(1, &impl_->presentVao);
    impl_->DeleteSceneTarget();
    impl_->scaleUp.reset();
    impl_->present.reset();
    SDL_GL_DeleteContext(context_);
  }
  impl_.reset();  // closes controllers and the audio device while SDL still runs
  if (window_) SDL_DestroyWindow(window_);
  if (subsystems_ & SDL_INIT_GAMECONTROLLER) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (subsystems_ & SDL_INIT_VIDEO) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlBackend::Open(engine::Runtime& runtime) {
  runtime_ = &runtime;
  closed_ = false;
  lastCounter_ = SDL_GetPerformanceCounter();
  return true;
}

void SdlBackend::Close() {
  if (closed_ || !context_) return;
  closed_ = true;
  if (runtime_) WritePending(0, true);  // a backend that never ran has no frame to write
  impl_->audio.Close();
  impl_->frameTimes.Close();
}

bool SdlBackend::audioOpen() const { return impl_->audio.isOpen(); }

void SdlBackend::SceneLoaded(engine::Runtime&) {
  if (!context_ || !impl_->scene) return;
  if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
  impl_->scene->WarmUp(*impl_->textures);
}

DepthMode SdlBackend::depthMode() const { return impl_->scene->depthScheme().mode(); }
float SdlBackend::renderScale() const { return impl_->lastScale; }
bool SdlBackend::scaleAdapts() const { return impl_->scale && impl_->scale->adaptive(); }
uint64_t SdlBackend::framesKept() const { return impl_->framesKept; }
void SdlBackend::SetDrawDirect(bool direct) {
  if (impl_->drawDirect == direct) return;
  impl_->drawDirect = direct;
  impl_->targetW = impl_->targetH = 0;  // the frame buffer is made again, as this way needs it
}
void SdlBackend::SetSkipping(bool hidden, bool unchanged) {
  impl_->skipHidden = hidden;
  impl_->skipUnchanged = unchanged;
}

double SdlBackend::NextFrameSeconds() {
  const uint64_t now = SDL_GetPerformanceCounter();
  const double dt = double(now - lastCounter_) / double(SDL_GetPerformanceFrequency());
  lastCounter_ = now;
  return fixedFrameSeconds_ > 0 ? fixedFrameSeconds_ : dt;
}

void SdlBackend::RefreshSize() {
  if (offscreen_) {
    pixelW_ = windowW_;
    pixelH_ = windowH_;
    return;
  }
  SDL_GetWindowSize(window_, &windowW_, &windowH_);
  SDL_GL_GetDrawableSize(window_, &pixelW_, &pixelH_);
  pixelW_ = std::max(1, pixelW_);
  pixelH_ = std::max(1, pixelH_);
}

engine::Vec2 SdlBackend::screenSize() const { return {float(pixelW_), float(pixelH_)}; }

void SdlBackend::SetAppPaused(bool paused) {
  if (paused == appPaused_ || !runtime_) return;
  appPaused_ = paused;
  runtime_->audio().SetPaused(paused);
  runtime_->SendApplicationPause(paused);
}

void SdlBackend::PollInput(engine::Input& input) {
  RefreshSize();
  const PointerSpace space{windowW_, windowH_, pixelW_, pixelH_};
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) SetAppPaused(true);
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) SetAppPaused(false);
        else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) RefreshSize();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED)
          impl_->exposed = true;
        break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) SetFullscreen(!fullscreen_);
        impl_->input.Handle(e, input, space);
        break;
      default:
        impl_->input.Handle(e, input, space);
        break;
    }
  }
  impl_->input.Finish(input);
  if (!offscreen_ && input.cursorVisible != cursorShown_) {
    cursorShown_ = input.cursorVisible;
    SDL_ShowCursor(cursorShown_ ? SDL_ENABLE : SDL_DISABLE);
  }
}

bool SdlBackend::WindowDrawsDirect() const {
  return impl_->present && impl_->drawDirect.value_or(!offscreen_ && impl_->samples == 0);
}

// The frame buffer, at the window's size. A window that draws into its back buffer makes it only
// for a picture of a frame (EnsureFrameBuffer), without a depth buffer: its scene is drawn in the
// scene's own target.
void SdlBackend::EnsureTargets() {
  if (impl_->targetW == pixelW_ && impl_->targetH == pixelH_ && (impl_->drawFbo || WindowDrawsDirect())) return;
  impl_->DeleteTargets();
  impl_->targetW = pixelW_;
  impl_->targetH = pixelH_;
  presented_ = false;
  if (!WindowDrawsDirect()) EnsureFrameBuffer();
}

void SdlBackend::EnsureFrameBuffer() {
  if (impl_->drawFbo) return;
  const bool withDepth = !WindowDrawsDirect();
  const int w = impl_->targetW, h = impl_->targetH;
  const int s = impl_->samples;
  glGenFramebuffers(1, &impl_->drawFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, impl_->drawFbo);
  if (s > 1) {
    glGenRenderbuffers(1, &impl_->drawColor);
    glBindRenderbuffer(GL_RENDERBUFFER, impl_->drawColor);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, impl_->drawColor);
  } else {
    glGenTextures(1, &impl_->drawTexture);
    glBindTexture(GL_TEXTURE_2D, impl_->drawTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, impl_->drawTexture, 0);
  }
  if (withDepth) {
    glGenRenderbuffers(1, &impl_->drawDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, impl_->drawDepth);
    const GLenum depthFormat = impl_->scene->DepthFormat();
    if (s > 1) glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, depthFormat, w, h);
    else glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, impl_->drawDepth);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    engine::Log::Error("The frame buffer of " + std::to_string(w) + " x " + std::to_string(h) + " is incomplete");
  if (s > 1) {
    glGenFramebuffers(1, &impl_->readFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, impl_->readFbo);
    glGenRenderbuffers(1, &impl_->readColor);
    glBindRenderbuffer(GL_RENDERBUFFER, impl_->readColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, impl_->readColor);
  } else {
    impl_->readFbo = impl_->drawFbo;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (withDepth) impl_->scene->ForgetDepth();
}

// What one frame draws: the UI's draw list from its first shown item on, and whether the 3D
// scene shows beneath it.
struct SdlBackend::FrameContent {
  size_t firstItem = 0;
  bool sceneShown = true;
  uint64_t digest = 0;  // of what the frame draws: the UI, and the scene when it shows
  // The game clock, when the scene shows: a running game changes its picture (the crowd's
  // bounce, a net's ripple, a camera's punch follow it), so a frame whose clock moved is drawn
  // without working out a digest.
  double sceneTime = -1;
  bool clockMoved = false;
};

SdlBackend::FrameContent SdlBackend::TakeFrameContent(engine::Runtime& runtime) {
  // Videos show their current picture on their surfaces; only a drawn frame decodes them.
  for (engine::VideoPlayer* player : engine::SceneObject::FindComponents<engine::VideoPlayer>()) player->PresentFrame();
  engine::UISystem& ui = runtime.ui();
  ui.Layout();
  impl_->uiItems = ui.DrawList();
  // What an opaque full-screen rectangle hides is not drawn: neither the 3D scene nor the UI
  // beneath it.
  const engine::Vec2 size = screenSize();
  FrameContent c;
  const size_t cover = impl_->skipHidden ? OpaqueCover(impl_->uiItems, size) : impl_->uiItems.size();
  c.sceneShown = cover == impl_->uiItems.size();
  c.firstItem = c.sceneShown ? 0 : cover;
  if (impl_->skipUnchanged) {
    if (c.sceneShown) c.sceneTime = engine::Time::time();
    c.clockMoved = c.sceneShown && c.sceneTime != impl_->lastSceneTime;
    if (!c.clockMoved) {
      c.digest = UIDigest(impl_->uiItems, c.firstItem, size);
      if (c.sceneShown) c.digest = c.digest * 31 + SceneDigest() + uint64_t(impl_->scale->scale() * 1000);
    }
  }
  return c;
}

// Draws the frame into `target` (the frame buffer, or 0: the window's own back buffer).
void SdlBackend::DrawFrame(const FrameContent& c, unsigned target, engine::Runtime& runtime) {
  if (c.sceneShown) DrawScene(target);
  else impl_->sceneStale = true;  // the scene's depth is no longer what its target holds
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, pixelW_, pixelH_);
  if (c.firstItem > 0)
    impl_->uiItems.erase(impl_->uiItems.begin(), impl_->uiItems.begin() + std::ptrdiff_t(c.firstItem));
  impl_->ui->Draw(impl_->uiItems, screenSize(), *impl_->atlas, *impl_->textures, runtime.frame());
  impl_->uiItems.clear();
  impl_->textures->Sweep();
}

void SdlBackend::Present(engine::Runtime& runtime) {
  if (!context_) return;
  if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
  RefreshSize();
  EnsureTargets();
  const FrameContent content = TakeFrameContent(runtime);
  impl_->audio.Submit(runtime.audio());

  // A frame that would draw what the last one drew (a still menu; a paused game under its
  // dialogue) is not drawn again, nor shown: the window still shows it, unless it needs its
  // picture again.
  const bool unchanged = impl_->skipUnchanged && presented_ && !content.clockMoved &&
                         content.sceneShown == impl_->lastShowedScene && impl_->lastDigest == content.digest &&
                         !impl_->exposed;
  impl_->lastDigest = content.digest;
  impl_->lastShowedScene = content.sceneShown;
  impl_->lastSceneTime = content.sceneTime;
  impl_->exposed = false;
  if (unchanged) {
    impl_->uiItems.clear();
    ++impl_->framesKept;
    if (!offscreen_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) SDL_Delay(16);
    const double slept = offscreen_ ? 0 : PaceFrame();
    NoteFrameShown(runtime, false, content.sceneShown, slept);
    if (!impl_->frameInTarget && ScreenshotDue(runtime.unscaledTime())) RedrawIntoTarget();
    WritePending(runtime.unscaledTime(), false);
    return;
  }

  // A window without multisampling draws straight into its back buffer (one full-size pass less
  // than drawing the frame buffer and copying it over); the frame buffer is drawn only for a
  // picture of the frame.
  const bool direct = WindowDrawsDirect() && !ScreenshotDue(runtime.unscaledTime());
  if (!direct) EnsureFrameBuffer();
  DrawFrame(content, direct ? 0 : impl_->drawFbo, runtime);
  presented_ = true;
  impl_->frameInTarget = !direct;
  impl_->resolved = false;

  if (!offscreen_) {
    if (direct) {
      // Drawn already.
    } else if (impl_->drawTexture && impl_->present) {
      CoverWith(0, *impl_->present, impl_->drawTexture);
    } else {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->drawFbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, pixelW_, pixelH_, 0, 0, pixelW_, pixelH_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // A software rasterizer finishes the frame before the swap, which tells how long it took to draw
    // apart from any wait of the swap for the display: what the scale follows.
    double ready = 0;
    if (impl_->software) {
      glFinish();
      ready = double(SDL_GetPerformanceCounter() - lastCounter_) / double(SDL_GetPerformanceFrequency());
    }
    const uint64_t swapStart = SDL_GetPerformanceCounter();
    SDL_GL_SwapWindow(window_);
    const double swapSeconds = double(SDL_GetPerformanceCounter() - swapStart) / double(SDL_GetPerformanceFrequency());
    // A minimised window does not wait for the display; keep it from spinning.
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) SDL_Delay(16);
    // A swap that took over half a period waited for the display, which paces the frames then.
    double slept = 0;
    if (impl_->pacer && swapSeconds > 0.5 * impl_->pacer->period()) impl_->pacer->FollowDisplay();
    else slept = PaceFrame();
    const double work = NoteFrameShown(runtime, true, content.sceneShown, slept);
    if (content.sceneShown) impl_->scale->Note(impl_->software ? ready : work);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFlush();
    NoteFrameShown(runtime, true, content.sceneShown, 0);
  }
  WritePending(runtime.unscaledTime(), false);
}

bool SdlBackend::ScreenshotDue(double now) const {
  return std::any_of(screenshots_.begin(), screenshots_.end(),
                     [now](const ScreenshotRequest& r) { return r.gameTime && now + 1e-9 >= *r.gameTime; });
}

// The window showed a frame drawn straight into it: the same picture is drawn again, from the
// game as it stands, into the frame buffer that pictures are read from.
void SdlBackend::RedrawIntoTarget() {
  if (impl_->frameInTarget || !runtime_) return;
  EnsureFrameBuffer();
  const FrameContent content = TakeFrameContent(*runtime_);
  DrawFrame(content, impl_->drawFbo, *runtime_);
  impl_->frameInTarget = true;
  impl_->resolved = false;
}

// The 3D scene at the current scale. Into the frame buffer at full scale; otherwise (and always
// for the window's back buffer, which has no depth) into the scene's own target, scaled up from
// there over the whole of `target`.
void SdlBackend::DrawScene(unsigned target) {
  const float scale = impl_->scale->scale();
  const int w = std::max(1, int(std::lround(float(pixelW_) * scale)));
  const int h = std::max(1, int(std::lround(float(pixelH_) * scale)));
  const bool viaScene = target == 0 || WindowDrawsDirect() || w < pixelW_ || h < pixelH_;
  // The depth buffer the scene finds is not the one it left (another target, another size, or
  // a frame since hid the scene): it starts afresh.
  const std::array<int, 3> depthAt{viaScene ? 1 : 0, w, h};
  if (depthAt != impl_->sceneDepthAt || impl_->sceneStale) impl_->scene->ForgetDepth();
  impl_->sceneDepthAt = depthAt;
  impl_->sceneStale = false;
  impl_->lastScale = viaScene ? float(w) / float(pixelW_) : 1.0f;
  if (!viaScene) {
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, pixelW_, pixelH_);
    impl_->scene->Draw(screenSize(), *impl_->textures);
    return;
  }
  // The scene's target is made once at the window's size; a lower scale draws into its lower-left
  // corner (clears kept to it too) and only that corner is scaled up.
  if (!impl_->sceneFbo || impl_->sceneW != pixelW_ || impl_->sceneH != pixelH_) MakeSceneTarget(pixelW_, pixelH_);
  glBindFramebuffer(GL_FRAMEBUFFER, impl_->sceneFbo);
  glViewport(0, 0, w, h);
  const bool sameSize = w == pixelW_ && h == pixelH_;
  if (!sameSize) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, w, h);
  }
  impl_->scene->Draw({float(w), float(h)}, *impl_->textures);
  if (!sameSize) {
    glDisable(GL_SCISSOR_TEST);
    // The corner's first and last texel centres (bilinear filtering must not reach past it into
    // what a larger scale left there).
    impl_->scaleUp->Use();
    glUniform2f(impl_->scaleUp->Uniform("uFirst"), 0.5f / float(pixelW_), 0.5f / float(pixelH_));
    glUniform2f(impl_->scaleUp->Uniform("uLast"), (float(w) - 0.5f) / float(pixelW_), (float(h) - 0.5f) / float(pixelH_));
  }
  CoverWith(target, sameSize ? *impl_->present : *impl_->scaleUp, impl_->sceneTexture);
}

// Draws `texture` over the whole of `target` with `program` (one triangle that covers it).
void SdlBackend::CoverWith(unsigned target, const ShaderProgram& program, unsigned texture) {
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, pixelW_, pixelH_);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  program.Use();
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, 0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindVertexArray(impl_->presentVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
}

void SdlBackend::MakeSceneTarget(int w, int h) {
  impl_->DeleteSceneTarget();
  glGenFramebuffers(1, &impl_->sceneFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, impl_->sceneFbo);
  glGenTextures(1, &impl_->sceneTexture);
  glBindTexture(GL_TEXTURE_2D, impl_->sceneTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Scaled up with bilinear filtering: edges stay smooth rather than blocky.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, impl_->sceneTexture, 0);
  glGenRenderbuffers(1, &impl_->sceneDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, impl_->sceneDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, impl_->scene->DepthFormat(), w, h);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, impl_->sceneDepth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    engine::Log::Error("The scene's frame buffer of " + std::to_string(w) + " x " + std::to_string(h) + " is incomplete");
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  impl_->sceneW = w;
  impl_->sceneH = h;
  impl_->scene->ForgetDepth();
}

namespace {
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
}  // namespace

double SdlBackend::PaceFrame() {
  if (!impl_->pacer) return 0;
  const double before = impl_->pacer->sleptSeconds();
  impl_->pacer->Wait();
  return impl_->pacer->sleptSeconds() - before;
}

double SdlBackend::NoteFrameShown(engine::Runtime& runtime, bool drawn, bool sceneShown, double slept) {
  const uint64_t now = SDL_GetPerformanceCounter();
  const double work = double(now - lastCounter_) / double(SDL_GetPerformanceFrequency()) - slept;
  if (!impl_->frameTimes.open()) return work;
  const double cpu = ProcessCpuSeconds();
  const double perMs = 1000.0 / double(SDL_GetPerformanceFrequency());
  FrameTimeLog::Row row;
  row.frame = runtime.frame();
  row.scene = runtime.activeScene().name;
  row.workMs = 1000.0 * work;
  row.intervalMs = impl_->shownCounter ? double(now - impl_->shownCounter) * perMs : row.workMs;
  row.cpuMs = impl_->shownCounter ? 1000.0 * (cpu - impl_->shownCpu) : 0;
  row.drawn = drawn;
  row.scale = sceneShown ? impl_->lastScale : 0.0f;
  impl_->frameTimes.Add(row);
  impl_->shownCounter = now;
  impl_->shownCpu = cpu;
  return work;
}

const FrameTimeLog& SdlBackend::frameTimes() const { return impl_->frameTimes; }

void SdlBackend::Resolve() {
  if (impl_->resolved || impl_->readFbo == impl_->drawFbo) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->drawFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, impl_->readFbo);
  glBlitFramebuffer(0, 0, impl_->targetW, impl_->targetH, 0, 0, impl_->targetW, impl_->targetH, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  impl_->resolved = true;
}

std::shared_ptr<engine::Texture> SdlBackend::ReadPixels() {
  if (!presented_ || !context_) return nullptr;
  if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
  RedrawIntoTarget();
  Resolve();
  const int w = impl_->targetW, h = impl_->targetH;
  std::vector<uint8_t> bottomUp(size_t(w) * size_t(h) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->readFbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // GL's rows run bottom-up; textures and PNG files run top-down.
  std::vector<uint8_t> rgba(bottomUp.size());
  const size_t row = size_t(w) * 4;
  for (int y = 0; y < h; ++y)
    std::copy_n(bottomUp.data() + size_t(h - 1 - y) * row, row, rgba.data() + size_t(y) * row);
  // The frame is opaque; blended UI must not leave see-through pixels in a picture.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return engine::Texture::FromPixels(w, h, std::move(rgba), "frame");
}

bool SdlBackend::Screenshot(const std::string& path) {
  auto frame = ReadPixels();
  if (!frame) {
    engine::Log::Warning("No frame to write to " + path + " yet");
    return false;
  }
  std::string error;
  if (!SavePng(path, frame->width, frame->height, frame->pixels, error)) {
    engine::Log::Error("Screenshot failed: " + error);
    return false;
  }
  engine::Log::Info("Screenshot written to " + path);
  return true;
}

void SdlBackend::RequestScreenshot(std::string path, std::optional<double> gameTime) {
  screenshots_.push_back({std::move(path), gameTime});
}

void SdlBackend::WritePending(double now, bool closing) {
  for (auto it = screenshots_.begin(); it != screenshots_.end();) {
    const bool due = it->gameTime ? now + 1e-9 >= *it->gameTime : false;
    if (!due && !closing) {
      ++it;
      continue;
    }
    if (closing && it->gameTime && !due) {
      char when[32];
      std::snprintf(when, sizeof when, "%.2f", *it->gameTime);
      engine::Log::Warning(std::string("The run ended before ") + when + " s; " + it->path + " shows the last frame");
    }
    Screenshot(it->path);
    it = screenshots_.erase(it);
  }
}

void SdlBackend::Resize(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (offscreen_) {
    windowW_ = width;
    windowH_ = height;
  } else {
    SDL_SetWindowSize(window_, width, height);
  }
  RefreshSize();
}

void SdlBackend::SetFullscreen(bool on) {
  if (offscreen_ || on == fullscreen_) return;
  if (on) windowed_ = placement();  // what to come back to
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    engine::Log::Warning(std::string("Cannot change full-screen mode: ") + SDL_GetError());
    return;
  }
  fullscreen_ = on;
  RefreshSize();
}

void SdlBackend::Rumble(float strength, float seconds) { impl_->input.Rumble(strength, seconds); }

// ---- the window on the desktop ----

void SdlBackend::SetUpDesktopWindow(const SdlBackendDesc& desc) {
  SDL_SetWindowMinimumSize(window_, std::max(1, desc.minWidth), std::max(1, desc.minHeight));
  if (!desc.iconPath.empty()) {
    if (SDL_Surface* icon = IMG_Load(desc.iconPath.c_str())) {
      SDL_SetWindowIcon(window_, icon);
      SDL_FreeSurface(icon);
    } else {
      engine::Log::Warning("Window icon " + desc.iconPath + " cannot be read: " + IMG_GetError());
    }
  }
  // The last run's place, kept only where it still lies on a screen and fits it.
  if (const std::optional<WindowPlacement>& p = desc.placement; p && p->width > 0 && p->height > 0) {
    SDL_Rect usable{0, 0, 0, 0};
    const int display = SDL_GetNumVideoDisplays();
    bool onScreen = false;
    for (int i = 0; i < display && !onScreen; ++i) {
      SDL_Rect b;
      if (SDL_GetDisplayUsableBounds(i, &b) != 0) continue;
      const SDL_Point corner{p->x + std::min(p->width, 64) / 2, p->y + 16};
      if (SDL_PointInRect(&corner, &b)) {
        onScreen = true;
        usable = b;
      }
    }
    const int w = std::clamp(p->width, desc.minWidth, usable.w > 0 ? std::max(desc.minWidth, usable.w) : p->width);
    const int h = std::clamp(p->height, desc.minHeight, usable.h > 0 ? std::max(desc.minHeight, usable.h) : p->height);
    SDL_SetWindowSize(window_, w, h);
    if (onScreen) SDL_SetWindowPosition(window_, p->x, p->y);
    windowW_ = w;
    windowH_ = h;
    if (p->fullscreen) SetFullscreen(true);
  }
  windowed_ = placement();
  // Paced at the display's rate (the swap may or may not wait for it).
  double fps = desc.frameLimit;
  if (fps < 0) {
    SDL_DisplayMode mode;
    const int index = SDL_GetWindowDisplayIndex(window_);
    fps = (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0) ? mode.refresh_rate : 60;
  }
  if (fps > 0) impl_->pacer = std::make_unique<FramePacer>(fps);
}

WindowPlacement SdlBackend::placement() const {
  if (offscreen_ || !window_) return {0, 0, windowW_, windowH_, false};
  if (fullscreen_) {
    WindowPlacement p = windowed_;
    p.fullscreen = true;
    return p;
  }
  WindowPlacement p;
  SDL_GetWindowPosition(window_, &p.x, &p.y);
  SDL_GetWindowSize(window_, &p.width, &p.height);
  return p;
}

double SdlBackend::frameLimit() const { return impl_->pacer ? 1.0 / impl_->pacer->period() : 0; }

void SdlBackend::WaitForGpu() {
  if (context_) glFinish();
}

SdlBackend::FrameStats SdlBackend::stats() const {
  FrameStats s;
  if (impl_->scene) s.sceneDrawCalls = impl_->scene->lastDrawCalls();
  if (impl_->ui) {
    s.uiDrawCalls = impl_->ui->lastDrawCalls();
    s.uiQuads = impl_->ui->lastQuads();
  }
  if (impl_->textures) s.textureUploads = impl_->textures->uploads();
  if (impl_->atlas) {
    s.stringsRendered = impl_->atlas->rasterised();
    s.atlasRepacks = impl_->atlas->generation();
  }
  return s;
}

}  // namespace render
