// Level layouts: reading and checking the files, and building the object trees.
#include "game/level/level_builder.hpp"

#include <algorithm>
#include <map>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "engine/file_util.hpp"
#include "engine/json_parse.hpp"
#include "engine/log.hpp"
#include "engine/resources.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "football/camera_parent.hpp"
#include "football/coins.hpp"
#include "football/football_prefabs.hpp"
#include "football/parabola_controller.hpp"
#include "football/player_controller.hpp"
#include "football/top_down_camera.hpp"
#include "platform/touch_controls.hpp"

namespace fs = std::filesystem;

namespace game {


// ---- DataReader ----

DataFault::DataFault(std::string memberPath, const std::string& why)
    : std::runtime_error(why), member(std::move(memberPath)) {}

// Throws, so control never comes back to the caller. ParseRole() leans on this: it has no return
// after its last Fail(). The fault carries this reader's own path, for example
// "defenders[2].position", and the caller that catches it adds the file.
void DataReader::Fail(const std::string& why) const { throw DataFault(path_, why); }

// Faults the absent member rather than the object that lacks it. For the third defender,
// Missing("leftMovePoint", "canMoveLeftRight") reports "defenders[2].leftMovePoint" as missing,
// and names the flag that made it necessary.
void DataReader::Missing(const char* key, const char* because) const {
  throw DataFault(Join(key), std::string("is missing (required when ") + because + " is true)");
}

// A member set to null counts as absent, so an optional one can be switched off with null as well
// as by leaving it out. operator[] makes no such exception: it hands the null on, and the typed
// getter that follows refuses it.
bool DataReader::Has(const char* key) const { return v_.is_object() && v_.contains(key) && !v_.at(key).is_null(); }

// Each step down extends the path, so a fault raised deep in a file still says where it is. The
// absent-key fault uses the joined path, since there is no child reader to raise it.
DataReader DataReader::operator[](const char* key) const {
  if (!v_.is_object()) Fail("expected an object");
  if (!v_.contains(key)) throw DataFault(Join(key), "is missing");
  return DataReader(v_.at(key), Join(key));
}

std::string DataReader::String() const {
  if (!v_.is_string()) Fail("expected a string");
  return v_.get<std::string>();
}

std::string DataReader::Name() const {
  std::string s = String();
  if (s.empty()) Fail("must not be empty");
  return s;
}

float DataReader::Number() const {
  if (!v_.is_number()) Fail("expected a number");
  const double d = v_.get<double>();
  // Tested on the double, before the narrowing, so the value returned is finite and at most a
  // million either way.
  if (!std::isfinite(d) || std::abs(d) > 1e6) Fail("is out of range");
  return float(d);
}

float DataReader::Positive() const {
  // The test runs on the narrowed float, so a positive number too small for one, such as 1e-60,
  // has already become 0 and is refused too.
  const float f = Number();
  if (!(f > 0)) Fail("must be greater than 0");
  return f;
}

int32_t DataReader::Int(int32_t min, int32_t max) const {
  // The JSON type decides, not the value: 3 passes, while 3.0 is stored as a floating-point number
  // and is refused.
  if (!v_.is_number_integer()) Fail("expected a whole number");
  // Held in 64 bits until the range check is done. Narrowed first, 5000000000 would wrap to
  // 705032704 and could pass as a legal value.
  const int64_t i = v_.get<int64_t>();
  if (i < min || i > max) Fail("must be between " + std::to_string(min) + " and " + std::to_string(max));
  return int32_t(i);
}

bool DataReader::Bool() const {
  if (!v_.is_boolean()) Fail("expected true or false");
  return v_.get<bool>();
}

engine::Vec3 DataReader::Vec3() const {
  if (!v_.is_array() || v_.size() != 3) Fail("expected an array of 3 numbers");
  engine::Vec3 out;
  // Each element gets a reader of its own, so a bad one is reported as "position[1]" and not as
  // the whole array, and Number()'s range limit applies to every component.
  for (int i = 0; i < 3; ++i) out[i] = DataReader(v_[size_t(i)], path_ + "[" + std::to_string(i) + "]").Number();
  return out;
}

engine::Color DataReader::Color() const {
  const std::string s = String();
  // Checking the whole form first means the two std::stoul calls below see hex digits only and
  // cannot throw. The cast matters because isxdigit is undefined for a negative char, which a
  // non-ASCII byte can be.
  const bool hex = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                   std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  if (!hex) Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
  const uint32_t rgb = uint32_t(std::stoul(s.substr(1, 6), nullptr, 16));
  // "#3E9B4F" has no alpha digits and is opaque. "#3E9B4F80" takes its last two digits, 0x80 =
  // 128, for an alpha of 128 / 255, about 0.5.
  const float alpha = s.size() == 9 ? float(std::stoul(s.substr(7, 2), nullptr, 16)) / 255.0f : 1.0f;
  return engine::Color::FromHex(rgb, alpha);
}

// x and z are limited one at a time, so the allowed ground is a square around the pitch centre,
// and height has a limit of its own. Use this for places in the level and plain Vec3() for sizes
// and offsets, which these limits do not suit.
engine::Vec3 DataReader::Position() const {
  const engine::Vec3 p = Vec3();
  if (std::abs(p.x) > kPitchReach || std::abs(p.z) > kPitchReach)
    Fail("is further than " + std::to_string(int(kPitchReach)) + " m from the pitch centre");
  if (std::abs(p.y) > kHeightReach) Fail("is more than " + std::to_string(int(kHeightReach)) + " m off the pitch");
  return p;
}

// Elements keep their index in the path ("chain[2]"). An empty array is accepted here and gives an
// empty list, so callers that need a minimum check the count themselves.
std::vector<DataReader> DataReader::Array() const {
  if (!v_.is_array()) Fail("expected an array");
  std::vector<DataReader> out;
  for (size_t i = 0; i < v_.size(); ++i) out.emplace_back(v_[i], path_ + "[" + std::to_string(i) + "]");
  return out;
}

// Call this before reading an object's members. Optional members fall back to a default when
// absent, so without this check a misspelt one would be ignored without a word. A new member has
// to be added to its caller's list or files using it are refused.
void DataReader::OnlyKeys(std::initializer_list<const char*> known) const {
  if (!v_.is_object()) Fail("expected an object");
  for (auto it = v_.begin(); it != v_.end(); ++it) {
    if (std::none_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; }))
      throw DataFault(Join(it.key()), "is not a known member");
  }
}

