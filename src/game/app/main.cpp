// The passchain executable: parses the command line, builds the runtime with its backend,
// registers the game's scenes and runs the frame loop.
#include <cstdio>
#include <string>
#include <vector>

#include "game/app/command_line.hpp"
#include "game/app/game_app.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const game::ParseResult parsed = game::ParseCommandLine(args);
  if (!parsed.ok()) {
    std::fprintf(stderr, "passchain: %s\n%s", parsed.error.c_str(), game::Usage());
    return 2;
  }
  if (parsed.options.showHelp) {
    std::fputs(game::Usage(), stdout);
    return 0;
  }
  if (parsed.options.showVersion) {
    std::printf("passchain %s\n", game::VersionString());
    return 0;
  }
  return game::RunGame(parsed.options);
}
