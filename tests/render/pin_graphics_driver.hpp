// For tests that draw offscreen. The graphics driver leaks a little of its own memory when it is
// unloaded at exit. Kept loaded, it stays nameable in the leak sanitizer's report, whose
// suppression file (scripts/lsan.supp) then lets exactly that pass.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <string>

namespace testing_support {

// Call once a GL context exists (the driver is loaded by then).
inline void PinGraphicsDriver() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("_dri.so") != std::string::npos || name.find("libEGL_mesa") != std::string::npos ||
            name.find("libGLX_mesa") != std::string::npos || name.find("libgallium") != std::string::npos)
          dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace testing_support