// The top-level object has an empty path, which keeps its members as "name" instead of ".name".
std::string DataReader::Join(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }

// Returns nothing when the file cannot be read or parsed, and explains why in error if one is
// given. The error's member stays empty because the fault belongs to the whole file. The file
// argument is only the name used in reports; path is what gets opened.
std::optional<nlohmann::json> ReadDataFile(const std::string& path, const std::string& file, LayoutError* error) {
  std::string why;
  const std::optional<std::string> text = engine::ReadFile(path, &why, engine::kMaxReadBytes, engine::FinalLink::Follow);
  if (!text) {
    if (error) *error = {file, "", "cannot be read (" + why + ")"};
    return std::nullopt;
  }
  return ParseDataText(*text, file, error);
}

std::optional<nlohmann::json> ParseDataText(const std::string& text, const std::string& file, LayoutError* error) {
  try {
    return engine::ParseJson(text);
  } catch (const nlohmann::json::exception& e) {
    // Syntax errors, and numbers too large for a double ("1e999"), which the parser reports as
    // out of range rather than as a parse error.
    if (error) *error = {file, "", std::string("is not valid JSON (") + e.what() + ")"};
    return std::nullopt;
  }
}

// ---- reading layouts ----

namespace {


ControlPointRole ParseRole(const DataReader& r) {
  const std::string s = r.String();
  if (s == "kicker") return ControlPointRole::Kicker;
  if (s == "aim") return ControlPointRole::Aim;
  if (s == "receiver") return ControlPointRole::Receiver;
  r.Fail("expected \"kicker\", \"aim\" or \"receiver\"");
}

const char* RoleName(ControlPointRole role) {
  switch (role) {
    case ControlPointRole::Kicker: return "kicker";
    case ControlPointRole::Aim: return "aim";
    case ControlPointRole::Receiver: return "receiver";
  }
  // Reached only by a value outside the enum; the switch covers each role.
  return "?";
}

// The order of the entries is the order of play: the first has the ball, each one passes to the
// next, and the last is the goal. BuildLevelContent() relies on both the minimum of two and the
// goal being last.
void ParseChain(const DataReader& r, LevelLayout& out) {
  std::set<std::string> names;
  const std::vector<DataReader> entries = r.Array();
  if (entries.size() < 2) r.Fail("needs at least two entries (a kicker and the goal)");
  for (const DataReader& e : entries) {
    e.OnlyKeys({"name", "position"});
    ChainEntryLayout entry{e["name"].Name(), e["position"].Position()};
    // insert() reports false when the name is already in the set, so the fault lands on the second
    // use of it.
    if (!names.insert(entry.name).second) e["name"].Fail("repeats the name \"" + entry.name + "\"");
    out.chain.push_back(std::move(entry));
  }
  if (out.chain.back().name != "Goal") entries.back()["name"].Fail("the last entry must be named \"Goal\"");
  // Distance is measured over the ground and ignores height: (0, 0, 0) and (3, 5, 4) are 5 apart.
  // A fault goes to the later of the two entries. The index serves both lists because the loop
  // above added one chain entry for each reader.
  for (size_t i = 1; i < out.chain.size(); ++i) {
    const engine::Vec3 a = out.chain[i - 1].position, b = out.chain[i].position;
    const float apart = std::hypot(a.x - b.x, a.z - b.z);
    if (apart < 2.0f) entries[i]["position"].Fail("is closer than 2 units to the entry before it");
    if (apart > kLongestPass)
      entries[i]["position"].Fail("is more than " + std::to_string(int(kLongestPass)) +
                                  " m from the entry before it (a pass that long takes too long)");
  }
}

// Exactly three points with no role repeated means each role is present once, so
// LevelLayout::ControlPoint() finds all three in a layout that passed here.
void ParseControlPoints(const DataReader& r, LevelLayout& out) {
  const std::vector<DataReader> points = r.Array();
  if (points.size() != 3) r.Fail("needs exactly three points: kicker, aim and receiver");
  std::set<std::string> names;
  bool seen[3] = {false, false, false};
  for (const DataReader& p : points) {
    p.OnlyKeys({"name", "role"});
    ControlPointLayout point{p["name"].Name(), ParseRole(p["role"])};
    if (!names.insert(point.name).second) p["name"].Fail("repeats the name \"" + point.name + "\"");
    // The role's numeric value is the index, so the enumerators must stay within 0 to 2 for this
    // array. A fourth role needs a larger array, a new count above and a place in the order below.
    if (seen[int(point.role)]) p["role"].Fail(std::string("repeats the role \"") + RoleName(point.role) + "\"");
    seen[int(point.role)] = true;
    out.controlPoints.push_back(std::move(point));
  }
  // The flight takes its points in name order: kicker, then aim, then receiver.
  std::vector<ControlPointLayout> sorted = out.controlPoints;
  // Sorts a copy, so the layout keeps the file's order. The comparison goes character by
  // character: "P10" comes before "P2". A kicker "A", receiver "B" and aim "C" sort as kicker,
  // receiver, aim and are refused, while "A", "C" and "B" pass.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  const ControlPointRole order[3] = {ControlPointRole::Kicker, ControlPointRole::Aim, ControlPointRole::Receiver};
  for (int i = 0; i < 3; ++i) {
    if (sorted[size_t(i)].role != order[i])
      r.Fail("names must sort kicker, aim, receiver; they sort " + std::string(RoleName(sorted[0].role)) + ", " +
             RoleName(sorted[1].role) + ", " + RoleName(sorted[2].role));
  }
}

DiveZoneLayout ParseDiveZone(const DataReader& r) {
  r.OnlyKeys({"side", "center", "size"});
  DiveZoneLayout zone;
  const std::string side = r["side"].String();
  if (side != "left" && side != "right") r["side"].Fail("expected \"left\" or \"right\"");
  zone.isRightSide = side == "right";
  // Read with Vec3(), so the pitch limits of Position() do not apply to a zone's centre.
  zone.center = r["center"].Vec3();
  zone.size = r["size"].Vec3();
  if (zone.size.x <= 0 || zone.size.y <= 0 || zone.size.z <= 0) r["size"].Fail("every extent must be greater than 0");
  return zone;
}

DefenderLayout ParseDefender(const DataReader& r) {
  r.OnlyKeys({"name", "position", "canMoveLeftRight", "canDive", "canMoveFarword", "leftMovePoint",
              "rightMovePoint", "farwordPoint", "moveSpeed", "diveZones"});
  DefenderLayout d;
  d.name = r["name"].Name();
  d.position = r["position"].Position();
  d.canMoveLeftRight = r.BoolOr("canMoveLeftRight", false);
  d.canDive = r.BoolOr("canDive", false);
  d.canMoveFarword = r.BoolOr("canMoveFarword", false);
  // Points are read and checked whenever they are given, even if the flag that uses them is off.
  // The tests below cover the other direction: a flag that is on must have its points.
  if (r.Has("leftMovePoint")) d.leftMovePoint = r["leftMovePoint"].Position();
  if (r.Has("rightMovePoint")) d.rightMovePoint = r["rightMovePoint"].Position();
  if (r.Has("farwordPoint")) d.farwordPoint = r["farwordPoint"].Position();
  if (d.canMoveLeftRight) {
    if (!d.leftMovePoint) r.Missing("leftMovePoint", "canMoveLeftRight");
    if (!d.rightMovePoint) r.Missing("rightMovePoint", "canMoveLeftRight");
  }
  if (d.canMoveFarword && !d.farwordPoint) r.Missing("farwordPoint", "canMoveFarword");
  // Zero is a legal speed here, which is why this does not use Positive(). Without the member the
  // layout's default stays.
  if (r.Has("moveSpeed")) {
    d.moveSpeed = r["moveSpeed"].Number();
    if (d.moveSpeed < 0) r["moveSpeed"].Fail("must not be negative");
  }
  if (r.Has("diveZones"))
    for (const DataReader& z : r["diveZones"].Array()) d.diveZones.push_back(ParseDiveZone(z));
  return d;
}

ObstacleLayout ParseObstacle(const DataReader& r) {
  r.OnlyKeys({"name", "shape", "position", "size"});
  ObstacleLayout o;
  o.name = r["name"].Name();
  // A missing shape means a box. The size has three positive extents whichever shape is chosen.
  const std::string shape = r.Has("shape") ? r["shape"].String() : "box";
  if (shape == "box") o.shape = ObstacleLayout::Shape::Box;
  else if (shape == "sphere") o.shape = ObstacleLayout::Shape::Sphere;
  else if (shape == "capsule") o.shape = ObstacleLayout::Shape::Capsule;
  else r["shape"].Fail("expected \"box\", \"sphere\" or \"capsule\"");
  o.position = r["position"].Position();
  o.size = r["size"].Vec3();
  if (o.size.x <= 0 || o.size.y <= 0 || o.size.z <= 0) r["size"].Fail("every extent must be greater than 0");
  return o;
}

// The first fault ends the parse by exception, so a file reports one problem at a time and a
// half-filled layout never gets out. ParseLevelLayout() is where the exception is caught.
LevelLayout ParseLayout(const DataReader& r, const std::string& file) {
  r.OnlyKeys({"name", "multipler", "firstKickSpeed", "autostart", "ballSpin", "chain", "parabolaRoot", "defenders",
              "coins", "obstacles"});
  LevelLayout out;
  out.file = file;
  out.name = r["name"].Name();
  if (r.Has("multipler")) {
    out.multipler = r["multipler"].Positive();
    // The limits are written out as text in the message, here and for the kick speed below, so
    // changing one of the constants means changing its message too.
    if (out.multipler < kSmallestMultipler || out.multipler > kLargestMultipler)
      r["multipler"].Fail("must be from 0.05 (the aim reaches 20 m to each side) to 10");
  }
  if (r.Has("firstKickSpeed")) {
    out.firstKickSpeed = r["firstKickSpeed"].Positive();
    if (out.firstKickSpeed < kSlowestKick || out.firstKickSpeed > kFastestKick)
      r["firstKickSpeed"].Fail("must be from 2 to 100 m/s");
  }
  out.autostart = r.BoolOr("autostart", false);
  out.ballSpin = r.NumberOr("ballSpin", out.ballSpin);
  ParseChain(r["chain"], out);
  ParseControlPoints(r["parabolaRoot"], out);
  const std::vector<DataReader> defenders = r["defenders"].Array();
  if (defenders.empty()) r["defenders"].Fail("needs at least one defender");
  // Defender names are held against the chain, the flight points and the defenders before them. A
  // defender called "Goal" is therefore refused, as the chain always ends with that name.
  std::set<std::string> names;
  for (const ChainEntryLayout& e : out.chain) names.insert(e.name);
  for (const ControlPointLayout& p : out.controlPoints) names.insert(p.name);
  for (const DataReader& d : defenders) {
    out.defenders.push_back(ParseDefender(d));
    if (!names.insert(out.defenders.back().name).second) d["name"].Fail("repeats the name \"" + out.defenders.back().name + "\"");
  }
  if (r.Has("coins"))
    for (const DataReader& c : r["coins"].Array()) out.coins.push_back(c.Position());
  if (r.Has("obstacles"))
    for (const DataReader& o : r["obstacles"].Array()) out.obstacles.push_back(ParseObstacle(o));
  return out;
}

// Index entries are plain file names inside the levels folder: no folders, no way out of it.
bool IsPlainFileName(const std::string& name) {
  // The empty test has to come first, since front() on an empty string is undefined. "level1.json"
  // passes; "../level1.json" fails on the slash, and ".hidden" on its leading dot.
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name != "." && name != ".." && name.front() != '.';
}

}  // namespace

