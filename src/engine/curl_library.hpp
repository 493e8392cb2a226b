// libcurl, loaded when the game first goes on the network rather than linked into it: it and the
// libraries it brings (TLS, HTTP/2, name lookup, directory and Kerberos clients) cost every start
// several milliseconds before `main` runs, most of them spent in their initialisers.
//
// The library is opened by its file name as the build found it (libcurl.so.<ABI version>), so the
// table's types, taken from the headers the build compiled against, match the loaded code. A
// machine without it sends no requests and says why.
#pragma once

#include <curl/curl.h>

#include <string>

namespace engine {

// The functions the web requests call, without their "curl_" prefix (so that no call through the
// table meets the headers' checking macros of the same names).
#define PASSCHAIN_CURL_FUNCTIONS(X) \
  X(global_init)                    \
  X(easy_init)                      \
  X(easy_setopt)                    \
  X(easy_getinfo)                   \
  X(easy_cleanup)                   \
  X(easy_strerror)                  \
  X(free)                           \
  X(multi_init)                     \
  X(multi_cleanup)                  \
  X(multi_add_handle)               \
  X(multi_remove_handle)            \
  X(multi_perform)                  \
  X(multi_wait)                     \
  X(multi_info_read)                \
  X(multi_strerror)                 \
  X(url)                            \
  X(url_set)                        \
  X(url_get)                        \
  X(url_cleanup)

struct Curl {
#define PASSCHAIN_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
  PASSCHAIN_CURL_FUNCTIONS(PASSCHAIN_CURL_MEMBER)
#undef PASSCHAIN_CURL_MEMBER

  // The loaded library's table, loading and initialising it on the first call (a few
  // milliseconds, once); nullptr when it cannot be loaded or lacks a function, with the reason in
  // *why. The outcome is kept: later calls cost a lock and say the same. Safe from any thread.
  static const Curl* Load(std::string* why = nullptr);
  // Whether a load has been tried (loaded or failed), so that Load() returns at once.
  static bool Ready();

  // The file Load opens.
  static std::string LibraryName();
  // Tests: open this file instead (a name that does not exist fails as on a machine without
  // libcurl) and forget the kept outcome; an empty name goes back to LibraryName().
  static void SetLibraryNameForTesting(std::string name);
};

}  // namespace engine
