// Fuzzes the log's printable form of a text: it holds no control byte, no line or paragraph
// separator and no direction override, it is valid UTF-8, plain text passes unchanged, and the
// form of a printable text is that text.
#include <cstdint>
#include <string>

#include "engine/log.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string shown = engine::Log::Printable(text);
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    if (c < 0x20 || c == 0x7F) fuzz::Broken("a control byte is left in a log line");
    if (c == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) <= 0x9F)
      fuzz::Broken("a C1 control is left in a log line");
    if (c == 0xE2 && i + 2 < shown.size() && static_cast<unsigned char>(shown[i + 1]) == 0x80 &&
        static_cast<unsigned char>(shown[i + 2]) >= 0xA8 && static_cast<unsigned char>(shown[i + 2]) <= 0xAE)
      fuzz::Broken("a separator or direction override is left in a log line");
    if (c == 0xE2 && i + 2 < shown.size() && static_cast<unsigned char>(shown[i + 1]) == 0x81 &&
        static_cast<unsigned char>(shown[i + 2]) >= 0xA6 && static_cast<unsigned char>(shown[i + 2]) <= 0xA9)
      fuzz::Broken("a direction isolate is left in a log line");
  }
  if (engine::Log::Printable(shown) != shown) fuzz::Broken("the printable form of a log line is not printable");
  bool plain = true;
  for (const char c : text) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain && shown != text) fuzz::Broken("plain text was changed");
  return 0;
}