// The pointer leads into controlPoints, so it lasts only until that list changes or the layout
// goes away. It is null when no point has the role.
const ControlPointLayout* LevelLayout::ControlPoint(ControlPointRole role) const {
  for (const ControlPointLayout& p : controlPoints)
    if (p.role == role) return &p;
  return nullptr;
}

std::string LayoutError::ToString() const {
  std::string s = file;
  // With a member this reads "levels/a.json: chain[1].name: must not be empty"; without one, the
  // file is followed directly by the reason.
  if (!member.empty()) s += ": " + member;
  return s + ": " + reason;
}

// The border between the throwing readers and callers that expect an optional. DataFault derives
// from std::runtime_error, so its handler must stay ahead of the general one, or the member's path
// would be lost from the report.
std::optional<LevelLayout> ParseLevelLayout(const nlohmann::json& data, const std::string& file, LayoutError* error) {
  try {
    return ParseLayout(DataReader(data, ""), file);
  } catch (const DataFault& f) {
    if (error) *error = {file, f.member, f.what()};
  } catch (const std::exception& e) {
    if (error) *error = {file, "", e.what()};
  }
  return std::nullopt;
}

std::optional<LevelLayout> LoadLevelLayoutFile(const std::string& path, const std::string& file, LayoutError* error) {
  // Every level start reads the whole catalog; a file is read each time, but parsed again only
  // when its bytes (or the name it is reported under) changed since it was last parsed.
  struct Parsed {
    std::string text;
    std::string file;
    // Empty when the file was refused; error then holds the reason. Refusals are remembered like
    // successes, so an unchanged bad file gives the same report again without a new parse.
    std::optional<LevelLayout> layout;
    LayoutError error;
  };
  // Shared by all calls and not locked, so calls must not overlap on different threads.
  static std::map<std::string, Parsed> parsed;
  std::string why;
  std::optional<std::string> text = engine::ReadFile(path, &why, engine::kMaxReadBytes, engine::FinalLink::Follow);
  if (!text) {
    if (error) *error = {file, "", "cannot be read (" + why + ")"};
    return std::nullopt;
  }
  if (auto it = parsed.find(path); it != parsed.end() && it->second.text == *text && it->second.file == file) {
    if (!it->second.layout && error) *error = it->second.error;
    return it->second.layout;
  }
  Parsed p;
  p.file = file;
  if (const std::optional<nlohmann::json> data = ParseDataText(*text, file, &p.error))
    p.layout = ParseLevelLayout(*data, file, &p.error);
  if (!p.layout && error) *error = p.error;
  // Copied out before the entry is moved into the map, so the caller's layout is its own and the
  // clear() below, now or in a later call, cannot touch it.
  std::optional<LevelLayout> out = p.layout;
  if (parsed.size() >= 256) parsed.clear();  // a bound on what the folder can make us keep
  // The text is moved only now because the parse above still needed it.
  p.text = std::move(*text);
  parsed[path] = std::move(p);
  return out;
}

