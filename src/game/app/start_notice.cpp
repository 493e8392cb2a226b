#include "game/app/start_notice.hpp"

#include <SDL.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace game {

namespace {

bool DisplayNamed() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// "the game is ..." as the box says it: "The game is ....".
std::string AsSentence(std::string text) {
  if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

// Started from a desktop: a display, and nobody reading standard error in a terminal.
bool StartedFromDesktop() { return DisplayNamed() && ::isatty(STDERR_FILENO) != 1; }

}  // namespace

MessageBoxShower& StartFailureMessageBox() {
  static MessageBoxShower shower = [](const std::string& title, const std::string& message) {
    // Needs no SDL_Init; without a reachable display it fails, and standard error has it anyway.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr) != 0)
      std::fprintf(stderr, "passchain: no message box could be shown (%s)\n", SDL_GetError());
  };
  return shower;
}

void TellStartFailure(const std::string& why, bool windowed) {
  std::fprintf(stderr, "passchain: %s\n", why.c_str());
  if (!windowed || !StartedFromDesktop()) return;
  if (const MessageBoxShower& show = StartFailureMessageBox()) show("Pass Chain", AsSentence(why));
}

}  // namespace game
