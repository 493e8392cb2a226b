// Run-time loading of a shared library and of its functions.
#include "engine/shared_library.hpp"

#include <dlfcn.h>

namespace engine {

bool OpenLibrary(const std::string& file, const std::function<void(void* handle, std::string& missing)>& resolve,
                 std::string& why) {
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = ::dlerror();
    why = e ? e : file + ": cannot be loaded";
    return false;
  }
  std::string missing;
  resolve(handle, missing);
  if (!missing.empty()) {
    why = file + " lacks " + missing;
    ::dlclose(handle);
    return false;
  }
  return true;
}

}  // namespace engine
