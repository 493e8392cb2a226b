// Opening FFmpeg's libraries at run time and filling the function table from them.
#include "engine/ffmpeg_library.hpp"

#include <dlfcn.h>

#include <mutex>

#include "engine/shared_library.hpp"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswscale/version.h>
}

namespace engine {
namespace {

struct LoaderState {
  std::mutex mutex;
  std::vector<std::string> names = FFmpeg::LibraryNames();
  KeptTable<FFmpeg> kept;
};

LoaderState& State() {
  static LoaderState state;
  return state;
}

// Looks up every function of one library's list into `t`; the first one not found goes into
// `missing`.
#define PASSCHAIN_FFMPEG_RESOLVE(name)                                    \
  if (missing.empty()) {                                                  \
    t.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
    if (!t.name) missing = #name;                                         \
  }
#define PASSCHAIN_FFMPEG_RESOLVER(list) \
  [&](void* handle, std::string& missing) { list(PASSCHAIN_FFMPEG_RESOLVE) }

bool Fill(const std::vector<std::string>& names, FFmpeg& t, std::string& why) {
  if (names.size() != 4) {
    why = "four library names are needed";
    return false;
  }
  // The libraries of a try that failed half-way stay loaded (dlopen counts its users); the next
  // try opens them again.
  return OpenLibrary(names[0], PASSCHAIN_FFMPEG_RESOLVER(PASSCHAIN_FFMPEG_AVUTIL), why) &&
         OpenLibrary(names[1], PASSCHAIN_FFMPEG_RESOLVER(PASSCHAIN_FFMPEG_SWSCALE), why) &&
         OpenLibrary(names[2], PASSCHAIN_FFMPEG_RESOLVER(PASSCHAIN_FFMPEG_AVCODEC), why) &&
         OpenLibrary(names[3], PASSCHAIN_FFMPEG_RESOLVER(PASSCHAIN_FFMPEG_AVFORMAT), why);
}

#undef PASSCHAIN_FFMPEG_RESOLVER
#undef PASSCHAIN_FFMPEG_RESOLVE

}  // namespace

std::vector<std::string> FFmpeg::LibraryNames() {
  return {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
          "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
          "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
          "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
}

const FFmpeg* FFmpeg::Load(std::string* why) {
  LoaderState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.kept.Get([&s](FFmpeg& t, std::string& error) { return Fill(s.names, t, error); }, why);
}

void FFmpeg::SetLibraryNamesForTesting(std::vector<std::string> names) {
  LoaderState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.names = names.empty() ? LibraryNames() : std::move(names);
  s.kept.Forget();
}

}  // namespace engine
