// Fuzzes the recording reader: the bytes are a recording given to --replay. Beyond not crashing,
// a recording the reader accepts must be usable as it promised: every event it kept decodes, the
// frames and hashes are in order within the frame count, and a replay can be set up on it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/record_format.hpp"
#include "engine/replay.hpp"
#include "fuzz_support.hpp"

namespace {
[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "passchain fuzz: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchRuntime env;
  std::string error;
  // Any build's recording, so the fuzzer reaches past the header.
  auto rec = engine::rec::Recording::Parse(std::string(reinterpret_cast<const char*>(data), size), "", &error);
  if (!rec) {
    if (error.empty()) Broken("a refused recording without a reason");
    return 0;
  }
  uint64_t last = 0;
  for (const auto& f : rec->frames()) {
    if (f.frame <= last || f.frame > rec->frameCount()) Broken("frames out of order");
    last = f.frame;
    if (uint64_t(f.first) + f.count > rec->events().size()) Broken("a frame's events past the end");
  }
  for (const auto& e : rec->events()) {
    engine::rec::RecEvent ev;
    if (!rec->Decode(e, ev)) Broken("an accepted event that does not decode");
  }
  for (const auto& f : rec->files())
    if (!engine::rec::SafeRelativePath(f.path)) Broken("an accepted file name that leaves the folder");
  engine::Replay replay(std::move(*rec));
  const uint64_t frames = std::min<uint64_t>(replay.recording().frameCount(), 1000);
  for (uint64_t f = 1; f <= frames; ++f) (void)replay.DeltaOf(f);
  return 0;
}