std::string LevelsFolder() { return engine::Resources::AssetPath("levels"); }

// Faults are kept at two levels. A bad entry costs only itself, while an unreadable file, an
// unknown member or a "layouts" that is not an array yields no names at all. Names come back in
// file order, and one listed twice is returned twice.
std::vector<std::string> ReadLevelIndex(const std::string& levelsDir, std::vector<LayoutError>& errors) {
  const std::string indexName = "levels/index.json";
  LayoutError error;
  const std::optional<nlohmann::json> index = ReadDataFile((fs::path(levelsDir) / "index.json").string(), indexName, &error);
  if (!index) {
    errors.push_back(std::move(error));
    return {};
  }
  std::vector<std::string> files;
  try {
    const DataReader r(*index, "");
    r.OnlyKeys({"layouts"});
    for (const DataReader& entry : r["layouts"].Array()) {
      try {
        std::string name = entry.String();
        if (!IsPlainFileName(name)) entry.Fail("must be a file name inside the levels folder");
        files.push_back(std::move(name));
      } catch (const DataFault& f) {
        errors.push_back({indexName, f.member, f.what()});  // this entry only; the others still load
      }
    }
  } catch (const DataFault& f) {
    errors.push_back({indexName, f.member, f.what()});
    return {};
  }
  return files;
}

