/*
 * Starts helper programs straight from an argument list and answers whether a program name can be
 * found. Each start first collects earlier children that have exited, then records the new child
 * in one process-wide list, so a finished child stays a zombie only until the next start. The list
 * has no lock, so starts must not overlap on several threads.
 */
#include "platform/spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace platform {
namespace {

// Helpers started earlier and not yet reaped.
std::vector<pid_t>& Children() {
  static std::vector<pid_t> children;
  return children;
}

void ReapFinished() {
  std::erase_if(Children(), [](pid_t pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    // A zero result means the child still runs, so it stays listed. ECHILD means a caller already
    // waited for that id itself; without this case its entry would never leave.
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

}  // namespace

std::optional<pid_t> SpawnProgram(const std::vector<std::string>& argv, std::string* error) {
  ReapFinished();
  if (argv.empty() || argv.front().empty()) {
    if (error) *error = "no program given";
    return std::nullopt;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // These pointers borrow the strings in argv, which must stay unchanged until the spawn call
  // returns.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so the message comes from rc and not from errno.
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return std::nullopt;
  }
  Children().push_back(pid);
  return pid;
}

bool ProgramOnPath(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    // An empty PATH entry means the current directory: "/bin::/opt" tries /bin, then ".", then
    // /opt.
    const std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace platform
