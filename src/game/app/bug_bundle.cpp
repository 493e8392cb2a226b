#include "game/app/bug_bundle.hpp"

namespace game {

void NoteRunStart(const std::string&) {}
void NoteRunEnd(const std::string&) {}
void InstallBugBundleKey(const std::string&) {}

}  // namespace game