// Every name in the index gets a listing, in index order, that points to either a layout or an
// error by position. With no index errors and the second of three files refused, the listings hold
// layout 0, error 0 and layout 1. Index errors are recorded first and have no listing, so they
// shift the error positions.
LevelCatalog LoadLevelCatalog(const std::string& levelsDir) {
  LevelCatalog out;
  auto refuse = [&out](LayoutError e) {
    engine::Log::Error("Level layout refused: " + e.ToString());
    out.errors.push_back(std::move(e));
  };
  std::vector<LayoutError> indexErrors;
  const std::vector<std::string> files = ReadLevelIndex(levelsDir, indexErrors);
  for (LayoutError& e : indexErrors) refuse(std::move(e));
  LayoutError error;
  for (const std::string& name : files) {
    // This reference stays valid for the rest of the pass because only layouts and errors grow
    // below, not listed.
    LevelCatalog::Listing& listing = out.listed.emplace_back(LevelCatalog::Listing{name, {}, {}});
    if (auto layout = LoadLevelLayoutFile((fs::path(levelsDir) / name).string(), "levels/" + name, &error)) {
      listing.layout = out.layouts.size();
      out.layouts.push_back(std::move(*layout));
    } else {
      // Taken before refuse() appends, so it is the position the error is about to get. The error
      // variable may be moved from and used again, since every failed load assigns it anew.
      listing.error = out.errors.size();
      refuse(std::move(error));
    }
  }
  return out;
}

