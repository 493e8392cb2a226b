// Level layouts as data: the layout files under <assets>/levels/ (listed in order by
// levels/index.json), their loading and validation, and the builder that turns each layout into
// an inactive object tree for the gameplay controller's `levels`. A broken layout file is logged
// with its file, the member at fault and why, and left out; the other layouts still load.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/component.hpp"
#include "engine/log.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"

namespace engine {
class SceneObject;
class Text;
}  // namespace engine
namespace platform {
class Joystick;
}
class PlayerController;
class TopDownCamera;

namespace game {

// ---- reading data files ----

// A fault at one member of a data file.
struct DataFault : std::runtime_error {
  DataFault(std::string memberPath, const std::string& why);
  std::string member;  // e.g. "chain[2].position"
};

// A view of one JSON value that knows its member path and throws DataFault with that path when
// the value is not what is asked for. Parsers of the game's data files read through it.
class DataReader {
 public:
  DataReader(const nlohmann::json& value, std::string path) : v_(value), path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  [[noreturn]] void Fail(const std::string& why) const;
  // Reports key as missing because the flag `because` requires it.
  [[noreturn]] void Missing(const char* key, const char* because) const;

  bool Has(const char* key) const;               // present and not null
  DataReader operator[](const char* key) const;  // the member; fails when absent
  std::string String() const;
  std::string Name() const;                     // a non-empty string
  float Number() const;                         // finite, at most 1e6 in size
  float Positive() const;                       // a number above 0
  int32_t Int(int32_t min, int32_t max) const;  // a whole number in min..max
  bool Bool() const;
  engine::Vec3 Vec3() const;                    // [x, y, z]
  // [x, y, z] on the pitch: x and z within kPitchReach of the centre, y within kHeightReach.
  engine::Vec3 Position() const;
  engine::Color Color() const;                  // "#RRGGBB" or "#RRGGBBAA"
  std::vector<DataReader> Array() const;
  // Fails on a member not in `known`, so a misspelt member is reported instead of ignored.
  void OnlyKeys(std::initializer_list<const char*> known) const;

  float NumberOr(const char* key, float fallback) const { return Has(key) ? (*this)[key].Number() : fallback; }
  bool BoolOr(const char* key, bool fallback) const { return Has(key) ? (*this)[key].Bool() : fallback; }

