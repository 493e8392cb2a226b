// The autoplay bot: plays a number of levels from the main menu the way a person would, only
// through the game's own inputs (it clicks visible buttons, holds the joystick, steers it and
// lets go), then prints a one-line JSON summary and asks the game to quit. It looks at the
// player selection before its first level and goes back there whenever it can afford the next
// skin for sale, buys it (on the grid and on the screen by turns) and wears it.
//
// Each pass is aimed by trying every joystick position, flying the ball along the same flight
// path the game uses, and walking every defender forward in time; the bot takes the position
// that keeps the ball clearest of them (picking up coins where that is safe), then misses it by
// a human-sized error drawn from the game's seeded random generator, so most levels are won but
// not all. How large the errors are, how slowly it reacts and how often it takes a risky line
// is its player profile.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"

class PlayerController;

namespace game {

// What the bot did, printed as one JSON line when it is done.
struct AutoplaySummary {
  int32_t levels = 0;       // levels played to an outcome
  int32_t wins = 0;
  int32_t losses = 0;
  int32_t coins = 0;          // the coin balance the save file on disk holds at the end (-1: no readable file)
  int32_t savedLevel = 0;     // the level the save file on disk holds at the end (-1: no readable file)
  int32_t skinsUnlocked = 0;  // roster skins the player owns at the end
  int32_t selectedSkin = 0;   // the skin choice the save file on disk holds at the end (-1: no readable file)
  double gameSeconds = 0;   // unscaled game time from the bot's start to its end
  double wallSeconds = 0;   // wall-clock time over the same span
  // {"levels":…,"wins":…,"losses":…,"coins":…,"savedLevel":…,"skinsUnlocked":…,"selectedSkin":…,
  //  "gameSeconds":…,"wallSeconds":…}
  std::string ToJson() const;
};

// A kind of player: how far its aim and its release miss, how slowly it reacts, and how often it
// takes a risky line. On a risky line the pass is planned with a thin safety margin
// (planner::kRiskyClearance instead of kSafeClearance), so a coin close to a defender is worth
// going for, and the ball goes without waiting for the lane to clear.
struct PlayerProfile {
  const char* name = "casual";
  float aimError = 0.15f;     // standard deviation of the aim's miss, in joystick units (-1..1)
  float timingError = 0.1f;   // standard deviation of the release's lateness, seconds
  double reactionDelay = 0;   // seconds added to every reaction (to a screen, a pass, a dialogue)
  float riskyLine = 0;        // share of passes played on a risky line, 0..1
};

// The kinds of player, least to most skilled. The bot plays kPlayerProfiles[kDefaultProfile]
// unless told otherwise.
inline constexpr std::array<PlayerProfile, 3> kPlayerProfiles = {{
    {"new player", 0.30f, 0.22f, 0.35, 0.35f},
    {"casual", 0.15f, 0.1f, 0.0, 0.0f},
    {"expert", 0.06f, 0.04f, -0.15, 0.0f},
}};
inline constexpr size_t kDefaultProfile = 1;

// The summary's figures that the save holds (coins, saved level and skin from the file on disk,
// skins owned), filled into s; a replay reports with them too.
void FillSavedFigures(AutoplaySummary& s);

struct AutoplayOptions {
  int32_t levels = 3;           // levels to play
  PlayerProfile profile = kPlayerProfiles[kDefaultProfile];
  bool printSummary = true;     // write the summary line to stdout when done
  bool quitWhenDone = true;     // ask the runtime to quit when done
  double stallSeconds = 180;    // unscaled seconds without progress before the bot gives up
  // Called right before each tap that starts a level (Play, Retry, Next), and once for each
  // outcome the bot counts, before it answers the dialogue. The balance report puts the save
  // back to a fresh state in the first and records the attempt in the second.
  std::function<void()> beforeLevel;
  std::function<void(bool won)> afterLevel;
};

// One candidate aim and how it would fare.
struct AimPlan {
  float axis = 0;          // joystick value, -1..1
  float clearance = 0;     // closest the ball comes to a losing volume, world units (negative: a hit)
  int32_t coins = 0;       // coins the flight would pick up
  int32_t losingAims = 0;  // of the candidates tried, those that would touch a losing volume
  int32_t aims = 0;        // candidates tried
};

class AutoplayBot : public engine::Component {
 public:
  static inline engine::Ref<AutoplayBot> Instance;  // the running bot

