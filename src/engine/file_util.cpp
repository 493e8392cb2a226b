// Guarded reads and atomic file replacement with POSIX calls: the rename is the commit point.
#include "engine/file_util.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace engine {
namespace {

void SetError(std::string* error, const std::string& what, const std::string& file, int err) {
  if (error) *error = what + " " + file + ": " + std::strerror(err);
}

void SetReason(std::string* error, const std::string& file, const std::string& reason) {
  if (error) *error = "Cannot read " + file + ": " + reason;
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is not a regular file";
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= size_t(n);
  }
  return true;
}

// Makes the rename itself durable. Some file systems refuse fsync on a folder; the data is
// already in place then, so that is not a failure.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Temporary files are "<name>.tmp-<pid>-<serial>-<clock>": the pid tells whose they are.
std::string TempSuffix() {
  static std::atomic<uint64_t> serial{0};
  const auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
  return ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + "-" +
         std::to_string(static_cast<unsigned long long>(clock) & 0xffffffu);
}

bool ProcessIsGone(const std::string& pidText) {
  if (pidText.empty() || pidText.size() > 9 || pidText.find_first_not_of("0123456789") != std::string::npos)
    return true;  // not one of ours: a name of that shape with no pid is left by nothing alive
  const pid_t pid = pid_t(std::stol(pidText));
  if (pid == ::getpid()) return false;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the temporary files of name that runs which ended (crashed) left in folder. Only plain
// files and links are removed; a link is removed, never followed. A folder listing costs far
// less than the flushes of the write that follows.
void RemoveStaleTemps(const std::filesystem::path& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::string legacy = name + ".tmp";
  const std::string prefix = name + ".tmp-";
  while (dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    bool stale = entry == legacy;
    if (!stale && entry.rfind(prefix, 0) == 0) {
      const std::string rest = entry.substr(prefix.size());
      stale = ProcessIsGone(rest.substr(0, rest.find('-')));
    }
    if (!stale) continue;
    struct stat st {};
    const std::string full = (folder / entry).string();
    if (::lstat(full.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) ::unlink(full.c_str());
  }
  ::closedir(dir);
}

}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
  const std::filesystem::path target(path);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  RemoveStaleTemps(folder, target.filename().string());

  // A fresh name, created exclusively and never through a link: a file or link planted under
  // the name is not opened, the next name is tried.
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    tmp = path + TempSuffix();
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    SetError(error, "Cannot create", tmp, errno);
    return false;
  }
  if (!WriteAll(fd, bytes)) {
    SetError(error, "Cannot write", tmp, errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::fsync(fd) != 0) {
    SetError(error, "Cannot flush", tmp, errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::close(fd) != 0) {
    SetError(error, "Cannot close", tmp, errno);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    SetError(error, "Cannot replace", path, errno);
    ::unlink(tmp.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

std::optional<std::string> ReadFile(const std::string& path, std::string* error, size_t maxBytes, FinalLink link) {
  // Non-blocking: opening a named pipe must not wait for a writer.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (link == FinalLink::Refuse) flags |= O_NOFOLLOW;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    if (errno == ELOOP && link == FinalLink::Refuse)
      SetReason(error, path, "it is a symbolic link");
    else
      SetError(error, "Cannot open", path, errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    SetError(error, "Cannot read", path, errno);
    ::close(fd);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    SetReason(error, path, KindOf(st.st_mode));
    ::close(fd);
    return std::nullopt;
  }
  const std::string tooLarge = "it is larger than the " + std::to_string(maxBytes) + " bytes allowed";
  if (st.st_size > 0 && uint64_t(st.st_size) > maxBytes) {
    SetReason(error, path, tooLarge);
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  if (st.st_size > 0) out.reserve(size_t(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, "Cannot read", path, errno);
      ::close(fd);
      return std::nullopt;
    }
    if (out.size() + size_t(n) > maxBytes) {  // it grew while being read
      SetReason(error, path, tooLarge);
      ::close(fd);
      return std::nullopt;
    }
    out.append(buf, size_t(n));
  }
  ::close(fd);
  return out;
}

}  // namespace engine
