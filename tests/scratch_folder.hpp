// A fresh, uniquely named folder under the system's temporary folder for one test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// "<tmp>/<stem>-XXXXXX", created; empty (with a test failure) when it cannot be made.
inline std::filesystem::path MakeScratchFolder(const std::string& stem) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) {
    ADD_FAILURE() << "cannot create a scratch folder " << tmpl;
    return {};
  }
  return tmpl;
}
