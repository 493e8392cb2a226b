// Cost of one progress save (two serialisations, one SHA-256 and an atomic, flushed replace of
// the file) next to the floor it stands on: writing and flushing the same bytes directly.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/save_system.hpp"
#include "engine/runtime.hpp"

namespace {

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

void BM_SaveProgress(benchmark::State& state) {
  engine::Runtime rt;
  FillRecord();
  for (auto _ : state) {
    SaveData::Instance->Coins += 5;  // a coin pick-up, as in play
    TSY_SaveSystem::SaveProgress();
  }
  SaveData::Instance.reset();
}
BENCHMARK(BM_SaveProgress)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_WriteAndFsyncSameBytes(benchmark::State& state) {
  engine::Runtime rt;
  FillRecord();
  TSY_SaveSystem::SaveProgress();
  const std::string bytes = TSY_SaveSystem::Serialize(*SaveData::Instance);
  const std::string path = (std::filesystem::path(rt.dataDir()) / "direct.json").string();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0) {
      state.SkipWithError("direct write failed");
      if (fd >= 0) ::close(fd);
      break;
    }
    ::close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  SaveData::Instance.reset();
}
BENCHMARK(BM_WriteAndFsyncSameBytes)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