  AutoplayOptions options;

  bool done() const { return state_ == State::Done; }
  bool stalled() const { return stalled_; }  // gave up because nothing moved for too long
  int32_t outcomes(bool won) const { return won ? wins_ : losses_; }  // levels won (lost) so far
  AutoplaySummary summary() const;           // so far, or final once done()

  // The best aim for the pass the chain is about to play, if the kick comes `secondsToKick`
  // seconds of scaled game time from now and the time scale is `flightScale` from the kick on.
  // Pure prediction from the scene's current state: nothing in the scene is changed. A flight at
  // least `safeClearance` clear of every losing volume counts as safe (0.5: planner::kSafeClearance).
  static AimPlan PlanPass(const PlayerController& chain, float secondsToKick, float flightScale,
                          float safeClearance = 0.5f);

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  enum class State { WaitMenu, Roster, WaitPass, Holding, Flying, WaitOutcome, WaitSetUp, Done };

  void Step();
  void Go(State next);
  // True once `visible` has held for a person's reaction time (drawn when it first holds).
  bool Reacted(bool visible, const double (&reaction)[2]);
  // A reaction time drawn from `range`, with the profile's delay.
  double Reaction(const double (&range)[2]) const;
  void Finish();
  void Progressed() { lastProgress_ = nowUnscaled_; }
  bool ClickButtonNamed(engine::SceneObject* root, const std::string& name);
  // ClickButtonNamed for a button that starts a level: the beforeLevel hook runs first.
  bool StartLevelWith(engine::SceneObject* root, const std::string& name);
  // Answers a review prompt or alert that covers the screen; true while one is up.
  bool DismissPopup();
  // Whether the bot goes to the player selection from the menu.
  bool WantsRoster() const;
  // One step on the player selection: buy and wear the next skin it can afford, else go back.
  void RosterStep();

  State state_ = State::WaitMenu;
  double startUnscaled_ = 0;
  double nowUnscaled_ = 0;
  double lastProgress_ = 0;
  double waitUntil_ = 0;        // unscaled time of the next human action
  bool seen_ = false;           // the situation waited for has been seen (waitUntil_ is drawn)
  double pressedAt_ = 0;        // unscaled time the joystick was pressed
  double replanAt_ = 0;         // unscaled time the aim is planned (again)
  double releaseAt_ = 0;        // unscaled time the held joystick is let go
  std::chrono::steady_clock::time_point wallStart_{};
  double wallAtDone_ = 0;
  double gameAtDone_ = 0;
  int32_t wins_ = 0, losses_ = 0, played_ = 0;
  int32_t passIndex_ = -1;      // the chain entry the last kick was made from
  float plannedAxis_ = 0;
  bool planned_ = false;
  bool risky_ = false;          // the pass held now is played on a risky line
  bool stalled_ = false;
  bool popupSeen_ = false;
  bool rosterSeen_ = false;     // the player selection has been looked at in this run
  int32_t purchases_ = 0;       // skins bought (even: on the grid, odd: on the screen)
  double popupAnswerAt_ = 0;
  engine::Ref<PlayerController> chain_;
};

// Adds the bot to a persistent object "AutoplayBot" (replacing a bot already there); it plays
// `levels` levels starting from the main menu. Needs a current runtime; start it before the
// gameplay scene loads, so that in every frame it acts before the joystick reads its keys.
AutoplayBot* StartAutoplay(int32_t levels);
AutoplayBot* StartAutoplay(const AutoplayOptions& options);
// True once the running bot has finished (false without one).
bool AutoplayDone();
// The running bot's summary so far; nothing without a bot.
std::optional<AutoplaySummary> AutoplayResult();

}  // namespace game