// ---- building ----

namespace {

football::ObstacleShape ShapeOf(ObstacleLayout::Shape shape) {
  switch (shape) {
    case ObstacleLayout::Shape::Box: return football::ObstacleShape::Box;
    case ObstacleLayout::Shape::Sphere: return football::ObstacleShape::Sphere;
    case ObstacleLayout::Shape::Capsule: return football::ObstacleShape::Capsule;
  }
  // Reached only by a value outside the enum.
  return football::ObstacleShape::Box;
}

std::string RootName(const LevelLayout& layout) {
  // "levels/level_03.json" gives "level_03". A layout that came from no file uses its own name.
  if (layout.file.empty()) return layout.name;
  return fs::path(layout.file).stem().string();
}

}  // namespace

// Builds everything under an inactive object and switches it on last, so no part is active in the
// hierarchy before the others it is linked to exist. The layout must have at least one chain
// entry, as front() and back() are taken without a check; parsed layouts have two or more.
engine::SceneObject* BuildLevelContent(const LevelLayout& layout, engine::SceneObject* parent, engine::Text* coinText) {
  engine::SceneObject* content = engine::SceneObject::Create("Content", parent);
  content->SetActive(false);

  // The chain: every team-mate faces down the pitch; the goal's mouth faces the play.
  football::PassChainDesc chain;
  // Stops before the last entry, which becomes the goal instead of a team-mate. Writing the test
  // as i + 1 avoids size() - 1, which would wrap round for an empty chain.
  for (size_t i = 0; i + 1 < layout.chain.size(); ++i)
    chain.players.push_back(football::MakeTeamMate(content, layout.chain[i].name, layout.chain[i].position));
  const engine::Vec3 goalAt = layout.chain.back().position;
  chain.players.push_back(football::MakeGoal(content, goalAt));

  football::FlightPointNames names;
  if (auto* p = layout.ControlPoint(ControlPointRole::Kicker)) names.kicker = p->name;
  if (auto* p = layout.ControlPoint(ControlPointRole::Aim)) names.aim = p->name;
  if (auto* p = layout.ControlPoint(ControlPointRole::Receiver)) names.receiver = p->name;
  chain.points = football::MakeFlightPoints(content, names);

  football::BallDesc ball;
  // The ball starts at the first team-mate's x and z, but at a fixed height: the y written in the
  // layout is not used for it.
  ball.position = {layout.chain.front().position.x, 0.05f, layout.chain.front().position.z};
  ball.flightRoot = chain.points.root;
  ball.firstKickSpeed = layout.firstKickSpeed;
  ball.spin = layout.ballSpin;
  chain.ball = football::MakeBall(content, ball);
  if (chain.ball.flight) chain.ball.flight->Autostart = layout.autostart;
  chain.multipler = layout.multipler;
  chain.celebration = football::MakeWinCelebration(content, goalAt);
  if (PlayerController* pc = football::MakePassChain(content, chain)) football::PlaceFirstPass(*pc);

  std::vector<football::DefenderDesc> defenders;
  for (const DefenderLayout& d : layout.defenders) {
    football::DefenderDesc desc;
    desc.name = d.name;
    desc.position = d.position;
    desc.canMoveLeftRight = d.canMoveLeftRight;
    desc.canDive = d.canDive;
    desc.canMoveFarword = d.canMoveFarword;
    desc.leftMovePoint = d.leftMovePoint;
    desc.rightMovePoint = d.rightMovePoint;
    desc.farwordPoint = d.farwordPoint;
    desc.moveSpeed = d.moveSpeed;
    for (const DiveZoneLayout& z : d.diveZones) desc.diveZones.push_back({z.isRightSide, z.center, z.size});
    defenders.push_back(std::move(desc));
  }
  football::MakeDefenders(content, defenders);

  if (!layout.coins.empty()) {
    // One pickup effect is made and shared by all the coins, and none when the level has no coins.
    engine::SceneObject* burst = football::MakeCoinPickupEffect(content);
    for (const engine::Vec3& at : layout.coins) football::MakeCoin(content, at, burst, coinText);
  }
  for (const ObstacleLayout& o : layout.obstacles)
    football::MakeObstacle(content, o.name, ShapeOf(o.shape), o.position, o.size);

  content->SetActive(true);
  return content;
}

