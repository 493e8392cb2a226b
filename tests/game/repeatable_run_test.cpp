// Two headless autoplay runs with the same seed against the same studio server end alike,
// the ads they show included: web replies arrive on frames the run fixes, not the wall clock.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_folder.hpp"
#include "game/demo_studio_server.hpp"
#include "studio-server/studio_server.hpp"

namespace fs = std::filesystem;

namespace {

struct RunResult {
  std::string summary;               // the autoplay summary, without its wall time
  std::vector<std::string> adCalls;  // the ad lines, in order
  int status = -1;
};

RunResult Play(const studio::StudioServer& server, const fs::path& dataDir) {
  std::string command = "'";
  for (const std::string& part :
       {std::string(PASSCHAIN_EXECUTABLE), std::string("' --headless --assets '"), std::string(PASSCHAIN_SOURCE_DIR),
        std::string("/assets' --studio-server "), server.studioUrl(), std::string(" --region-server "),
        server.regionUrl(), std::string(" --autoplay 3 --seed 1 --data-dir '"), dataDir.string(),
        std::string("' 2>&1")})
    command += part;
  RunResult r;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return r;
  std::string text;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  r.status = pclose(out);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("{\"levels\"", 0) == 0) r.summary = line.substr(0, line.find(",\"wallSeconds\""));
    if (line.find("Show Advertisement Called") != std::string::npos ||
        line.find("Show CrossPromo Called") != std::string::npos)
      r.adCalls.push_back(line);
  }
  return r;
}

TEST(RepeatableRun, SameSeedSameServerSameRunAdsIncluded) {
  studio::StudioServer server(DemoStudioServerDesc());
  std::string error;
  ASSERT_TRUE(server.Start(0, 0, &error)) << error;

  const fs::path scratch = MakeScratchFolder("passchain-repeatable");
  ASSERT_FALSE(scratch.empty());
  const RunResult first = Play(server, scratch / "first");
  const RunResult second = Play(server, scratch / "second");
  std::error_code ec;
  fs::remove_all(scratch, ec);
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(second.status, 0);
  ASSERT_FALSE(first.summary.empty());
  EXPECT_EQ(first.summary, second.summary);
  EXPECT_FALSE(first.adCalls.empty());
  EXPECT_EQ(first.adCalls, second.adCalls);
}

}  // namespace
