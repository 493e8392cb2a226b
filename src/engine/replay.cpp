// Replay of a recording.
#include "engine/replay.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <thread>

#include "engine/audio.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/web_request.hpp"

namespace engine {
namespace {
// Feeds a decoded recording into a running game in place of live input and web replies, and checks
// that the game stays on the recorded course. ReplayBackend supplies recorded frame times and
// polled input, ReplayDriver the bot's input during Update, the web hooks the replies, and
// EndFrame compares state hashes. They find their events by the runtime's frame number through
// cursors that only move forward, so frames must be asked for in rising order. The first mismatch
// is kept and asks the runtime to quit. g_replay points to the replay built last and does not own
// it.
Replay* g_replay = nullptr;

bool IsBot(uint8_t type) {
  // Clicks and skips have no device counterpart, so they are listed by their plain types; the
  // other four are the device types with the kByBot bit flipped.
  return type == (rec::kPointer ^ rec::kByBot) || type == (rec::kButton ^ rec::kByBot) ||
         type == (rec::kKey ^ rec::kByBot) || type == (rec::kAxis ^ rec::kByBot) || type == rec::kClick ||
         type == rec::kSkip;
}

// Expects the device form of the type in base: a bot event must have its kByBot bit flipped back
// first. Other types fall through without effect.
void ApplyInput(Input& input, const rec::RecEvent& e, uint8_t base) {
  switch (base) {
    case rec::kPointer: input.SetPointerPosition({e.x, e.y}); break;
    case rec::kButton: e.flag ? input.PressPointer(int(e.n)) : input.ReleasePointer(int(e.n)); break;
    case rec::kKey: e.flag ? input.PressKey(Key(int(e.n))) : input.ReleaseKey(Key(int(e.n))); break;
    case rec::kAxis: input.SetAxis(std::string(e.a), e.x); break;
    default: break;
  }
}

// The object at a click's path ("<scene>/<root>/<child>/...:<name>"), if it is there by that name.
SceneObject* Resolve(std::string_view path) {
  // Cuts at the first colon, so a name may hold colons itself. "0/2/1:Play" means scene 0, root 2,
  // its child 1, which must be called Play.
  const size_t colon = path.find(':');
  if (colon == std::string_view::npos) return nullptr;
  const std::string_view name = path.substr(colon + 1);
  std::string_view steps = path.substr(0, colon);
  std::vector<size_t> indices;
  while (!steps.empty()) {
    const size_t slash = std::min(steps.find('/'), steps.size());
    size_t v = 0;
    const auto [end, ec] = std::from_chars(steps.data(), steps.data() + slash, v);
    // A step must be a number to its last character, so "2x" or an empty step fails; the size test
    // bounds the depth a path can ask for.
    if (ec != std::errc() || end != steps.data() + slash || indices.size() > 256) return nullptr;
    indices.push_back(v);
    steps = slash < steps.size() ? steps.substr(slash + 1) : std::string_view();
  }
  if (indices.size() < 2) return nullptr;
  const std::vector<Scene*> scenes = Runtime::Current().scenes();
  if (indices[0] >= scenes.size() || indices[1] >= scenes[indices[0]]->roots.size()) return nullptr;
  SceneObject* o = scenes[indices[0]]->roots[indices[1]].get();
  for (size_t i = 2; i < indices.size(); ++i) {
    if (indices[i] >= o->childCount()) return nullptr;
    o = o->child(indices[i]);
  }
  // The indices may lead to another object when the hierarchy has changed; the name check catches
  // that.
  return o->name() == name ? o : nullptr;
}
}  // namespace

Replay::Replay(rec::Recording recording) : rec_(std::move(recording)) {
  const auto& events = rec_.events();
  for (uint32_t i = 0; i < events.size(); ++i) {
    // Requests are matched by sequence number, not by frame, so sends and the replies that came at
    // send time are indexed up front. The maps hold positions in the event list, and for a
    // repeated number emplace keeps the first.
    if (events[i].type != rec::kWebSend && events[i].type != rec::kWebReply) continue;
    rec::RecEvent e;
    if (!rec_.Decode(events[i], e)) continue;
    if (events[i].type == rec::kWebSend) sends_.emplace(e.n, i);
    else if (e.flag & 1) atSend_.emplace(e.n, i);
  }
  g_replay = this;
}

Replay::~Replay() {
  // A newer replay may have taken the slot, and it must stay registered.
  if (g_replay == this) g_replay = nullptr;
}

Replay* Replay::Active() { return g_replay; }

void Replay::Diverge(uint64_t frame, const std::string& what) {
  // Later mismatches usually follow from the first, so the first one is the one kept and logged.
  if (diverged()) return;
  char at[96];
  std::snprintf(at, sizeof at, "frame %llu (%.2f s of game time): ", static_cast<unsigned long long>(frame),
                Runtime::HasCurrent() ? Runtime::Current().unscaledTime() : 0.0);
  divergence_ = at + what;
  Log::Error("Replay diverged at " + divergence_);
  if (Runtime::HasCurrent()) Runtime::Current().RequestQuit();
}

// A recorded time holds from its fromFrame until the next entry starts. With entries from frames 1
// and 100, frame 99 still gets the first.
double Replay::DeltaOf(uint64_t frame) {
  const auto& d = rec_.deltas();
  if (d.empty()) return 0;
  while (deltaCursor_ + 1 < d.size() && d[deltaCursor_ + 1].fromFrame <= frame) ++deltaCursor_;
  return d[deltaCursor_].delta;
}

const rec::Recording::FrameEvents* Replay::EventsOf(uint64_t frame) {
  const auto& f = rec_.frames();
  while (frameCursor_ < f.size() && f[frameCursor_].frame < frame) ++frameCursor_;
  // The cursor stays on a match, so the poll, the bot, the web and EndFrame can each ask for the
  // same frame and get the same events.
  return frameCursor_ < f.size() && f[frameCursor_].frame == frame ? &f[frameCursor_] : nullptr;
}

void Replay::ApplyPoll(Runtime& runtime, Input& input, Vec2& size) {
  const auto* fe = EventsOf(runtime.frame());
  if (!fe) return;
  for (uint32_t i = fe->first; i < fe->first + fe->count; ++i) {
    const auto& ref = rec_.events()[i];
    rec::RecEvent e;
    // The bot's events wait for ApplyInjected, which runs during Update; applied here they would
    // reach the game too early. Web replies, outcomes and the like end in ApplyInput's default and
    // do nothing.
    if (IsBot(ref.type) || !rec_.Decode(ref, e)) continue;
    switch (ref.type) {
      case rec::kSize: size = {e.x, e.y}; break;
      case rec::kFocus:
        runtime.audio().SetPaused(e.flag != 0);
        runtime.SendApplicationPause(e.flag != 0);
        break;
      default: ApplyInput(input, e, ref.type); break;
    }
  }
}

void Replay::ApplyInjected(Input& input) {
  const uint64_t frame = Runtime::Current().frame();
  const auto* fe = EventsOf(frame);
  if (!fe || diverged()) return;
  // Recorded order matters here: draws the bot took must be skipped before a later click runs
  // handlers that draw from the same generator.
  for (uint32_t i = fe->first; i < fe->first + fe->count; ++i) {
    const auto& ref = rec_.events()[i];
    rec::RecEvent e;
    if (!IsBot(ref.type) || !rec_.Decode(ref, e)) continue;
    if (ref.type == rec::kSkip) {
      Random::Skip(e.n);
    } else if (ref.type == rec::kClick) {
      SceneObject* o = Resolve(e.a);
      Button* b = o ? o->GetComponent<Button>() : nullptr;
      if (!b || !b->IsInteractable()) {
        Diverge(frame, "the scene differs: the bot's tap on " + std::string(e.a) + " finds no button it can press");
        return;
      }
      // The button's own handlers run again here, which is why the recording holds the click and
      // not its effects.
      b->Click();
    } else {
      ApplyInput(input, e, uint8_t(ref.type ^ rec::kByBot));
    }
  }
}

void Replay::Apply(WebRequest& r, const rec::RecEvent& e) {
  r.done_ = true;
  // Bit 2 of the flags is the network error; bit 1, a reply at send time, is read by the callers
  // to choose when this runs.
  r.networkError_ = (e.flag & 2) != 0;
  r.responseCode_ = long(e.x);
  r.error_ = std::string(e.a);
  r.current_ = std::string(e.b);
  r.bytes_.assign(e.body.begin(), e.body.end());
  r.textReady_ = false;
}

bool Replay::OnWebSend(WebRequest& r, WebRequestPump& pump) {
  const uint64_t frame = Runtime::Current().frame();
  const uint64_t seq = r.seq_;
  auto it = sends_.find(seq);
  rec::RecEvent e;
  // The recording is compared with the address in its log form, so the two sides must keep using
  // the same form.
  const std::string asked = r.method() + " " + WebAddressForLog(r.url());
  // A false answer goes with an aborted request and a divergence. True means the replay has taken
  // the request on, either answered already or waiting for its reply.
  if (it == sends_.end() || !rec_.Decode(rec_.events()[it->second], e)) {
    r.Abort();
    Diverge(frame, "the web requests differ: request " + std::to_string(seq) + " (" + asked +
                       ") is not in the recording");
    return false;
  }
  const std::string recorded = std::string(e.a) + " " + std::string(e.b);
  if (recorded != asked) {
    r.Abort();
    Diverge(frame, "the web requests differ: request " + std::to_string(seq) + " is " + asked +
                       ", the recording has " + recorded);
    return false;
  }
  // A reply noted at send time is applied before returning, so the request is done at once and
  // never enters the waiting list.
  if (auto a = atSend_.find(seq); a != atSend_.end() && rec_.Decode(rec_.events()[a->second], e)) {
    Apply(r, e);
    return true;
  }
  // The list and the request now point at each other without ownership, and DeliverWeb undoes both
  // links when the recorded reply's frame comes.
  pump.replaying_.push_back(&r);
  r.pump_ = &pump;
  return true;
}

void Replay::DeliverWeb(WebRequestPump& pump) {
  const auto* fe = EventsOf(Runtime::Current().frame());
  if (!fe) return;
  for (uint32_t i = fe->first; i < fe->first + fe->count; ++i) {
    const auto& ref = rec_.events()[i];
    rec::RecEvent e;
    // Replies at send time were applied in OnWebSend; looking for them here would find no waiting
    // request and report a false divergence.
    if (ref.type != rec::kWebReply || !rec_.Decode(ref, e) || (e.flag & 1)) continue;
    // Found by sequence number, since replies may come in another order than the requests went
    // out.
    auto it = std::find_if(pump.replaying_.begin(), pump.replaying_.end(),
                           [&](const WebRequest* r) { return r->seq_ == e.n; });
    if (it == pump.replaying_.end()) {
      // The recorded run had this request waiting for its reply (a dropped one gets none).
      Diverge(Runtime::Current().frame(), "the web requests differ: the reply to request " + std::to_string(e.n) +
                                              " comes on this frame, and the run has no such request waiting");
      return;
    }
    WebRequest* r = *it;
    // Both links are undone before the reply is filled in, so a finished request is no longer tied
    // to the pump.
    pump.replaying_.erase(it);
    r->pump_ = nullptr;
    Apply(*r, e);
  }
}

void Replay::EndFrame(Runtime& runtime) {
  const uint64_t frame = runtime.frame();
  if (const auto* fe = EventsOf(frame)) {
    for (uint32_t i = fe->first; i < fe->first + fe->count; ++i) {
      rec::RecEvent e;
      // Outcomes are counted before the hash checks below, which return early on frames without a
      // hash.
      if (rec_.events()[i].type == rec::kOutcome && rec_.Decode(rec_.events()[i], e)) (e.flag ? wins_ : losses_) += 1;
    }
  }
  const auto& h = rec_.hashes();
  while (hashCursor_ < h.size() && h[hashCursor_].frame < frame) ++hashCursor_;
  // The state is hashed only on frames where the recording has a hash, and no longer once the run
  // has diverged.
  if (hashCursor_ >= h.size() || h[hashCursor_].frame != frame || diverged()) return;
  const auto& want = h[hashCursor_];
  const StateHash got = ComputeStateHash(runtime, saveHash);
  ++checked_;
  std::vector<std::string> parts;
  if (got.transforms != want.transforms) parts.push_back("the transforms");
  if (got.scene != want.scene) parts.push_back("the scene");
  if (got.save != want.save) parts.push_back("the save record");
  if (got.random != want.random)
    parts.push_back("the random state (" + std::to_string(got.random) + " draws, the recording has " +
                    std::to_string(want.random) + ")");
  if (parts.empty()) return;
  std::string what;
  // Joins the parts as a sentence: three of them read "the transforms, the scene and the save
  // record".
  for (size_t i = 0; i < parts.size(); ++i) what += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  // "The transforms" is a plural, so it takes "differ" even when it stands alone.
  const bool one = parts.size() == 1 && parts[0] != "the transforms";
  Diverge(frame, what + (one ? " differs from the recording" : " differ from the recording"));
}

void ReplayDriver::Update() {
  // The look-ups, when set, run before the frame's recorded bot input is applied.
  if (lookUps) lookUps();
  if (Replay* r = Replay::Active()) r->ApplyInjected(Input::Get());
}

// ---- ReplayBackend ----

ReplayBackend::ReplayBackend(Replay& replay, std::unique_ptr<Backend> inner, bool paced, bool recordedHeadless)
    : replay_(replay), inner_(std::move(inner)), paced_(paced), recordedHeadless_(recordedHeadless) {}

bool ReplayBackend::Open(Runtime& runtime) {
  runtime_ = &runtime;
  return inner_->Open(runtime);
}

double ReplayBackend::NextFrameSeconds() {
  // The frame count rises after this call, so with the runtime at frame 41 the time wanted is that
  // of frame 42.
  const uint64_t next = (runtime_ ? runtime_->frame() : 0) + 1;
  const double d = replay_.DeltaOf(next);
  if (paced_) {
    (void)inner_->NextFrameSeconds();
    if (!started_) {
      start_ = std::chrono::steady_clock::now();
      started_ = true;
    }
    recordedTime_ += d;
    // Sleeps until a deadline summed from the first paced call, so oversleeping on one frame does
    // not add up. After 60 frames of 1/60 s the deadline is start plus 1 s, and a late run passes
    // without sleeping until it has caught up.
    std::this_thread::sleep_until(start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(recordedTime_)));
  }
  // The game gets the recorded time whether paced or not; pacing changes the wall clock alone.
  return d;
}

void ReplayBackend::PollInput(Input& input) {
  Input devices;  // the inner backend's own events (a window's) do not reach the game
  inner_->PollInput(devices);
  // size_ changes on a recorded size event and otherwise keeps its last value.
  if (runtime_) replay_.ApplyPoll(*runtime_, input, size_);
}

}  // namespace engine
