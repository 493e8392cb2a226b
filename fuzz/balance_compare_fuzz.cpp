// Fuzzes the reader of an earlier balance report (--compare OLD.json): the bytes become the file
// in a scratch folder. A report it accepts is compared with a small report of every player type,
// and every layout with figures then either says how it changed or why it was not compared; the
// table, the JSON and the picture are made from the result.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "game/bot/balance_report.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFolder scratch;
  const std::string path = scratch / "balance.json";
  fuzz::WriteBytes(path, std::string(fuzz::Bytes(data, size)));
  std::string why;
  const std::optional<game::EarlierReport> earlier = game::LoadEarlierReport(path, &why);
  if (!earlier) {
    if (why.empty() || why.find('\n') != std::string::npos) fuzz::Broken("a refusal that is not one line");
    return 0;
  }
  game::BalanceReport report;
  report.attempts = 20;
  for (const game::PlayerProfile& profile : game::kPlayerProfiles) {
    game::PersonaFigures& p = report.personas.emplace_back();
    p.profile = profile;
    for (const char* file : {"level_01.json", "level_02.json"}) {
      game::LayoutFigures& f = p.layouts.emplace_back();
      f.file = file;
      f.attempts = 20;
      f.wins = 12;
      f.lossCauses[0] = 8;
    }
  }
  report.layouts = report.personas[game::kDefaultProfile].layouts;
  report.CompareWith(*earlier);
  for (const game::PersonaFigures& p : report.personas)
    for (const game::LayoutFigures& f : p.layouts)
      if (f.change.has_value() == f.notCompared.has_value()) fuzz::Broken("a layout neither compared nor said why not");
  (void)report.Table();
  (void)report.Json().dump();
  (void)report.Svg();
  return 0;
}
