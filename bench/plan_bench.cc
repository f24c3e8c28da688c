// mavik-config plan over a month for 256 records under the real local zone:
// the windows gathered, the page drawn, the terminal drawing. The page's size
// is given as a counter (it should stay under 1 MB).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "mavik_config/plan.h"
#include "patterns/civil_moment.h"
#include "platform/services.h"
#include "support/short_string.h"
#include "support/text.h"

namespace mavik {
namespace {

// A month of a busy setup: every ten seconds, every minute, hourly, a few
// times a day, daily, monthly, a working morning, and one that never fires.
// Patterns holding "??-" are split, so that no compiler warns of trigraphs.
NextReport Records256() {
  const char* const kinds[] = {
      "?"
      "?-???-????, ??:??:?0.0? echo tick",
      "?"
      "?-???-????, ??:??:30 *Write_list",
      "?"
      "?-???-????, ??:15:00 echo hourly",
      "?"
      "?-???-????, ?3:?5 echo several",
      "?"
      "?-???-????, 12:00 echo noon",
      "?"
      "1-???-????, 0 echo monthly",
      "?"
      "?-???-????, 0?:3 echo morning",
      "31-FEB-????, 12:00 echo never"};
  NextReport report;
  for (int i = 0; i < 256; ++i) {
    RecordForecast f;
    f.index = i + 1;
    f.text = kinds[i % 8];
    const ShortString t(f.text);
    f.pattern = PatternText(NthWord(t, 1), NthWord(t, 2)).str();
    f.kind = i % 8 == 7 ? RecordForecast::Kind::kNever : RecordForecast::Kind::kWindows;
    report.records.push_back(f);
  }
  return report;
}

const CivilMoment kFrom = {2027, 3, 1, 0, 0, 0, 0};

void BM_PlanGatherMonth256(benchmark::State& state) {
  std::unique_ptr<LocalZone> zone = MakeNativeLocalZone();
  const NextReport report = Records256();
  const PlanSpan span = SpanFrom(*zone, kFrom, 31);
  for (auto _ : state) benchmark::DoNotOptimize(GatherPlan(*zone, report, span));
}
BENCHMARK(BM_PlanGatherMonth256)->Unit(benchmark::kMillisecond);

void BM_PlanHtmlMonth256(benchmark::State& state) {
  std::unique_ptr<LocalZone> zone = MakeNativeLocalZone();
  Plan plan = GatherPlan(*zone, Records256(), SpanFrom(*zone, kFrom, 31));
  plan.program = "bench";
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string page = PlanHtml(plan);
    bytes = page.size();
    benchmark::DoNotOptimize(page);
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PlanHtmlMonth256)->Unit(benchmark::kMillisecond);

void BM_PlanTextMonth256(benchmark::State& state) {
  std::unique_ptr<LocalZone> zone = MakeNativeLocalZone();
  Plan plan = GatherPlan(*zone, Records256(), SpanFrom(*zone, kFrom, 31));
  plan.program = "bench";
  for (auto _ : state) benchmark::DoNotOptimize(PlanText(plan, false));
}
BENCHMARK(BM_PlanTextMonth256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mavik

BENCHMARK_MAIN();
