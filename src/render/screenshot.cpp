// PNG writing.
#include "render/screenshot.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace render {
namespace {

namespace fs = std::filesystem;

// Turns raw RGBA pixels into a PNG held in memory, then puts those bytes on disk. SavePng checks
// the picture's size, EncodePng has SDL_image write through a stream whose callbacks append to a
// string, and WriteFile stores the result. Each step hands its reason for failing back through
// `why`, which SavePng builds into the error while counting the failure. Encoding comes first, so
// a picture that cannot be encoded leaves the path untouched.
std::atomic<int> gFailed{0};

// An SDL stream that appends what is written to a string.
size_t AppendWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
  static_cast<std::string*>(rw->hidden.unknown.data1)->append(static_cast<const char*>(data), size * count);
  // SDL expects the number of objects written, not the number of bytes.
  return count;
}
Sint64 AppendSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  const auto* out = static_cast<std::string*>(rw->hidden.unknown.data1);
  // Only position queries work: everything is appended, so the position and the end are both the
  // string's size.
  if (offset == 0 && (whence == RW_SEEK_CUR || whence == RW_SEEK_END)) return Sint64(out->size());
  return SDL_SetError("a PNG being encoded cannot seek");
}
Sint64 AppendSize(SDL_RWops* rw) { return Sint64(static_cast<std::string*>(rw->hidden.unknown.data1)->size()); }
int AppendClose(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}

// The PNG file's bytes, or empty with `why` set.
std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgba, std::string& why) {
  // The surface borrows the caller's pixels without copying them, so `rgba` must outlive it.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), width, height, 32,
                                                      width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    why = SDL_GetError();
    return {};
  }
  std::string png;
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) {
    why = SDL_GetError();
    SDL_FreeSurface(s);
    return {};
  }
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = &png;
  rw->write = AppendWrite;
  rw->seek = AppendSeek;
  rw->size = AppendSize;
  rw->read = nullptr;
  rw->close = AppendClose;
  // The final 1 makes SDL_image close the stream, which frees `rw` through AppendClose; the string
  // stays, as it belongs to this function.
  const bool ok = IMG_SavePNG_RW(s, rw, 1) == 0;
  SDL_FreeSurface(s);
  if (!ok || png.empty()) {
    why = ok ? "the picture could not be encoded" : IMG_GetError();
    return {};
  }
  return png;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so one is supplied for the caller's message.
      if (n == 0) errno = EIO;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

// Writes bytes to path; false with `why` set. See SavePng.
bool WriteFile(const std::string& path, const std::string& bytes, std::string& why) {
  auto fail = [&](const std::string& reason) {
    why = reason;
    return false;
  };
  struct stat st {};
  // stat follows links, so a link to a device or folder is judged by what it points to.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return fail("it is a folder");
    // A device or a pipe: written in place (a pipe without a reader is not waited for).
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const bool ok = WriteAll(fd, bytes);
    // Saved before close, which may overwrite errno.
    const int writeErrno = errno;
    if (::close(fd) != 0 && ok) return fail(std::strerror(errno));
    return ok || fail(std::strerror(writeErrno));
  }
  // A regular file (or none yet), possibly behind a link: the picture replaces it whole.
  std::error_code ec;
  fs::path target = path;
  // Renaming onto a link would replace the link itself, so its destination becomes the target.
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path real = fs::canonical(target, ec);
    if (!ec) target = real;
  }
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (!fs::is_directory(folder, ec)) return fail("the folder " + folder.string() + " does not exist");
  // The temporary file shares the target's folder because rename cannot cross file systems;
  // out/a.png gives out/.a.png.XXXXXX, whose X's mkstemp fills in.
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail(std::strerror(errno));
  // mkstemp creates the file readable by its owner only, hence the fchmod. The fsync precedes the
  // rename, so the final name does not point to data still unwritten.
  bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return fail(std::strerror(err));
  }
  return true;
}

}  // namespace

bool SavePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string& error) {
  std::string why;
  // Widened before multiplying, so large sizes do not overflow int; 2 by 3 pixels need 24 bytes,
  // and a longer buffer is accepted.
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) {
    why = "no picture";
  } else if (std::string png = EncodePng(width, height, rgba, why); !png.empty()) {
    if (WriteFile(path, png, why)) return true;
  }
  error = "cannot write " + path + ": " + why;
  ++gFailed;
  return false;
}

int FailedPngWrites() { return gFailed.load(); }

}  // namespace render
