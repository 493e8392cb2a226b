// Cost of one progress save (two serialisations, one SHA-256 and a durable replace of the file)
// against the floor it stands on: a bare durable replace of the same bytes in the same folder
// (write a temporary file, fsync it, rename it over the file, fsync the folder). The two run
// interleaved in one loop, alternating which goes first, so the disk's mood hits both alike;
// counters "save_median_us", "bare_median_us" and their ratio "ratio".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "core/save_system.hpp"
#include "engine/runtime.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A record the size the game reaches: a full roster and some progress.
void FillRecord() {
  SaveData::Instance = std::make_unique<SaveData>();
  SaveData& s = *SaveData::Instance;
  s.Level = 12;
  s.SubLevel = 2;
  s.Coins = 1385;
  s.LastSelectedSkin = 4;
  s.PlayersData.assign(9, PlayerData{true});
  s.VelmarAdsConditionalCounter = 3;
  s.MusicVolume = 0.8f;
}

// The durable replace, bare: what any careful save must do at least.
bool BareDurableReplace(const std::string& path, const std::string& bytes) {
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  ok = ::fsync(dir) == 0 && ok;
  ::close(dir);
  return ok;
}

template <typename F>
double TimeUs(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

void BM_SaveAgainstBareWrite(benchmark::State& state) {
  engine::Runtime rt;
  FillRecord();
  TSY_SaveSystem::SaveProgress();
  const std::string bare = (std::filesystem::path(rt.dataDir()) / "bare.json").string();
  std::vector<double> save, floor;
  bool saveFirst = true;
  for (auto _ : state) {
    SaveData::Instance->Coins += 5;  // a coin pick-up, as in play
    // The bytes the save below writes (its digest is of the record, which it fills in first).
    SaveData next = *SaveData::Instance;
    next.hashOfSaveData = TSY_SaveSystem::HashGenerator(TSY_SaveSystem::SaveObjectJSON());
    const std::string bytes = TSY_SaveSystem::Serialize(next);
    bool ok = true;
    auto runSave = [&] { save.push_back(TimeUs([] { TSY_SaveSystem::SaveProgress(); })); };
    auto runBare = [&] { floor.push_back(TimeUs([&] { ok = BareDurableReplace(bare, bytes); })); };
    if (saveFirst) {
      runSave();
      runBare();
    } else {
      runBare();
      runSave();
    }
    saveFirst = !saveFirst;
    if (!ok) {
      state.SkipWithError("the bare write failed");
      break;
    }
  }
  const double s = bench::ReportMedian(state, "SaveProgress()", "save_median_us", save, "us");
  const double b = bench::ReportMedian(state, "bare write + fsync + rename + fsync folder", "bare_median_us", floor, "us");
  if (b > 0) {
    state.counters["ratio"] = s / b;
    bench::Summary("SaveProgress() / bare durable write", s / b, "x");
  }
  SaveData::Instance.reset();
}
BENCHMARK(BM_SaveAgainstBareWrite)->Iterations(400)->Unit(benchmark::kMicrosecond);

}  // namespace
