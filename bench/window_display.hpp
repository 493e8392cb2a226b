// A virtual X screen of a chosen size for the window benchmarks: an Xvfb server of its own,
// started on a free display number (-displayfd) and stopped when the object goes. The game drawn
// there runs on Mesa's software rasterizer and shows every frame through the X server, as on a
// machine without GPU drivers. The server inherits the benchmark's CPU affinity, so under
// `taskset -c 0,1` it shares the two cores with the game, as it would on a two-core machine.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "bench_util.hpp"

namespace bench {

class VirtualScreen {
 public:
  VirtualScreen() = default;
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  ~VirtualScreen() { Stop(); }

  // Starts a screen of width × height pixels; false with `error` set when it cannot be had.
  bool Start(int width, int height, std::string* error) {
    Stop();
    int fds[2];
    if (::pipe(fds) != 0) return Fail(error, "no pipe for Xvfb");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                  "-noreset"},
                 -1, {}, true);
    ::close(fds[1]);
    if (pid_ < 0) {
      ::close(fds[0]);
      return Fail(error, "Xvfb cannot be started (is it installed?)");
    }
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (number.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fds[0], POLLIN, 0};
      const int ready = ::poll(&p, 1, int(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buf[32];
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, size_t(n));
    }
    ::close(fds[0]);
    const size_t end = number.find('\n');
    if (end == std::string::npos || end == 0 || number.find_first_not_of("0123456789") != end) {
      Stop();
      return Fail(error, "Xvfb did not report a display");
    }
    display_ = ":" + number.substr(0, end);
    return true;
  }

  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    display_.clear();
  }

  // The value for DISPLAY, such as ":7"; empty when not started.
  const std::string& display() const { return display_; }

 private:
  static bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
  }
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace bench
