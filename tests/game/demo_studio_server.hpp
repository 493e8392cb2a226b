// The studio server on loopback with the demo catalog, quiet, for tests that run the game
// against it.
#pragma once

#include <filesystem>
#include <string>

#include "studio-server/studio_server.hpp"

inline studio::StudioServerDesc DemoStudioServerDesc() {
  studio::StudioServerDesc desc;
  desc.catalogDir = (std::filesystem::path(PASSCHAIN_SOURCE_DIR) / "assets" / "studio-catalog").string();
  desc.log = [](const std::string&) {};
  desc.keepAlive = false;
  return desc;
}