 private:
  std::string Join(const std::string& key) const;
  const nlohmann::json& v_;
  std::string path_;
};

// Why a data file (or one of its entries) was refused.
struct LayoutError {
  std::string file;    // path relative to the assets folder, e.g. "levels/level_03.json"
  std::string member;  // the member at fault, e.g. "chain[2].position"; empty for the whole file
  std::string reason;
  std::string ToString() const;  // "<file>: <member>: <reason>"
};

// Reads and parses a JSON file (path on disk; `file` names it in messages).
std::optional<nlohmann::json> ReadDataFile(const std::string& path, const std::string& file, LayoutError* error);
// The same for text already read.
std::optional<nlohmann::json> ParseDataText(const std::string& text, const std::string& file, LayoutError* error);

// Reads a data file holding one object with the single array `member`, parsing each entry with
// `parse`. An entry (or the file) that cannot be read is refused: logged as "<kind> refused: ..."
// and added to `errors`; the other entries still load.
template <typename T, typename Parse>
std::vector<T> ReadDataEntries(const std::string& path, const std::string& file, const char* member,
                               const std::string& kind, Parse parse, std::vector<LayoutError>& errors) {
  std::vector<T> out;
  auto refuse = [&](LayoutError e) {
    engine::Log::Error(kind + " refused: " + e.ToString());
    errors.push_back(std::move(e));
  };
  LayoutError error;
  const auto data = ReadDataFile(path, file, &error);
  if (!data) {
    refuse(std::move(error));
    return out;
  }
  try {
    const DataReader root(*data, "");
    root.OnlyKeys({member});
    for (const DataReader& entry : root[member].Array()) {
      try {
        out.push_back(parse(entry));
      } catch (const DataFault& f) {
        refuse({file, f.member, f.what()});
      }
    }
  } catch (const DataFault& f) {
    refuse({file, f.member, f.what()});
  }
  return out;
}

// ---- the data ----

// Bounds that keep every pass short enough to end: a layout outside them is refused.
inline constexpr float kPitchReach = 200;      // metres from the pitch centre along x and z
inline constexpr float kHeightReach = 50;      // metres above or below the pitch
inline constexpr float kLongestPass = 60;      // metres between neighbouring chain entries
inline constexpr float kSmallestMultipler = 0.05f;  // the aim then reaches ±20 m
inline constexpr float kLargestMultipler = 10;
inline constexpr float kSlowestKick = 2;       // m/s
inline constexpr float kFastestKick = 100;     // m/s

// One team-mate of the chain (or the goal at its end).
struct ChainEntryLayout {
  std::string name;
  engine::Vec3 position{0, 0, 0};  // world units; y is normally 0 (standing on the pitch)
};

// What a control point below the flight's root stands for.
enum class ControlPointRole { Kicker, Aim, Receiver };

// A control point of the ball's flight. The flight takes the points in name order, so the
// kicker's point must sort first, the aim marker second and the receiver's point last.
struct ControlPointLayout {
  std::string name;
  ControlPointRole role = ControlPointRole::Kicker;
};

// A trigger volume beside a defender that starts its dive when the ball enters it.
struct DiveZoneLayout {
  bool isRightSide = false;
  engine::Vec3 center{0, 1, 0};   // relative to the defender, world units
  engine::Vec3 size{1.5f, 2.5f, 1.5f};  // full extents, world units
};

// A defender: its start, its mode flags and what each mode needs.
struct DefenderLayout {
  std::string name;
  engine::Vec3 position{0, 0, 0};
  bool canMoveLeftRight = false;
  bool canDive = false;
  bool canMoveFarword = false;
  std::optional<engine::Vec3> leftMovePoint;   // required when canMoveLeftRight
  std::optional<engine::Vec3> rightMovePoint;  // required when canMoveLeftRight
  std::optional<engine::Vec3> farwordPoint;    // required when canMoveFarword
  float moveSpeed = 0.5f;                      // sideways approach rate, fraction per second
  std::vector<DiveZoneLayout> diveZones;
};

// A still obstacle that loses the level when the ball touches it (tagged "GameOver").
struct ObstacleLayout {
  enum class Shape { Box, Sphere, Capsule };
  std::string name;
  Shape shape = Shape::Box;
  engine::Vec3 position{0, 0, 0};
  engine::Vec3 size{1, 1, 1};  // box extents; sphere: x is the diameter; capsule: x diameter, y height
};

// One level layout, as read from its file.
struct LevelLayout {
  std::string file;   // path inside the assets folder, for messages ("levels/level_01.json")
  std::string name;   // shown to developers only
  float multipler = 0.2f;      // joystick axis divisor: the aim marker's x is axis / multipler
  float firstKickSpeed = 18;   // flight speed of the first kick, world units per second
  bool autostart = false;      // the ball flies its first path as soon as play starts
  float ballSpin = 540;        // ball spin while flying, degrees per second
  std::vector<ChainEntryLayout> chain;          // passing order; the last entry is "Goal"
  std::vector<ControlPointLayout> controlPoints;  // below the flight's root, any order
  std::vector<DefenderLayout> defenders;
  std::vector<engine::Vec3> coins;
  std::vector<ObstacleLayout> obstacles;

