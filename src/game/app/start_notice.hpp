// What the game says when it cannot start: on standard error always, and in a message box too
// when nobody would read standard error, that is when a windowed game was started from a
// desktop (a display, and no terminal behind standard error).
#pragma once

#include <functional>
#include <string>

namespace game {

// Prints "passchain: <why>" on standard error; when `windowed` and started from a desktop (this
// process: a display named in the environment, standard error no terminal) also shows it to the
// player in a message box titled "Pass Chain", as a sentence.
void TellStartFailure(const std::string& why, bool windowed);

// Shows the message box (title, message); SDL's by default. Tests put a recorder in its place.
using MessageBoxShower = std::function<void(const std::string& title, const std::string& message)>;
MessageBoxShower& StartFailureMessageBox();

}  // namespace game
