// Renders the game's synthesized sounds into WAV files at build time, so the game loads them
// instead of synthesizing at start-up: sound-render OUTPUT_DIR writes "<piece name>.wav" for
// every piece of the sound bank, 32-bit float mono, each replaced atomically.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "game/audio/sound_synth.hpp"

namespace fs = std::filesystem;

namespace {

void Put16(std::string& out, uint16_t v) {
  out += char(v & 0xff);
  out += char(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
}

// A mono IEEE-float WAV file of the samples.
std::string FloatWav(const std::vector<float>& samples, int rate) {
  const uint32_t dataBytes = uint32_t(samples.size() * 4);
  std::string out;
  out.reserve(58 + dataBytes);
  out += "RIFF";
  Put32(out, 50 + dataBytes);
  out += "WAVEfmt ";
  Put32(out, 18);
  Put16(out, 3);  // IEEE float
  Put16(out, 1);  // mono
  Put32(out, uint32_t(rate));
  Put32(out, uint32_t(rate) * 4);
  Put16(out, 4);   // bytes per frame
  Put16(out, 32);  // bits per sample
  Put16(out, 0);   // no extension
  out += "fact";
  Put32(out, 4);
  Put32(out, uint32_t(samples.size()));
  out += "data";
  Put32(out, dataBytes);
  for (float s : samples) {
    uint32_t bits;
    std::memcpy(&bits, &s, 4);
    Put32(out, bits);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sound-render OUTPUT_DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "sound-render: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  for (const game::SoundPiece& piece : game::kSoundPieces) {
    const fs::path file = dir / (std::string(piece.name) + ".wav");
    const fs::path temp = dir / (std::string(piece.name) + ".wav.tmp");
    const std::string bytes = FloatWav(piece.synth(), game::kSoundSampleRate);
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), std::streamsize(bytes.size()));
      if (!out.flush()) {
        std::fprintf(stderr, "sound-render: cannot write %s\n", temp.c_str());
        return 1;
      }
    }
    fs::rename(temp, file, ec);
    if (ec) {
      std::fprintf(stderr, "sound-render: cannot replace %s: %s\n", file.c_str(), ec.message().c_str());
      return 1;
    }
  }
  return 0;
}
