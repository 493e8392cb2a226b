// Fuzzes the recording reader: the bytes are a recording given to --replay. Beyond not crashing,
// a recording the reader accepts must be usable as it promised: every event it kept decodes, the
// frames and hashes are in order within the frame count, and a replay can be set up on it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/record_format.hpp"
#include "engine/replay.hpp"
#include "fuzz_support.hpp"

namespace {
[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "passchain fuzz: %s\n", what);
  std::abort();
}

// Puts the right check sum on every record that fits, so the fuzzer reaches what the reader does
// past the check sums (the unit tests cover damaged ones).
void Reseal(std::string& bytes) {
  size_t pos = sizeof engine::rec::kMagic;
  while (pos < bytes.size()) {
    engine::rec::Cursor c(std::string_view(bytes).substr(pos + 1));
    uint64_t len = 0;
    if (!c.Varint(len)) return;
    size_t header = 1;
    for (uint64_t v = len;; v >>= 7) {
      ++header;
      if (v < 0x80) break;
    }
    if (len > bytes.size() || bytes.size() - pos < header + len + 4) return;
    const uint32_t crc = engine::rec::Crc32(std::string_view(bytes).substr(pos, header + size_t(len)));
    std::memcpy(bytes.data() + pos + header + size_t(len), &crc, 4);
    pos += header + size_t(len) + 4;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchRuntime env;
  std::string error;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Reseal(bytes);
  // Any build's recording, so the fuzzer reaches past the header.
  auto rec = engine::rec::Recording::Parse(std::move(bytes), "", &error);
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
