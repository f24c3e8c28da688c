// When wait records fire next: the field-by-field search for 256 records
// (the waiter's question once per window), patterns whose next window is
// years away or never comes, and mavik-config next over a configuration of
// 256 records under the real local zone.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mavik_config/next.h"
#include "mavik_config/quiet_platform.h"
#include "mavik_config/waiter_reading.h"
#include "patterns/civil_moment.h"
#include "patterns/local_windows.h"
#include "patterns/next_window.h"
#include "patterns/wait_pattern.h"
#include "platform/services.h"
#include "program/program.h"
#include "program/store_access.h"

namespace mavik {
namespace {

// Patterns holding "??-" are split, so that no compiler warns of trigraphs.
std::vector<std::string> Patterns256() {
  const char* const kinds[] = {
      "?"
      "?-???-????, ??:??:?0.0?",
      "?"
      "?-???-????, ??:??:30",
      "?"
      "5-JAN-????, 12:00:00",
      "31-DEC-????, 23:59:59",
      "?"
      "?-???-????, ?3:?5",
      "29-FEB-????, 12:00",
      "?"
      "1-???-????, 0",
      "?"
      "?-MAR-2031, 01:02:03.04"};
  std::vector<std::string> out;
  for (int i = 0; i < 256; ++i) out.push_back(kinds[i % 8]);
  return out;
}

const CivilMoment kFrom{2027, 1, 5, 3, 4, 5, 6};

void BM_NextMatchStart256(benchmark::State& state) {
  std::vector<WaitPattern> patterns;
  for (const std::string& p : Patterns256()) patterns.push_back(CompilePattern(ShortString(p)));
  for (auto _ : state) {
    for (const WaitPattern& p : patterns) benchmark::DoNotOptimize(NextMatchStart(p, kFrom));
  }
}
BENCHMARK(BM_NextMatchStart256);

void BM_NextWindow256(benchmark::State& state) {
  std::vector<WaitPattern> patterns;
  for (const std::string& p : Patterns256()) patterns.push_back(CompilePattern(ShortString(p)));
  for (auto _ : state) {
    for (const WaitPattern& p : patterns) benchmark::DoNotOptimize(NextWindow(p, kFrom));
  }
}
BENCHMARK(BM_NextWindow256);

void FarPattern(benchmark::State& state, const char* pattern) {
  const WaitPattern p = CompilePattern(ShortString(pattern));
  for (auto _ : state) benchmark::DoNotOptimize(NextWindow(p, kFrom));
}
BENCHMARK_CAPTURE(FarPattern, leap_day_2400, "29-FEB-2400, 12:00");
BENCHMARK_CAPTURE(FarPattern, year_9999,
                  "?"
                  "?-???-9999,");
BENCHMARK_CAPTURE(FarPattern, never_century_leap_day, "29-FEB-2100,");
BENCHMARK_CAPTURE(FarPattern, never_past_year,
                  "?"
                  "?-???-2026,");

void BM_LocalWindowsFar(benchmark::State& state) {
  std::unique_ptr<LocalZone> zone = MakeNativeLocalZone();
  const WaitPattern p = CompilePattern(ShortString("29-FEB-2400, 12:00"));
  const std::int64_t now = zone->NowHundredths();
  for (auto _ : state) benchmark::DoNotOptimize(NextLocalWindows(*zone, p, now, 1));
}
BENCHMARK(BM_LocalWindowsFar);

// mavik-config next on 256 records as the command does it, after the
// configuration is read once.
void BM_ForecastRecords256(benchmark::State& state) {
  const std::string base = (std::filesystem::temp_directory_path() /
                            ("mavik-next-bench-" + std::to_string(std::random_device()())))
                               .string();
  {
    std::ofstream cfg(base + ".cfg");
    cfg << "logfile=nul\n";
    for (const std::string& p : Patterns256()) cfg << "wait=" << p << " *Write_list\n";
  }
  QuietPlatform quiet(base);
  Program program(quiet.platform());
  ReadingRecord record;
  ReadAsWaiter(program, record);
  std::unique_ptr<LocalZone> zone = MakeNativeLocalZone();
  const std::int64_t now = zone->NowHundredths();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ForecastRecords(program, quiet, record, *zone, now, static_cast<int>(state.range(0))));
  }
  state.counters["records"] = static_cast<double>(CountKey(program, "wait"));
  std::filesystem::remove(base + ".cfg");
}
BENCHMARK(BM_ForecastRecords256)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mavik

BENCHMARK_MAIN();