engine::SceneObject* BuildNoLevelsNotice(engine::SceneObject* parent, const LevelCatalog& catalog) {
  namespace ui = engine::ui;
  engine::Image* panel = ui::MakeImage(parent, "NoLevelsNotice", ui::Place::Center({960, 640}),
                                       engine::Color::FromHex(0x1E272E, 0.92f));
  engine::SceneObject* o = &panel->gameObject();
  ui::MakeText(o, "Title", kNoLevelsTitle, ui::Place::At({0.5f, 1}, {900, 140}, {0, -40}), 64);
  // Only the first error is shown, and index errors come first in the catalog, so a broken index
  // is what the player sees before any refused layout.
  const std::string why = catalog.errors.empty() ? std::string("The level folder lists no layout.")
                                                 : "Every level layout was refused. The first one: " +
                                                       catalog.errors.front().ToString();
  ui::MakeText(o, "Reason", why, ui::Place::Stretch(50, 140, 50, 200), 36);
  ui::MakeText(o, "Hint", "The log names every refused file, the member at fault and why.",
               ui::Place::At({0.5f, 0}, {900, 100}, {0, 30}), 30, engine::Color::FromHex(0xB2BEC3));
  return o;
}

// The root is inactive before the component is added and stays so on return; the caller activates
// it to play. The content is built here already, so the first activation can use it without
// building again.
engine::SceneObject* BuildLevel(const LevelLayout& layout, engine::SceneObject* parent, const LevelLinks& links) {
  engine::SceneObject* root = engine::SceneObject::Create(RootName(layout), parent);
  root->SetActive(false);
  auto* keeper = root->AddComponent<LevelLayoutRoot>();
  keeper->layout = layout;
  keeper->links = links;
  keeper->content = BuildLevelContent(layout, root, links.coinText.get());
  keeper->builds_ = 1;
  return root;
}

