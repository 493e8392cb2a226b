/*
 * Simulates an ad SDK on the engine's unscaled clock. Load calls only note a due time; Tick(), run
 * each frame by a driver component, answers the loads that are due, rolls for a fill and updates
 * the state. Events are never raised inside the call that causes them: Post() queues them and
 * Tick() delivers them at its end. One full-screen overlay can be up at a time, tracked by
 * overlay_, and EndOverlay() is where it closes and its event is queued. EnsureDriver() has to run
 * before a due time is written, because it clears the timers when the runtime that drove them has
 * ended.
 */
#include "platform/simulated_ad_network.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/app.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "engine/resources.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/service_slots.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"

namespace platform {
namespace {

constexpr int32_t kNoFillCode = 509;
constexpr int32_t kNotInitializedCode = 508;
constexpr const char* kPrefix = "Ad network: ";

// Ticks its network every frame; lives across scenes for as long as the network does.
class AdNetworkDriver final : public engine::Component {
 public:
  explicit AdNetworkDriver(SimulatedAdNetwork* network) : network_(network) {}
  void Update() override { network_->Tick(); }

 private:
  SimulatedAdNetwork* network_;  // owns this driver's object and destroys it first
};

bool ReadNumber(const nlohmann::json& data, const char* member, const std::string& source, double lo,
                double hi, double& out) {
  if (!data.contains(member)) return false;
  const auto& v = data[member];
  if (!v.is_number()) {
    engine::Log::Warning(std::string(kPrefix) + source + ": \"" + member + "\" is not a number; default kept");
    return false;
  }
  const double d = v.get<double>();
  if (!std::isfinite(d) || d < lo || d > hi) {
    engine::Log::Warning(std::string(kPrefix) + source + ": \"" + member + "\" is out of range; default kept");
    return false;
  }
  out = d;
  return true;
}

// Destroys at once, so nothing of the object can run after the caller goes on. A reference whose
// object is already dead is just cleared.
void DestroyObject(engine::Ref<engine::SceneObject>& ref) {
  if (ref) engine::DestroyImmediate(ref.get());
  ref.Reset();
}

engine::Vec2 ReferenceResolution() {
  const auto o = engine::Screen::orientation();
  const bool portrait = o == engine::ScreenOrientation::Portrait || o == engine::ScreenOrientation::PortraitUpsideDown;
  return portrait ? engine::Canvas::kPortraitReference : engine::Canvas::kLandscapeReference;
}

// Height of a banner strip in canvas units (a rectangle banner is a box, not a strip).
engine::Vec2 BannerExtent(BannerSize size, float canvasWidth) {
  // Strips shrink with a narrow canvas: BANNER is 960 wide on a canvas of 1920 and 800 on one of
  // 800. RECTANGLE keeps its 900 regardless, and SMART takes the full width below.
  switch (size) {
    case BannerSize::BANNER: return {std::min(canvasWidth, 960.0f), 150};
    case BannerSize::LARGE: return {std::min(canvasWidth, 960.0f), 270};
    case BannerSize::RECTANGLE: return {900, 750};
    case BannerSize::SMART: break;
  }
  return {canvasWidth, 150};
}

}  // namespace

// ---- the data asset ----

SimulatedAdNetworkDesc SimulatedAdNetworkDesc::FromJson(const nlohmann::json& data, const std::string& source) {
  SimulatedAdNetworkDesc d;
  if (!data.is_object()) {
    engine::Log::Warning(std::string(kPrefix) + source + ": not a JSON object; defaults used");
    return d;
  }
  constexpr double kDay = 86400;
  ReadNumber(data, "latencySeconds", source, 0, kDay, d.latencySeconds);
  ReadNumber(data, "fillRate", source, 0, 1, d.fillRate);
  ReadNumber(data, "interstitialSeconds", source, 0, kDay, d.interstitialSeconds);
  ReadNumber(data, "closeButtonDelaySeconds", source, 0, kDay, d.closeButtonDelaySeconds);
  ReadNumber(data, "rewardedSeconds", source, 0, kDay, d.rewardedSeconds);
  ReadNumber(data, "rewardedRetrySeconds", source, 0, kDay, d.rewardedRetrySeconds);
  // ReadNumber() works in doubles, so the order passes through one. The range keeps the cast
  // within int, and a fraction is cut off: 5000.7 becomes 5000.
  double order = d.sortOrder;
  if (ReadNumber(data, "sortOrder", source, -30000, 30000, order)) d.sortOrder = static_cast<int>(order);
  // null is accepted silently and leaves the option unset, which lets Tick() decide by whether the
  // run is headless.
  if (data.contains("autoClose")) {
    if (data["autoClose"].is_boolean())
      d.autoClose = data["autoClose"].get<bool>();
    else if (!data["autoClose"].is_null())
      engine::Log::Warning(std::string(kPrefix) + source + ": \"autoClose\" is not true, false or null; default kept");
  }
  return d;
}

SimulatedAdNetworkDesc SimulatedAdNetworkDesc::Load() {
  // The resource path has no extension; ".json" is added only to name the source in warnings.
  if (auto data = engine::Resources::LoadJson(kResourcePath))
    return FromJson(*data, std::string(kResourcePath) + ".json");
  return {};
}

// ---- the network ----

SimulatedAdNetwork::SimulatedAdNetwork(SimulatedAdNetworkDesc desc) : desc_(std::move(desc)) {}

// The close button's handler and the driver both hold a plain pointer to this network, so their
// objects must be gone before its members are.
SimulatedAdNetwork::~SimulatedAdNetwork() {
  // The driver points at this network: it goes first. Objects of a runtime that has already
  // ended are dead and their references test false.
  DestroyObject(overlayObject_);
  DestroyObject(bannerObject_);
  DestroyObject(driver_);
}

double SimulatedAdNetwork::Now() const { return engine::Time::unscaledTime(); }

// At 0 and 1 no random number is drawn, so such a setup leaves the engine::Random sequence
// untouched. In between, at 0.9, a roll of 0.85 fills and 0.95 does not.
bool SimulatedAdNetwork::Fills() const {
  if (desc_.fillRate >= 1.0) return true;
  if (desc_.fillRate <= 0.0) return false;
  return engine::Random::Value() < desc_.fillRate;
}

// A dead driver reference means either the first use or a runtime that has ended; driverMade_
// tells the two apart. After an ended runtime the pending work and ad state are dropped, while the
// initialization, app key, consent and call counters stay.
void SimulatedAdNetwork::EnsureDriver() {
  if (driver_) return;
  if (driverMade_) {
    // The runtime that drove us has ended: its timers and objects went with it.
    bannerDue_.reset();
    interstitialDue_.reset();
    rewardedDue_.reset();
    outbox_.clear();
    overlay_ = Overlay::None;
    bannerState_ = BannerState::None;
    interstitialReady_ = false;
    rewardedAvailable_ = false;
    rewardedReported_ = false;
  }
  engine::SceneObject* object = engine::SceneObject::Create("AdNetwork");
  object->AddComponent<AdNetworkDriver>(this);
  object->KeepAcrossScenes();
  // Read before driverMade_ is set below, or the first start would count as a restart too.
  const bool restarted = driverMade_;
  driver_ = object;
  driverMade_ = true;
  // Init() refuses a second call, so a network that was already initialized has to restart its
  // rewarded load here.
  if (restarted && initialized_) rewardedDue_ = Now() + desc_.latencySeconds;
}

// The driver is ensured first: after a restart it empties the outbox, which would lose an event
// queued before it.
void SimulatedAdNetwork::Post(std::function<void()> fn) {
  EnsureDriver();
  outbox_.push_back(std::move(fn));
}

void SimulatedAdNetwork::SetConsent(bool consent) { consent_ = consent; }

void SimulatedAdNetwork::ValidateIntegration() {
  ++validations_;
  engine::Log::Info(std::string(kPrefix) + "integration check: simulated adapters for banner, interstitial and "
                    "rewarded video are present");
  // Tests whether consent was given a value at all; a refusal counts as set.
  if (!consent_) engine::Log::Info(std::string(kPrefix) + "integration check: no consent has been set yet");
}

// A refused empty key leaves the network uninitialized, so a later call with a real key still
// works.
void SimulatedAdNetwork::Init(const std::string& appKey) {
  if (appKey.empty()) {
    engine::Log::Warning(std::string(kPrefix) + "initialization refused: the app key is empty");
    return;
  }
  if (initialized_) {
    engine::Log::Warning(std::string(kPrefix) + "already initialized; the second initialization is ignored");
    return;
  }
  initialized_ = true;
  appKey_ = appKey;
  // Rounded rather than cut: 0.29 * 100 is slightly below 29 in floating point and would print as
  // 28. The key itself stays out of the log.
  engine::Log::Info(std::string(kPrefix) + "initialized (simulated, fill rate " +
                    std::to_string(static_cast<int>(std::lround(desc_.fillRate * 100))) + "%)");
  // The SDK keeps a rewarded video loaded by itself.
  EnsureDriver();
  rewardedDue_ = Now() + desc_.latencySeconds;
}

// Takes down the current banner at once and restarts the latency, so a load still pending is
// replaced and the two get one answer. It is accepted before Init(); ResolveBanner() checks that
// when the answer is due.
void SimulatedAdNetwork::LoadBanner(BannerSize size, BannerPosition position) {
  ++bannerLoads_;
  EnsureDriver();
  DestroyObject(bannerObject_);
  bannerSize_ = size;
  bannerPosition_ = position;
  bannerState_ = BannerState::Loading;
  bannerDue_ = Now() + desc_.latencySeconds;
}

void SimulatedAdNetwork::DisplayBanner() {
  // Works on a loaded banner only.
  if (bannerState_ != BannerState::Hidden && bannerState_ != BannerState::Displayed) return;
  if (bannerObject_) bannerObject_->SetActive(true);
  bannerState_ = BannerState::Displayed;
}

void SimulatedAdNetwork::HideBanner() {
  // Ignored while the banner is loading, so hiding it then does not stop it from appearing when
  // the load fills.
  if (bannerState_ != BannerState::Hidden && bannerState_ != BannerState::Displayed) return;
  if (bannerObject_) bannerObject_->SetActive(false);
  bannerState_ = BannerState::Hidden;
}

// Also cancels a pending load, for which neither a loaded nor a failed event will come. Events
// already queued are still delivered.
void SimulatedAdNetwork::DestroyBanner() {
  DestroyObject(bannerObject_);
  bannerDue_.reset();
  bannerState_ = BannerState::None;
}

void SimulatedAdNetwork::LoadInterstitial() {
  ++interstitialLoads_;
  EnsureDriver();
  // A call while a load is pending joins it: with a latency of 0.5, calls at 10.0 and 10.3 get one
  // answer at 10.5.
  if (!interstitialDue_) interstitialDue_ = Now() + desc_.latencySeconds;
}

void SimulatedAdNetwork::ShowInterstitial() {
  if (!interstitialReady_ || overlay_ != Overlay::None) {
    engine::Log::Info(std::string(kPrefix) + "no interstitial is ready to show");
    return;
  }
  ++interstitialShows_;
  // A fill is good for one show; the next needs another LoadInterstitial().
  interstitialReady_ = false;
  overlay_ = Overlay::Interstitial;
  overlayStart_ = Now();
  BuildInterstitial();
}

// Also false while an overlay is up, even with a video loaded; no event announces that change.
bool SimulatedAdNetwork::IsRewardedVideoAvailable() { return initialized_ && rewardedAvailable_ && overlay_ == Overlay::None; }

void SimulatedAdNetwork::ShowRewardedVideo() {
  if (!IsRewardedVideoAvailable()) {
    engine::Log::Info(std::string(kPrefix) + "no rewarded video is available to show");
    return;
  }
  ++rewardedShows_;
  rewardedAvailable_ = false;
  // Queued, so listeners hear it from a Tick() and not inside this call.
  Post([this] { onRewardedVideoAvailabilityChanged.Invoke(false); });
  overlay_ = Overlay::RewardedVideo;
  overlayStart_ = Now();
  BuildRewarded();
}

// Only recorded; Tick() does not consult it.
void SimulatedAdNetwork::OnApplicationPause(bool paused) { paused_ = paused; }

void SimulatedAdNetwork::CloseInterstitial() {
  // Once the overlay has ended this does nothing, so a repeated press queues no second closed
  // event.
  if (overlay_ != Overlay::Interstitial) return;
  EndOverlay();
}

// ---- the simulation step ----

void SimulatedAdNetwork::Tick() {
  // Loads are answered before the outbox is emptied below, so their events go out in the same
  // step.
  const double now = Now();
  if (bannerDue_ && now >= *bannerDue_) ResolveBanner();
  if (interstitialDue_ && now >= *interstitialDue_) ResolveInterstitial();
  if (rewardedDue_ && now >= *rewardedDue_) ResolveRewarded();

  if (overlay_ == Overlay::Interstitial) {
    const double shown = now - overlayStart_;
    if (overlayObject_)
      if (auto* close = overlayObject_->FindPath("Panel/Close"))
        if (auto* button = close->GetComponent<engine::Button>())
          button->interactable = shown >= desc_.closeButtonDelaySeconds;
    // With the default times the button works from 1.5 s, and an interstitial that closes by
    // itself does so at 5 s.
    const bool autoClose = desc_.autoClose.value_or(engine::Runtime::Current().backend().headless());
    // An overlay whose object was destroyed elsewhere is ended too; otherwise overlay_ would stay
    // set and block later ads.
    if ((autoClose && shown >= desc_.interstitialSeconds) || !overlayObject_) EndOverlay();
  } else if (overlay_ == Overlay::RewardedVideo) {
    const double shown = now - overlayStart_;
    if (overlayObject_) {
      // Two seconds into a video of 8 the bar is at 0.25 and the label says 6 s. The label rounds
      // up, so it reaches 0 only at the end. A length of 0 shows a full bar instead of dividing by
      // zero.
      const double left = std::max(0.0, desc_.rewardedSeconds - shown);
      if (auto* bar = overlayObject_->FindPath("Panel/Progress"))
        if (auto* image = bar->GetComponent<engine::Image>())
          image->fillAmount = desc_.rewardedSeconds > 0 ? float(std::min(1.0, shown / desc_.rewardedSeconds)) : 1.0f;
      if (auto* label = overlayObject_->FindPath("Panel/Countdown"))
        if (auto* text = label->GetComponent<engine::Text>())
          text->text = "Reward in " + std::to_string(static_cast<int>(std::ceil(left))) + " s";
    }
    // Runs on time alone, so the reward comes even if the overlay object has gone.
    if (shown >= desc_.rewardedSeconds) EndOverlay();
  }

  // Deliver what was queued, including what the handlers queue now (they run next frame).
  if (outbox_.empty()) return;  // (an empty deque costs two allocations to make)
  std::deque<std::function<void()>> due;
  // Handlers may call back into the network and Post(). Taking the queue out first keeps those
  // additions from invalidating the loop's iterators.
  due.swap(outbox_);
  for (auto& fn : due) fn();
}

// Initialization is checked when the answer is due, not at the load call, so a banner requested
// shortly before Init() can still fill.
void SimulatedAdNetwork::ResolveBanner() {
  bannerDue_.reset();
  if (!initialized_) {
    bannerState_ = BannerState::None;
    Post([this] { onBannerAdLoadFailed.Invoke(AdError{kNotInitializedCode, "SDK not initialized"}); });
    return;
  }
  if (!Fills()) {
    bannerState_ = BannerState::None;
    Post([this] { onBannerAdLoadFailed.Invoke(AdError{kNoFillCode, "No ads to show"}); });
    return;
  }
  // A loaded banner shows until the app hides it.
  BuildBanner();
  bannerState_ = BannerState::Displayed;
  Post([this] { onBannerAdLoaded.Invoke(); });
}

// Failures are only logged, with no event for the game. A no-fill leaves an interstitial that was
// already ready in place.
void SimulatedAdNetwork::ResolveInterstitial() {
  interstitialDue_.reset();
  if (!initialized_) {
    engine::Log::Info(std::string(kPrefix) + "interstitial load failed: SDK not initialized");
    return;
  }
  if (!Fills()) {
    engine::Log::Info(std::string(kPrefix) + "interstitial load failed: no ads to show");
    return;
  }
  interstitialReady_ = true;
  Post([this] { onInterstitialAdReady.Invoke(); });
}

// Needs no check of initialized_, since a rewarded load is scheduled only after Init().
void SimulatedAdNetwork::ResolveRewarded() {
  rewardedDue_.reset();
  const bool available = Fills();
  // A miss retries by itself until a load fills; after a fill, the next load waits for
  // EndOverlay().
  if (!available) rewardedDue_ = Now() + desc_.rewardedRetrySeconds;
  // Announces changes, plus the very first answer: a first no-fill reports false although the flag
  // already was false, and a second one in a row is silent.
  if (available != rewardedAvailable_ || !rewardedReported_) {
    rewardedAvailable_ = available;
    rewardedReported_ = true;
    Post([this, available] { onRewardedVideoAvailabilityChanged.Invoke(available); });
  }
}

void SimulatedAdNetwork::EndOverlay() {
  const Overlay ended = overlay_;
  // Cleared before the event is delivered, so a handler can show another ad straight away.
  overlay_ = Overlay::None;
  // Destroy() and not DestroyImmediate(), because this can run inside the click of the overlay's
  // own close button.
  if (overlayObject_) engine::Destroy(overlayObject_.get());
  overlayObject_.Reset();
  if (ended == Overlay::Interstitial) {
    Post([this] { onInterstitialAdClosed.Invoke(); });
  } else if (ended == Overlay::RewardedVideo) {
    Post([this] { onRewardedVideoAdRewarded.Invoke(RewardedPlacement{}); });
    rewardedDue_ = Now() + desc_.latencySeconds;  // load the next one
  }
}

// ---- what the player sees ----

engine::SceneObject* SimulatedAdNetwork::MakeOverlayCanvas(const std::string& name, int sortOrder) {
  engine::Canvas* canvas = engine::ui::MakeCanvas(name, ReferenceResolution(), sortOrder);
  // A scene change must not take the ad along: Tick() would treat the missing interstitial as
  // closed.
  canvas->gameObject().KeepAcrossScenes();
  canvas->keepsClearOfReserved = false;  // the ads take the whole screen or their own strip
  return &canvas->gameObject();
}

// Screen y grows upward. A banner of 150 units at scale 0.5 is 75 pixels high, so on a screen 1080
// high a top one starts at y 1005. The full width is reserved even where the strip is narrower,
// and the height never exceeds the screen.
engine::Rect SimulatedAdNetwork::BannerScreenRect(engine::Vec2 screen) const {
  engine::SceneObject* root = bannerObject_.get();
  if (bannerState_ != BannerState::Displayed || !root || root->destroying() || !root->activeInHierarchy()) return {};
  const engine::Canvas* canvas = root->GetComponent<engine::Canvas>();
  if (!canvas) return {};
  const float h = std::min(screen.y, bannerHeight_ * canvas->scaleFactor());
  if (bannerPosition_ == BannerPosition::Top) return {0, screen.y - h, screen.x, h};
  return {0, 0, screen.x, h};
}

void SimulatedAdNetwork::BuildBanner() {
  using namespace engine::ui;
  engine::SceneObject* root = MakeOverlayCanvas("AdNetwork Banner", desc_.sortOrder - 1);
  const float width = root->GetComponent<engine::Canvas>()->size().x;
  const engine::Vec2 extent = BannerExtent(bannerSize_, width);
  const bool top = bannerPosition_ == BannerPosition::Top;
  const engine::Vec2 anchor{0.5f, top ? 1.0f : 0.0f};
  engine::Image* strip = MakeImage(root, "Strip", Place::At(anchor, extent), engine::Color::FromHex(0xF5F6FA));
  MakeText(&strip->gameObject(), "Label", std::string("Test Ad - ") + NameOf(bannerSize_) + " banner", Place::Fill(8),
           40, engine::Color::FromHex(0x2D3436));
  bannerObject_ = root;
  bannerHeight_ = extent.y;
  // The game's screens keep clear of the banner while it shows, through window changes too.
  std::weak_ptr<SimulatedAdNetwork*> self = self_;
  // The callback works out the area anew each time, so hiding or destroying the banner needs no
  // call to unregister it.
  engine::Runtime::Current().ui().SetReservedArea([self](engine::Vec2 screen) -> engine::Rect {
    const auto network = self.lock();
    return network ? (*network)->BannerScreenRect(screen) : engine::Rect{};
  });
}

void SimulatedAdNetwork::BuildInterstitial() {
  using namespace engine::ui;
  engine::SceneObject* root = MakeOverlayCanvas("AdNetwork Interstitial", desc_.sortOrder);
  engine::Image* panel = MakeImage(root, "Panel", Place::Fill(), engine::Color::FromHex(0x130F40));
  MakeText(&panel->gameObject(), "Title", "Test Ad", Place::Span({0.1f, 0.55f}, {0.9f, 0.75f}), 120);
  MakeText(&panel->gameObject(), "Body", "Interstitial served by the simulated ad network",
           Place::Span({0.1f, 0.35f}, {0.9f, 0.55f}), 48, engine::Color::FromHex(0xDFE6E9));
  // Tick() finds this button by the path "Panel/Close"; with another name it would never be
  // enabled.
  engine::Button* close = MakeButton(&panel->gameObject(), "Close", "X", Place::At({1, 1}, {140, 140}, {-40, -40}));
  close->interactable = false;  // works once the close delay is over
  engine::ui::Cancels(close);
  close->onClick.AddListener([this] { CloseInterstitial(); });
  overlayObject_ = root;
  engine::Time::SuspendUnder(*root);  // as a phone does, the game waits under the ad
}

// Has no close button, so the video ends only when Tick() sees its time is over. Tick() looks up
// "Panel/Countdown" and "Panel/Progress" by name and skips them silently if they are missing.
void SimulatedAdNetwork::BuildRewarded() {
  using namespace engine::ui;
  engine::SceneObject* root = MakeOverlayCanvas("AdNetwork RewardedVideo", desc_.sortOrder);
  engine::Image* panel = MakeImage(root, "Panel", Place::Fill(), engine::Color::FromHex(0x0C2461));
  MakeText(&panel->gameObject(), "Title", "Rewarded Test Video", Place::Span({0.1f, 0.55f}, {0.9f, 0.75f}), 96);
  MakeText(&panel->gameObject(), "Countdown", "", Place::Span({0.1f, 0.4f}, {0.9f, 0.5f}), 56);
  engine::Image* bar = MakeImage(&panel->gameObject(), "Progress", Place::Span({0.1f, 0.3f}, {0.9f, 0.33f}),
                                 engine::Color::FromHex(0x00B894));
  bar->fillMethod = engine::Image::FillMethod::Horizontal;
  bar->fillAmount = 0;
  overlayObject_ = root;
  engine::Time::SuspendUnder(*root);
}

// ---- names ----

const char* NameOf(BannerSize v) {
  // TryParse() compares against these names, so changing one also changes what text it accepts.
  switch (v) {
    case BannerSize::LARGE: return "LARGE";
    case BannerSize::RECTANGLE: return "RECTANGLE";
    case BannerSize::BANNER: return "BANNER";
    case BannerSize::SMART: return "SMART";
  }
  return "";
}

const char* NameOf(BannerPosition v) {
  switch (v) {
    case BannerPosition::Top: return "Top";
    case BannerPosition::Bottom: return "Bottom";
  }
  return "";
}

// The match is exact, including case: "LARGE" parses, "large" does not. On failure out keeps its
// value.
bool TryParse(std::string_view text, BannerSize& out) {
  for (BannerSize v : {BannerSize::LARGE, BannerSize::RECTANGLE, BannerSize::BANNER, BannerSize::SMART})
    if (text == NameOf(v)) {
      out = v;
      return true;
    }
  return false;
}

bool TryParse(std::string_view text, BannerPosition& out) {
  for (BannerPosition v : {BannerPosition::Top, BannerPosition::Bottom})
    if (text == NameOf(v)) {
      out = v;
      return true;
    }
  return false;
}

// For a banner that got no fill: "No ads to show (code 509)".
std::string AdError::ToString() const { return message + " (code " + std::to_string(code) + ")"; }

// ---- the process's SDK ----

namespace {
std::unique_ptr<AdNetwork>& Slot() { return engine::ServiceSlots::Of<AdNetwork>(); }
}  // namespace

// The simulation, and with it the data asset, is loaded on the first call that finds the slot
// empty; installing a network beforehand avoids both.
AdNetwork& AdNetwork::Get() {
  if (!Slot()) Slot() = std::make_unique<SimulatedAdNetwork>();
  return *Slot();
}

// The network replaced here is destroyed, along with the objects it owns.
void AdNetwork::Install(std::unique_ptr<AdNetwork> network) { Slot() = std::move(network); }

}  // namespace platform
