// What a house ad's pictures cost the frame that shows them. The interstitial of the demo catalog
// (a 1920 x 1080 picture and a 512 x 512 icon) decoded at the show, as every show did before the
// fetch kept its pictures, against the pictures the fetch decoded on a worker thread and kept;
// the two run interleaved. And a 64 x 64 PNG whose data unpacks to 1 GiB: handed whole to the
// decoder, against the cache's decode, which stops once the data passes what 64 x 64 needs.
// Rows in milliseconds.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "crosspromo/creative_cache.hpp"
#include "crosspromo/velmar_ads.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/texture.hpp"
#include "game/app/game_app.hpp"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double TimeMs(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The pictures a house interstitial shows: its own and its project's icon.
bool InterstitialPictures(VelmarAds& ads) {
  ads.SelectNextAd(VelmarAds::AdTypes::INTERSTITIAL, -1);
  return ads.GetInterstitial(1043) && ads.GetIcon(1043);
}

void BM_HouseInterstitialPictures(benchmark::State& state) {
  namespace fs = std::filesystem;
  const std::string assets = game::FindAssetsDir();
  engine::RuntimeDesc desc;
  desc.assetsDir = assets;
  engine::Runtime rt(std::move(desc));
  fs::copy(fs::path(assets) / "studio-catalog" / "ads" / "1043", fs::path(rt.dataDir()) / "1043",
           fs::copy_options::recursive);
  const std::vector<CrossPromoURL> campaign{{"Keeper Hero", 1043, 1, "1043/icon.png", "https://example.com"},
                                            {"Keeper Hero", 1043, 2, "1043/interstitial.png", "https://example.com"}};
  auto* kept = engine::SceneObject::Create("Kept")->AddComponent<VelmarAds>();
  kept->crossPromoURLs = campaign;
  if (!InterstitialPictures(*kept)) {
    state.SkipWithError("the demo catalog's pictures do not decode");
    return;
  }
  std::vector<double> atShow, fromFetch;
  bool freshFirst = true;
  for (auto _ : state) {
    auto* fresh = engine::SceneObject::Create("Fresh")->AddComponent<VelmarAds>();
    fresh->crossPromoURLs = campaign;
    auto runFresh = [&] { atShow.push_back(TimeMs([&] { InterstitialPictures(*fresh); })); };
    auto runKept = [&] { fromFetch.push_back(TimeMs([&] { InterstitialPictures(*kept); })); };
    if (freshFirst) {
      runFresh();
      runKept();
    } else {
      runKept();
      runFresh();
    }
    freshFirst = !freshFirst;
    engine::DestroyImmediate(&fresh->gameObject());
  }
  bench::ReportMedian(state, "house interstitial's pictures decoded at the show", "at_show_ms", atShow, "ms");
  bench::ReportMedian(state, "house interstitial's pictures kept from the fetch", "kept_ms", fromFetch, "ms");
}
BENCHMARK(BM_HouseInterstitialPictures)->Iterations(30)->Unit(benchmark::kMillisecond);

// A 64 x 64 RGBA PNG whose picture data unpacks to `total` bytes.
std::string PngBomb(uint64_t total) {
  auto big32 = [](std::string& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(char((v >> (8 * i)) & 0xFF));
  };
  auto chunk = [&](std::string& out, const char* type, const std::string& data) {
    big32(out, uint32_t(data.size()));
    const std::string body = type + data;
    out += body;
    big32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  z_stream z{};
  deflateInit(&z, 9);
  std::string packed;
  std::vector<unsigned char> out(1 << 16);
  const std::string zeros(1 << 20, '\0');
  for (uint64_t left = total;;) {
    const size_t n = size_t(std::min<uint64_t>(left, zeros.size()));
    left -= n;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = uInt(n);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, flush);
      packed.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (left == 0) break;
  }
  deflateEnd(&z);
  std::string png("\x89PNG\r\n\x1a\n", 8), header;
  big32(header, 64);
  big32(header, 64);
  header += std::string{'\x08', '\x06', '\0', '\0', '\0'};
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

void BM_PictureBomb(benchmark::State& state) {
  const std::string bomb = PngBomb(uint64_t(1) << 30);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(bomb.data()), bomb.size());
  std::vector<double> whole, checked;
  bool wholeFirst = true;
  for (auto _ : state) {
    auto runWhole = [&] { whole.push_back(TimeMs([&] { engine::Texture::Decode(bytes, "bomb"); })); };
    auto runChecked = [&] { checked.push_back(TimeMs([&] { creative_cache::DecodePicture(bomb, "bomb"); })); };
    if (wholeFirst) {
      runWhole();
      runChecked();
    } else {
      runChecked();
      runWhole();
    }
    wholeFirst = !wholeFirst;
  }
  bench::ReportMedian(state, "64 x 64 PNG unpacking to 1 GiB, decoded whole", "whole_ms", whole, "ms");
  bench::ReportMedian(state, "64 x 64 PNG unpacking to 1 GiB, cache's decode", "checked_ms", checked, "ms");
}
BENCHMARK(BM_PictureBomb)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