// Looked up on each call, because Rebuild() replaces the content and a pointer kept from before
// would belong to the destroyed one.
PlayerController* LevelLayoutRoot::chain() const {
  return content ? content->GetComponentInChildren<PlayerController>(true) : nullptr;
}

void LevelLayoutRoot::OnEnable() {
  // The content from BuildLevel() serves the first activation. Every later one rebuilds, so a
  // level played before starts fresh, and so does one whose layout was replaced before its first
  // play.
  if (played_ || stale_) Rebuild();
  played_ = true;
  HookUp();
}

// Changes only the stored layout. What is on the pitch stays until the next OnEnable() or
// ReplayPass() rebuilds it.
void LevelLayoutRoot::Replace(LevelLayout next) {
  layout = std::move(next);
  stale_ = true;
}

void PlacePass(PlayerController& chain, int32_t kicker) {
  // The last player is the goal and cannot kick, hence the 2. Three team-mates and a goal give 4 -
  // 2 = 2, so a kicker of 5 becomes 2. A chain with fewer than two players gives a negative number
  // and is left alone.
  const int32_t last = int32_t(chain.players.size()) - 2;
  if (last < 0) return;
  kicker = std::clamp(kicker, 0, last);
  if (kicker == 0) {
    football::PlaceFirstPass(chain);
    return;
  }
  // The hand-over after a flight does the rest: the kicker before is where the chain stood.
  chain.currentPlayerIndex = kicker - 1;
  // For kicker 2 the chain is put at player 1 with turnCounter 3 and kickCounter 2, and the call
  // below then moves it on to player 2. All three values have to be in place before that call.
  chain.turnCounter = kicker + 1;
  chain.kickCounter = kicker;
  chain.swtichToNextPlayer();
}

// The order matters: the coins are read before Rebuild() destroys them, the pass is placed on the
// new chain, and HookUp() comes last so the joystick and camera get the new ball.
void LevelLayoutRoot::ReplayPass(int32_t kicker) {
  // The coins picked up stay picked up (they were paid): remember them by their order.
  std::vector<bool> taken;
  if (content)
    for (Coins* coin : content->GetComponentsInChildren<Coins>(true)) taken.push_back(coin->enter);
  Rebuild();
  if (PlayerController* pc = chain()) PlacePass(*pc, kicker);
  if (content) {
    const std::vector<Coins*> coins = content->GetComponentsInChildren<Coins>(true);
    // Old and new coins match by position because both come from the layout's list. The second
    // bound covers a layout replaced in between, which may have more or fewer coins than before.
    for (size_t i = 0; i < coins.size() && i < taken.size(); ++i)
      if (taken[i]) {
        coins[i]->enter = true;
        coins[i]->gameObject().SetActive(false);
      }
  }
  HookUp();
}

void LevelLayoutRoot::Rebuild() {
  // The old content goes at once, not later, so the root never holds two chains for chain() to
  // choose between.
  if (content) engine::DestroyImmediate(content.get());
  content = BuildLevelContent(layout, &gameObject(), links.coinText.get());
  ++builds_;
  stale_ = false;
}

// Must run after every Rebuild(), since the joystick and camera would otherwise still refer to the
// destroyed ball. A chain with a ball is required; the joystick and camera links are optional and
// skipped when empty.
void LevelLayoutRoot::HookUp() {
  PlayerController* pc = chain();
  if (!pc || !pc->ballRig) {
    engine::Log::Error("Level \"" + gameObject().name() + "\" has no pass chain with a ball");
    return;
  }
  engine::SceneObject& ball = pc->ballRig->gameObject();
  if (platform::Joystick* stick = links.joystick.get()) {
    if (auto* flight = ball.GetComponent<ParabolaController>()) football::WireJoystick(*stick, *pc, *flight);
    // The joystick may be hidden (the last level ended with it down), so the chain gets it
    // directly instead of searching the active objects for it.
    pc->JoyStick = &stick->gameObject();
    stick->gameObject().SetActive(true);
  }
  if (TopDownCamera* camera = links.camera.get()) {
    // Both targets start on the ball. If a CameraFraming drives this camera, its Follow() points
    // them at its own focus object once it picks up the new chain.
    camera->target = &ball;
    if (camera->controller) camera->controller->target = &ball;
    // A caught ball switches the camera's own placement off; a new level switches it back on.
    camera->SetEnabled(true);
  }
}

}  // namespace game
