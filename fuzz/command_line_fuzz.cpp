// Fuzzes the command line: the bytes split on NUL into arguments. A line that parses gives
// options the runtime can use as they are: a frame time in (0, 1], finite non-negative times,
// http(s) server addresses and named screenshot files.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "game/app/command_line.hpp"

namespace {

bool IsHttp(const std::string& url) {
  return url.empty() || url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFolder scratch;  // quiets the log
  // "a\0b" is two arguments; no bytes at all is an empty command line.
  std::vector<std::string> args;
  if (size > 0) args.emplace_back();
  for (char c : fuzz::Bytes(data, size)) {
    if (c == '\0') args.emplace_back();
    else args.back().push_back(c);
  }
  const game::ParseResult r = game::ParseCommandLine(args);
  if (!r.ok()) return 0;

  const game::GameOptions& o = r.options;
  if (!(o.fixedDt > 0 && o.fixedDt <= 1)) fuzz::Broken("a frame time outside (0, 1]");
  if (o.seconds && !(std::isfinite(*o.seconds) && *o.seconds >= 0)) fuzz::Broken("a stop time that is not a time");
  if (o.autoplay && *o.autoplay <= 0) fuzz::Broken("a bot with no levels to play");
  if (!IsHttp(o.studioServer) || !IsHttp(o.regionServer)) fuzz::Broken("a server address that is not http(s)");
  for (const auto& shot : o.screenshots) {
    if (shot.file.empty()) fuzz::Broken("a screenshot without a file");
    if (shot.at && !(std::isfinite(*shot.at) && *shot.at >= 0)) fuzz::Broken("a screenshot time that is not a time");
  }
  return 0;
}
