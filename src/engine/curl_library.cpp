// Opening libcurl at run time, on first use, and filling its table.
#include "engine/curl_library.hpp"

#include <dlfcn.h>

#include <mutex>

#include "engine/shared_library.hpp"

#ifndef PASSCHAIN_CURL_LIBRARY
#define PASSCHAIN_CURL_LIBRARY "libcurl.so.4"
#endif

namespace engine {
namespace {

// Load, Ready and SetLibraryNameForTesting share this one state and hold mutex while they touch
// name or kept.
struct LoaderState {
  std::mutex mutex;
  std::string name = Curl::LibraryName();
  KeptTable<Curl> kept;
};

LoaderState& State() {
  static LoaderState state;
  return state;
}

bool Fill(const std::string& name, Curl& t, std::string& why) {
  auto resolve = [&t](void* handle, std::string& missing) {
// Here name is the macro's argument, not Fill's parameter: easy_init fills t.easy_init from the
// symbol "curl_easy_init". Once missing is set the remaining look-ups are skipped, so the first
// absent function is the one reported.
#define PASSCHAIN_CURL_RESOLVE(name)                                                     \
  if (missing.empty()) {                                                                 \
    t.name = reinterpret_cast<decltype(&::curl_##name)>(::dlsym(handle, "curl_" #name)); \
    if (!t.name) missing = "curl_" #name;                                                \
  }
    PASSCHAIN_CURL_FUNCTIONS(PASSCHAIN_CURL_RESOLVE)
#undef PASSCHAIN_CURL_RESOLVE
  };
  if (!OpenLibrary(name, resolve, why)) return false;
  // Called through the table, so it must come after the look-ups; Load's lock keeps two threads
  // from initialising at once.
  if (const CURLcode rc = t.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    why = name + " cannot start: " + t.easy_strerror(rc);
    return false;
  }
  return true;
}

}  // namespace

std::string Curl::LibraryName() { return PASSCHAIN_CURL_LIBRARY; }

const Curl* Curl::Load(std::string* why) {
  LoaderState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.kept.Get([&s](Curl& t, std::string& error) { return Fill(s.name, t, error); }, why);
}

// Waits on the same mutex, so during another thread's load it answers only once that load has
// ended.
bool Curl::Ready() {
  LoaderState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.kept.tried();
}

void Curl::SetLibraryNameForTesting(std::string name) {
  LoaderState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Name and outcome change under one lock, so no Load can pair the new name with the old result.
  s.name = name.empty() ? LibraryName() : std::move(name);
  s.kept.Forget();
}

}  // namespace engine
