// Creative files made in code: PNG pictures (and ones whose data unpacks to far more than their
// size needs), and the start of an MP4 file.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

// A w × h RGBA PNG of one grey shade (interlaced: all transparent black, in seven passes). With
// extra, the picture data unpacks to that many zero bytes more than the size needs: a small
// file that would take a decoder ages to unpack.
inline std::string Png(uint32_t w, uint32_t h, uint8_t shade = 0x80, uint64_t extra = 0, bool interlaced = false) {
  auto big32 = [](std::string& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(char((v >> (8 * i)) & 0xFF));
  };
  auto chunk = [&](std::string& out, const char* type, const std::string& data) {
    big32(out, uint32_t(data.size()));
    const std::string body = type + data;
    out += body;
    big32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  std::string raw;
  if (interlaced) {
    static constexpr uint32_t kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : kPass) {
      const uint32_t pw = w > p[0] ? (w - p[0] + p[2] - 1) / p[2] : 0, ph = h > p[1] ? (h - p[1] + p[3] - 1) / p[3] : 0;
      if (pw && ph) raw.append(size_t(ph) * (1 + size_t(pw) * 4), '\0');
    }
  } else {
    for (uint32_t y = 0; y < h; ++y) {
      raw.push_back('\0');
      for (uint32_t x = 0; x < w; ++x) raw += std::string{char(shade), char(shade), char(shade), '\xFF'};
    }
  }
  z_stream z{};
  deflateInit(&z, 9);
  std::string packed;
  unsigned char out[1 << 16];
  const std::string zeros(1 << 20, '\0');
  auto feed = [&](const char* data, size_t n, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(n);
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      deflate(&z, flush);
      packed.append(reinterpret_cast<char*>(out), sizeof out - z.avail_out);
    } while (z.avail_out == 0);
  };
  feed(raw.data(), raw.size(), Z_NO_FLUSH);
  for (uint64_t left = extra; left > 0;) {
    const size_t n = size_t(std::min<uint64_t>(left, zeros.size()));
    feed(zeros.data(), n, Z_NO_FLUSH);
    left -= n;
  }
  feed(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  std::string png("\x89PNG\r\n\x1a\n", 8), header;
  big32(header, w);
  big32(header, h);
  header += std::string{'\x08', '\x06', '\0', '\0', char(interlaced ? 1 : 0)};
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

// The first bytes of an MP4 file, enough for the cache to take it for a video.
inline std::string Mp4Start(const std::string& rest) {
  std::string start("\0\0\0\x18" "ftypisom", 12);
  start += rest;
  return start;
}

