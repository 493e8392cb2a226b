// Command-line parsing for passchain.
#include "game/app/command_line.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "core/endpoints.hpp"

namespace game {
namespace {

// Numbers are written as they are meant: no blanks around them, no sign where none belongs.
bool Bare(const std::string& text) {
  // The empty test comes first because front() and back() need a character. The casts are needed
  // because isspace is undefined for negative char values. strtod skips leading blanks by itself,
  // so " 5" would pass without this test.
  return !text.empty() && !std::isspace(static_cast<unsigned char>(text.front())) &&
         !std::isspace(static_cast<unsigned char>(text.back()));
}

// Takes what strtod takes, signs and exponents included: "1e-2" gives 0.01. Callers test the range
// themselves. The decimal point follows the C locale in force. On failure out is left as it was.
bool ParseDouble(const std::string& text, double& out) {
  if (!Bare(text)) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old value would
  // look like a failure.
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // The end test refuses trailing text such as "0.5s", and isfinite refuses "inf" and "nan", which
  // strtod accepts.
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool ParseUnsigned(const std::string& text, uint64_t& out) {
  // Digits only, because strtoull would also take blanks and signs and turn "-1" into the largest
  // value.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // Catches overflow: 18446744073709551616, one above the 64-bit maximum, sets errno.
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  out = v;
  return true;
}

// The argument as it may be shown in a one-line error: control characters become '?'.
std::string Printable(const std::string& text) { return Endpoints::Printable(text); }

// Why dir cannot be the assets folder, or empty when it can: it must hold the game's resources.
std::string AssetsProblem(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path root(dir);
  if (!std::filesystem::is_directory(root, ec)) return "no such folder";
  // is_directory follows links, so these folders may be links to folders. With the error code
  // passed in, a path that cannot be examined counts as missing instead of throwing.
  if (!std::filesystem::is_directory(root / "resources", ec) || !std::filesystem::is_directory(root / "levels", ec))
    return "it has no resources/ and levels/ folders";
  return {};
}

}  // namespace

const char* Usage() {
  // The ranges and defaults in this text repeat values tested in ParseCommandLine, such as 0.25 to
  // 1 for the scale and 3 levels for the bot, so a change there needs one here.
  return "usage: passchain [options]\n"
         "Pass Chain: pass the ball down the chain of players, past the defenders, into the goal.\n"
         "\n"
         "  --headless                no window and no audio device; frames on a fixed clock\n"
         "  --fixed-dt SECONDS        frame time of the headless clock, 0.001 to 1 (default 1/60)\n"
         "  --realtime                pace headless frames at wall-clock speed (default: as fast as possible)\n"
         "  --seconds S               stop after S seconds of unscaled game time\n"
         "  --autoplay [N]            a bot plays N levels (default 3) from the main menu, then the game stops\n"
         "                            and prints a one-line JSON summary\n"
         "  --data-dir DIR            persistent data folder\n"
         "  --assets DIR              resource folder (default: found beside the executable)\n"
         "  --studio-server URL       base address of the studio server\n"
         "  --region-server URL       base address of the consent-region service\n"
         "  --platform NAME           store channel override (Google, Apple, Amazon, UDP)\n"
         "  --orientation portrait|landscape\n"
         "  --window-size WxH         window (or offscreen frame) size in pixels, e.g. 1280x600\n"
         "  --frame-limit FPS         most frames a second a window draws (default: the display's rate; 0: no limit)\n"
         "  --frame-stats FILE        write every drawn frame's timing to FILE (TSV) and a summary a scene to the log\n"
         "  --render-scale auto|S     resolution of the 3D scene: auto (default) lowers it to hold the display's rate\n"
         "                            on a software rasterizer; S from 0.25 to 1 pins it (1: the window's own)\n"
         "  --seed N                  seed of the random generator\n"
         "  --screenshot FILE[@T]     write a PNG of the frame at game time T (default: last frame);\n"
         "                            may be given more than once\n"
         "  --log FILE                also write the engine log to FILE\n"
         "  --balance N               the bot plays every layout N times and reports win rates and loss causes\n"
         "  --report DIR              where --balance writes balance.json and balance.svg (default out/)\n"
         "  --compare OLD.json        with --balance: mark each layout harder, easier or the same as in OLD.json\n"
         "  --record FILE             write the run to FILE as it plays (window or headless)\n"
         "  --replay FILE             play the run recorded in FILE again (no bot, no network); exit 0 when\n"
         "                            it ends as recorded, 3 when it diverges, 2 when FILE cannot be used\n"
         "  --watch-levels            in a window: reload a layout file when it changes and restart the level\n"
         "  --version, --help\n"
         "\n"
         "Keys in the window: hold Space or Enter and steer with the arrow keys or A / D to aim (or drag\n"
         "the on-screen joystick), release to kick; Esc pauses a level and closes a dialogue; F11 toggles\n"
         "full screen; F12 saves a screenshot into ~/Pictures/Pass Chain/; F9 writes a bug report (the run's\n"
         "recording, the log's tail, a screenshot) into the data folder's bug-reports/; P shakes the camera.\n"
         "A game controller: left stick aims, A kicks, Start pauses.\n"
         "\n"
         "Data folder (progress, settings, window placement) unless --data-dir gives one:\n"
         "  $XDG_DATA_HOME/VelmarInteractive/Pass Chain/, or ~/.local/share/VelmarInteractive/Pass Chain/\n"
         "\n"
         "Exit status:\n"
         "  0  the game ran and was quit, or --help / --version\n"
         "  1  the game could not start or finish: no display without --headless, no usable data folder\n"
         "     (or another game already uses it), no graphics, a --screenshot picture not written\n"
         "  2  bad arguments (an unknown option or a bad value), the --log file cannot be opened, or the\n"
         "     --replay file cannot be used (damaged, cut short, or from another version)\n"
         "  3  --replay: the run went another way than the recording at some frame\n";
}

// Reads the options from left to right, then checks which of them go together. The program name
// must not be in args, since entry 0 is already read as an option. The first problem ends the
// parse with error set, and the options then hold only what was read so far. A repeated option
// replaces its earlier value, except --screenshot, which adds a picture.
ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult r;
  GameOptions& o = r.options;
  // Returns a copy of the result with the message set, so "return fail(...)" both records the
  // problem and leaves the parser.
  auto fail = [&](std::string msg) {
    r.error = std::move(msg);
    return r;
  };
  // Remembers that --report was given, for the check after the loop that it comes with --balance.
  bool reportGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Options that take a value accept it as the next argument or after '='.
    std::string name = a, inlineValue;
    bool hasInline = false;
    if (a.rfind("--", 0) == 0) {
      // The first '=' ends the name, so "--log=a=b.txt" gives the name "--log" and the value
      // "a=b.txt".
      const size_t eq = a.find('=');
      if (eq != std::string::npos) {
        name = a.substr(0, eq);
        inlineValue = a.substr(eq + 1);
        hasInline = true;
      }
    }
    // Fetches the option's value. Without '=' it moves i on to the next argument, so it may be
    // called only once per option. That argument is taken whatever it looks like: "--log
    // --headless" names the log file "--headless".
    auto value = [&](std::string& out) -> bool {
      if (hasInline) {
        out = inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    // Options without a value have to be listed here as well as in the chain below; otherwise
    // "--name=value" would be accepted and the value silently dropped.
    const bool isFlag = name == "--headless" || name == "--realtime" || name == "--version" || name == "--help" ||
                        name == "--watch-levels";
    if (isFlag && hasInline) return fail(name + " takes no value");
    if (name == "--headless") {
      o.headless = true;
    } else if (name == "--watch-levels") {
      o.watchLevels = true;
    } else if (name == "--compare") {
      // The empty test is needed besides value(), because "--compare=" does supply a value, an
      // empty one.
      if (!value(v) || v.empty()) return fail("--compare needs an earlier balance.json");
      o.compareWith = v;
    } else if (name == "--record" || name == "--replay") {
      if (!value(v) || v.empty()) return fail(name + " needs a file name");
      (name == "--record" ? o.recordFile : o.replayFile) = v;
    } else if (name == "--realtime") {
      o.realtime = true;
    } else if (name == "--version") {
      o.showVersion = true;
    } else if (name == "--help" || name == "-h") {
      // Does not end the parse: a later bad argument or a bad combination still gives an error.
      o.showHelp = true;
    } else if (name == "--fixed-dt") {
      double d;
      // The order of the tests matters: d has no value until ParseDouble succeeds, so the range
      // comes last. The other numeric options follow the same pattern.
      if (!value(v) || !ParseDouble(v, d) || d < kMinFixedDt || d > 1)
        return fail("--fixed-dt needs a number of seconds from 0.001 to 1");
      o.fixedDt = d;
    } else if (name == "--seconds") {
      double d;
      if (!value(v) || !ParseDouble(v, d) || d < 0) return fail("--seconds needs a number of seconds of at least 0");
      o.seconds = d;
    } else if (name == "--autoplay") {
      uint64_t n = 3;
      // The count is optional, so value() is not used. The next argument is read as the count
      // unless it starts with "--": "--autoplay 5" gives 5, "--autoplay --headless" keeps 3, and
      // "--autoplay -h" is an error.
      if (hasInline) {
        if (!ParseUnsigned(inlineValue, n) || n == 0 || n > 1000000) return fail("--autoplay needs a whole number of levels above 0");
      } else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
        if (!ParseUnsigned(args[i + 1], n) || n == 0 || n > 1000000) return fail("--autoplay needs a whole number of levels above 0");
        // Steps over the count, which the loop would otherwise report as an unknown argument.
        ++i;
      }
      // The limit of 1000000 above keeps this conversion to int exact.
      o.autoplay = int(n);
    } else if (name == "--data-dir") {
      if (!value(v) || v.empty()) return fail("--data-dir needs a folder");
      o.dataDir = v;
    } else if (name == "--assets") {
      if (!value(v) || v.empty()) return fail("--assets needs a folder");
      // Tested here, so that a wrong folder is reported with its reason as a bad argument.
      if (const std::string problem = AssetsProblem(v); !problem.empty())
        return fail("--assets " + Printable(v) + ": " + problem);
      o.assetsDir = v;
    } else if (name == "--studio-server" || name == "--region-server") {
      // Stands in the message when there is no value, since CleanBase is not called then.
      std::string why = "it is missing";
      if (!value(v) || !Endpoints::CleanBase(v, &why))
        return fail(name + " needs an http:// or https:// base address (" + why + ")");
      (name == "--studio-server" ? o.studioServer : o.regionServer) = v;
    } else if (name == "--platform") {
      // Compared exactly, case included, so "google" is refused.
      if (!value(v) || (v != "Google" && v != "Apple" && v != "Amazon" && v != "UDP"))
        return fail("--platform needs one of Google, Apple, Amazon, UDP");
      o.platform = v;
    } else if (name == "--orientation") {
      if (!value(v) || (v != "portrait" && v != "landscape")) return fail("--orientation needs portrait or landscape");
      o.orientation = v;
      o.orientationGiven = true;
    } else if (name == "--window-size") {
      // A missing value takes the same path as a value without 'x'. For "1280x600" x is 4, which
      // gives the width 1280 and the height 600.
      const size_t x = value(v) ? v.find('x') : std::string::npos;
      uint64_t w = 0, h = 0;
      // Testing npos first keeps substr(x + 1) from running without an 'x'. Only the first 'x'
      // divides, so "640x480x2" leaves "480x2" for the height, which ParseUnsigned refuses.
      if (x == std::string::npos || !ParseUnsigned(v.substr(0, x), w) || !ParseUnsigned(v.substr(x + 1), h) || w < 64 ||
          h < 64 || w > 16384 || h > 16384)
        return fail("--window-size needs WIDTHxHEIGHT in pixels, each from 64 to 16384");
      o.windowWidth = int(w);
      o.windowHeight = int(h);
    } else if (name == "--frame-limit") {
      double d;
      if (!value(v) || !ParseDouble(v, d) || d < 0 || d > 1000) return fail("--frame-limit needs frames per second from 0 (no limit) to 1000");
      o.frameLimit = d;
    } else if (name == "--frame-stats") {
      if (!value(v) || v.empty()) return fail("--frame-stats needs a file name");
      o.frameStatsFile = v;
    } else if (name == "--render-scale") {
      double d;
      if (!value(v)) return fail("--render-scale needs auto or a scale from 0.25 to 1");
      if (v == "auto") {
        // Clears the scale, so a later "auto" undoes a number given earlier on the line.
        o.renderScale.reset();
      } else if (!ParseDouble(v, d) || !(d >= 0.25 && d <= 1)) {
        return fail("--render-scale needs auto or a scale from 0.25 to 1");
      } else {
        o.renderScale = d;
      }
    } else if (name == "--seed") {
      uint64_t n;
      if (!value(v) || !ParseUnsigned(v, n)) return fail("--seed needs a whole number of at least 0");
      o.seed = n;
      // Zero is a valid seed, so the value alone cannot tell whether one was given.
      o.seedGiven = true;
    } else if (name == "--screenshot") {
      if (!value(v) || v.empty()) return fail("--screenshot needs a file name, optionally followed by @TIME");
      GameOptions::Screenshot shot;
      const size_t at = v.rfind('@');
      if (at != std::string::npos) {
        double t;
        if (!ParseDouble(v.substr(at + 1), t) || t < 0) return fail("--screenshot time after '@' must be a number of seconds");
        shot.at = t;
        // Cut only after the time has been read from the same string.
        v = v.substr(0, at);
      }
      // Tested again after the cut, since "@3" leaves no name.
      if (v.empty()) return fail("--screenshot needs a file name before '@'");
      shot.file = v;
      o.screenshots.push_back(std::move(shot));
    } else if (name == "--log") {
      if (!value(v) || v.empty()) return fail("--log needs a file name");
      o.logFile = v;
    } else if (name == "--balance") {
      uint64_t n;
      // Zero is refused because the checks below take a balance of zero to mean that the option
      // was not given. The upper limit is compared as uint64_t, before the value is narrowed to
      // int.
      if (!value(v) || !ParseUnsigned(v, n) || n == 0 || n > uint64_t(kMostBalanceAttempts))
        return fail("--balance needs a whole number of attempts per layout from 1 to " + std::to_string(kMostBalanceAttempts));
      o.balance = int(n);
    } else if (name == "--report") {
      if (!value(v) || v.empty()) return fail("--report needs a folder");
      o.reportDir = v;
      reportGiven = true;
    } else if (name == "--balance-layout") {
      // A plain file name in the levels folder, as the level index lists it.
      if (!value(v) || v.empty() || v.find('/') != std::string::npos || v == "." || v == "..")
        return fail("--balance-layout needs a layout file name from the level index");
      o.balanceLayout = v;
    } else {
      // Shows the whole argument, with any '=' part, and also covers plain words that belong to no
      // option.
      return fail("unknown argument '" + Printable(a) + "'");
    }
  }
  // A balance report plays in scratch data folders of its own, headless, without servers, until
  // every layout has had its attempts.
  if (reportGiven && !o.balance) return fail("--report goes with --balance");
  // These checks wait until every argument has been read, so the order of options on the line
  // makes no difference to them.
  if (!o.compareWith.empty() && !o.balance) return fail("--compare goes with --balance");
  // A replay takes its input from the file, so options that would record, drive the run another
  // way or bring in servers are refused.
  if (!o.replayFile.empty()) {
    if (!o.recordFile.empty()) return fail("--replay and --record do not go together");
    if (o.autoplay) return fail("--replay is driven by its recording; leave out --autoplay");
    if (o.balance) return fail("--replay and --balance do not go together");
    if (!o.studioServer.empty() || !o.regionServer.empty())
      return fail("--replay plays without servers; leave out --studio-server and --region-server");
  }
  if (!o.recordFile.empty() && o.balance) return fail("--record and --balance do not go together");
  if (o.watchLevels && o.balance) return fail("--watch-levels and --balance do not go together");
  // At this point headless can only come from --headless itself, because --balance sets it further
  // down.
  if (o.watchLevels && o.headless) return fail("--watch-levels reloads layouts in a window; leave out --headless");
  // Frames are drawn in a window, or headless when at least one screenshot is asked for.
  // "--headless --frame-stats f" is refused, and adding "--screenshot p.png" makes it valid.
  if (!o.frameStatsFile.empty() && (o.balance || (o.headless && o.screenshots.empty())))
    return fail("--frame-stats times drawn frames: a window, or --screenshot offscreen; not --balance or bare --headless");
  // A single layout needs a data folder from the caller, while a full balance run refuses one
  // below.
  if (!o.balanceLayout.empty() && (!o.balance || o.dataDir.empty()))
    return fail("--balance-layout goes with --balance and --data-dir");
  if (o.balance) {
    if (o.autoplay) return fail("--balance and --autoplay do not go together");
    if (!o.screenshots.empty()) return fail("--balance draws no frames; leave out --screenshot");
    if (o.seconds || o.realtime) return fail("--balance plays every attempt to its end; leave out --seconds and --realtime");
    if (o.balanceLayout.empty() && !o.dataDir.empty())
      return fail("--balance plays in scratch data folders of its own; leave out --data-dir");
    // Server addresses are refused only for the full run; together with --balance-layout they
    // pass.
    if (o.balanceLayout.empty() && (!o.studioServer.empty() || !o.regionServer.empty()))
      return fail("--balance plays without servers; leave out --studio-server and --region-server");
    // Set after the checks above, so that they see only what the user typed. The caller gets a
    // headless run without --headless on the line.
    o.headless = true;
  }
  return r;
}

}  // namespace game
