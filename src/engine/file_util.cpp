// Guarded reads and atomic file replacement with POSIX calls: the rename is the commit point.
#include "engine/file_util.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>
#include <vector>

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

namespace {

std::atomic<int> g_readFaultErr{0};
std::atomic<int> g_readFaultCount{0};

// An injected fault for this read, or 0.
int InjectedFault() {
  if (g_readFaultErr.load() == 0) return 0;
  if (g_readFaultCount.fetch_sub(1) <= 0) {
    g_readFaultCount.store(0);
    g_readFaultErr.store(0);
    return 0;
  }
  return g_readFaultErr.load();
}

// Errors from open that say what is at the path rather than that the system failed to open it.
bool SaysWhatIsThere(int err, FinalLink link) {
  switch (err) {
    case ELOOP: return link == FinalLink::Refuse;  // the path is a link
    case ENXIO:                                     // a socket, or a device with nothing behind it
    case ENODEV:
    case EISDIR:
      return true;
    default: return false;
  }
}

}  // namespace

void FailReadsForTests(int err, int count) {
  g_readFaultCount.store(err == 0 ? 0 : count);
  g_readFaultErr.store(err);
}

FileRead ReadFileChecked(const std::string& path, size_t maxBytes, FinalLink link) {
  std::string error;
  auto fail = [&error](ReadFailure kind) { return FileRead{std::nullopt, std::move(error), kind}; };
  // Non-blocking: opening a named pipe must not wait for a writer.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (link == FinalLink::Refuse) flags |= O_NOFOLLOW;
  const int injected = InjectedFault();
  const int fd = injected ? (errno = injected, -1) : ::open(path.c_str(), flags);
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP && link == FinalLink::Refuse) {
      SetReason(&error, path, "it is a symbolic link");
      return fail(ReadFailure::Unusable);
    }
    SetError(&error, "Cannot open", path, err);
    if (err == ENOENT || err == ENOTDIR) return fail(ReadFailure::Missing);
    return fail(SaysWhatIsThere(err, link) ? ReadFailure::Unusable : ReadFailure::IoError);
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    SetError(&error, "Cannot read", path, errno);
    return fail(ReadFailure::IoError);
  }
  if (!S_ISREG(st.st_mode)) {
    SetReason(&error, path, KindOf(st.st_mode));
    return fail(ReadFailure::Unusable);
  }
  const std::string tooLarge = "it is larger than the " + std::to_string(maxBytes) + " bytes allowed";
  if (st.st_size > 0 && uint64_t(st.st_size) > maxBytes) {
    SetReason(&error, path, tooLarge);
    return fail(ReadFailure::Unusable);
  }
  try {
    std::string out;
    if (st.st_size > 0) out.reserve(size_t(st.st_size));
    char buf[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        SetError(&error, "Cannot read", path, errno);
        return fail(ReadFailure::IoError);
      }
      if (out.size() + size_t(n) > maxBytes) {  // it grew while being read
        SetReason(&error, path, tooLarge);
        return fail(ReadFailure::Unusable);
      }
      out.append(buf, size_t(n));
    }
    return FileRead{std::move(out), {}, ReadFailure::None};
  } catch (const std::bad_alloc&) {
    SetError(&error, "Cannot read", path, ENOMEM);
    return fail(ReadFailure::IoError);
  }
}

std::optional<std::string> ReadFile(const std::string& path, std::string* error, size_t maxBytes, FinalLink link) {
  FileRead r = ReadFileChecked(path, maxBytes, link);
  if (!r.bytes && error) *error = std::move(r.error);
  return std::move(r.bytes);
}

namespace {

// The (unix time, serial) of a kept-aside copy's suffix "<digits>" or "<digits>-<digits>".
std::optional<std::pair<uint64_t, uint64_t>> AsideOrder(const std::string& suffix) {
  const size_t dash = suffix.find('-');
  const std::string time = suffix.substr(0, dash);
  const std::string serial = dash == std::string::npos ? "0" : suffix.substr(dash + 1);
  auto digits = [](const std::string& t) {
    return !t.empty() && t.size() <= 18 && t.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!digits(time) || !digits(serial)) return std::nullopt;
  return std::make_pair(std::stoull(time), std::stoull(serial));
}

// The kept-aside copies of target, oldest first.
std::vector<std::pair<std::pair<uint64_t, uint64_t>, std::string>> AsideCopies(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::string prefix = target.filename().string() + ".corrupt-";
  std::vector<std::pair<std::pair<uint64_t, uint64_t>, std::string>> copies;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return copies;
  while (dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry.rfind(prefix, 0) != 0) continue;
    if (auto order = AsideOrder(entry.substr(prefix.size()))) copies.emplace_back(*order, (folder / entry).string());
  }
  ::closedir(dir);
  std::sort(copies.begin(), copies.end());
  return copies;
}

// Removes the oldest kept-aside copies of target beyond kKeptAsideCopies (plain files and links
// only; a link is removed, never followed).
void PruneAside(const std::filesystem::path& target) {
  const auto copies = AsideCopies(target);
  for (size_t i = 0; i + kKeptAsideCopies < copies.size(); ++i) {
    struct stat st {};
    const std::string& full = copies[i].second;
    if (::lstat(full.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) ::unlink(full.c_str());
  }
}

}  // namespace

std::optional<std::string> KeepAside(const std::string& path, const std::string* bytes, std::string* error) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const std::string base = path + ".corrupt-" + std::to_string(now);
  // Within one second the copies are numbered on from the newest, so that a name freed by the
  // pruning is never taken again by a newer copy.
  uint64_t serial = 0;
  for (const auto& [order, name] : AsideCopies(std::filesystem::path(path)))
    if (order.first == uint64_t(now)) serial = std::max(serial, order.second + 1);
  std::string aside = serial == 0 ? base : base + "-" + std::to_string(serial);
  struct stat st {};
  while (::lstat(aside.c_str(), &st) == 0) aside = base + "-" + std::to_string(++serial);
  std::string why;
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    why = std::strerror(errno);
    if (!bytes || !WriteFileAtomic(aside, *bytes)) {
      if (error) *error = why;
      return std::nullopt;
    }
  }
  PruneAside(std::filesystem::path(path));
  return aside;
}

}  // namespace engine
