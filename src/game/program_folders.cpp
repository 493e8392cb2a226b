/*
 * Resolves a folder from the executable's own path, so the working directory has no effect on the
 * result.
 */
#include "game/program_folders.hpp"

#include <filesystem>

namespace fs = std::filesystem;

namespace game {

std::optional<std::string> FindBesideProgram(const std::string& name, const std::string& inside) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  const fs::path here = exe.parent_path(), up = here.parent_path();
  // For /opt/g/build/game, here is /opt/g/build and up is /opt/g.
  for (const fs::path& candidate : {here / name, up / name, up / "share" / "passchain" / name})
    if (fs::is_directory(inside.empty() ? candidate : candidate / inside, ec)) return candidate.string();
  return std::nullopt;
}

}  // namespace game