  // The control point of the given role (layouts that validated have each role once).
  const ControlPointLayout* ControlPoint(ControlPointRole role) const;
};

// Reads one layout from parsed JSON. On a fault returns nothing and fills *error.
std::optional<LevelLayout> ParseLevelLayout(const nlohmann::json& data, const std::string& file,
                                            LayoutError* error);
// Reads and parses one layout file (path on disk; `file` names it in messages).
std::optional<LevelLayout> LoadLevelLayoutFile(const std::string& path, const std::string& file,
                                               LayoutError* error);

// Every layout the index lists, in index order, and the files that were refused.
struct LevelCatalog {
  std::vector<LevelLayout> layouts;
  std::vector<LayoutError> errors;
  // Each file the index names, in its order, with what became of it: the entry of `layouts` it
  // loaded as, or the entry of `errors` that refused it.
  struct Listing {
    std::string file;  // as the index names it, e.g. "level_03.json"
    std::optional<size_t> layout;
    std::optional<size_t> error;
  };
  std::vector<Listing> listed;
};
// The file names "<levelsDir>/index.json" lists, in its order. A broken index (nothing comes
// back) or entry (left out) is added to `errors`, not logged.
std::vector<std::string> ReadLevelIndex(const std::string& levelsDir, std::vector<LayoutError>& errors);
// Loads "<levelsDir>/index.json" and the layouts it lists. Each refused file (and a broken
// index) is logged as an engine error naming the file, the member and the reason.
LevelCatalog LoadLevelCatalog(const std::string& levelsDir);
// The levels folder of the current runtime's assets ("<assets>/levels").
std::string LevelsFolder();

// ---- the builder ----

// What a built layout is hooked up to in its scene when it starts: the on-screen joystick that
// aims and kicks, the game camera that follows the ball, and the coin total the coins update.
// Any of them may be empty (tests build layouts on their own).
struct LevelLinks {
  engine::Ref<platform::Joystick> joystick;
  engine::Ref<TopDownCamera> camera;
  engine::Ref<engine::Text> coinText;
};

// Keeps a built layout fresh and hooked up. The pass chain's components are never reset, so
// every activation after the first replaces the layout's contents with a newly built copy; every
// activation (the first too) wires the joystick to the chain, shows it, and points the camera at
// the ball. Activation happens when the level controller picks this layout.
class LevelLayoutRoot : public engine::Component {
 public:
  LevelLayout layout;
  LevelLinks links;
  engine::Ref<engine::SceneObject> content;  // the built tree below this object

  int32_t builds() const { return builds_; }  // trees built so far (1 once built)
  PlayerController* chain() const;            // the content's pass chain, or nullptr

  // The failed pass again: the layout is built anew with the ball back at the feet of team-mate
  // `kicker` (the passes before it made, the kicks counted), the coins picked up so far gone, the
  // defenders back at their start, and everything hooked up again.
  void ReplayPass(int32_t kicker);

  // A new version of the layout (its file was edited): the next activation builds it. A layout
  // in play goes on as it was built until then.
  void Replace(LevelLayout next);

  void OnEnable() override;

 private:
  friend engine::SceneObject* BuildLevel(const LevelLayout&, engine::SceneObject*, const LevelLinks&);
  void Rebuild();
  void HookUp();
  int32_t builds_ = 0;
  bool played_ = false;
  bool stale_ = false;  // the layout changed since the content was built
};

// Puts the chain's ball at team-mate `kicker` with the flight points of its pass, as the passes
// before it would have left them (kicks counted, the kicker turned down the pitch).
void PlacePass(PlayerController& chain, int32_t kicker);

// What a player sees when no layout could be loaded, instead of an empty pitch: a panel
// "NoLevelsNotice" below parent (the gameplay overlay's canvas) saying that no level can be
// played and naming the first refused file with its fault. Returns the panel's object.
engine::SceneObject* BuildNoLevelsNotice(engine::SceneObject* parent, const LevelCatalog& catalog);
inline constexpr const char* kNoLevelsTitle = "No level can be played";

// Builds a layout below parent as an inactive root named after the layout file, carrying a
// LevelLayoutRoot; returns the root.
engine::SceneObject* BuildLevel(const LevelLayout& layout, engine::SceneObject* parent, const LevelLinks& links = {});
// Builds the layout's contents below parent, in one object "Content": the chain (team-mates and
// the goal), the flight points with the aim line, the ball, the pass-chain controller with the
// first pass placed, the defenders, the coins, the obstacles and the win celebration. The
// contents are built inactive and activated at the end, so their components wake complete.
engine::SceneObject* BuildLevelContent(const LevelLayout& layout, engine::SceneObject* parent,
                                       engine::Text* coinText = nullptr);

}  // namespace game
