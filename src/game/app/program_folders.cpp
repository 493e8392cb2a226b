/*
 * Two separate lookups: one searches outward from the running executable for a folder that ships
 * with the program, the other derives the player's data folder from the environment. For the
 * second, PerUserDataFolder passes the environment values to PerUserDataFolderFor, which only
 * builds text and touches no disk, and then creates what is missing. Both answer with an empty
 * optional when nothing fits, and the data folder lookup also fills *why if the caller passed one.
 */
#include "game/app/program_folders.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace game {

std::optional<std::string> FindBesideProgram(const std::string& name, const std::string& inside) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  // For /opt/pc/bin/passchain and the name "assets" this tries /opt/pc/bin/assets, /opt/pc/assets,
  // then /opt/pc/share/passchain/assets.
  const fs::path here = exe.parent_path(), up = here.parent_path();
  for (const fs::path& candidate : {here / name, up / name, up / "share" / "passchain" / name})
    if (fs::is_directory(inside.empty() ? candidate : candidate / inside, ec)) return candidate.string();
  return std::nullopt;
}

namespace {

// An environment value that names a folder: set, and an absolute path.
bool NamesAFolder(const char* value) { return value && value[0] == '/'; }

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // "/" becomes empty because the callers append "/..." themselves; HOME=/ then gives
  // "/.local/share" and not "//.local/share".
  return path == "/" ? std::string() : path;
}

}  // namespace

std::optional<std::string> PerUserDataFolderFor(const char* xdgDataHome, const char* home, std::string* why) {
  std::string base;
  if (NamesAFolder(xdgDataHome)) {
    base = WithoutTrailingSlashes(xdgDataHome);
  } else if (NamesAFolder(home)) {
    base = WithoutTrailingSlashes(home) + "/.local/share";
  } else {
    if (why)
      *why = !home ? "neither XDG_DATA_HOME nor HOME is set"
                   : std::string("HOME is ") + (*home ? "not an absolute path" : "empty") +
                         " and XDG_DATA_HOME names no folder";
    return std::nullopt;
  }
  // The closing slash also matters to PerUserDataFolder, whose loop cuts the path at each slash
  // and so reaches the last folder too.
  return base + "/" + kDataOrganisation + "/" + kDataApplication + "/";
}

std::optional<std::string> PerUserDataFolder(std::string* why) {
  std::optional<std::string> folder = PerUserDataFolderFor(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), why);
  if (!folder) return std::nullopt;
  // Every missing folder on the way is made for its owner alone.
  for (size_t slash = folder->find('/', 1); slash != std::string::npos; slash = folder->find('/', slash + 1)) {
    const std::string part = folder->substr(0, slash);
    struct stat st {};
    if (::stat(part.c_str(), &st) == 0) continue;
    // EEXIST is no failure: another process may have made the folder between the stat and this
    // call.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      if (why) *why = "cannot create " + part + ": " + std::strerror(errno);
      return std::nullopt;
    }
  }
  std::error_code ec;
  // The loop skips whatever already exists, even a plain file, so the finished path is checked
  // here.
  if (!fs::is_directory(*folder, ec)) {
    if (why) *why = *folder + " is not a folder";
    return std::nullopt;
  }
  return folder;
}

}  // namespace game
