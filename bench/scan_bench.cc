// One pass over the wait records, ScanWaitRecords, against the fakes, with 1,
// 10, 50, 100 and 256 records, each measured beside the limit loop: the least
// a pass can do, a fresh stamp per record and a 24-byte masked compare. No
// record matches, so the figure is the cost of looking, which the waiter pays
// on every pass. Beside them a pass over 255 records whose pattern and
// command come through %references% (BM_PassReferences; two keys more than
// the records fill the heap). At the end the ratio pass / limit loop is
// printed for each number of records.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "program/store_access.h"
#include "scheduler/wait_records.h"
#include "scheduler/window_sleep.h"
#include "store/block_list.h"
#include "support/short_string.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

// A record of a year long gone: the date word never matches the fake clock.
constexpr const char* kRecord = "??-???-1999, 00:00:00 echo never fires";
constexpr int kRecordCounts[] = {1, 10, 50, 100, 255, 256};
// The same record through two other keys' values.
constexpr const char* kReferenceRecord = "%date% 00:00:00 echo %what%";
constexpr const char* kReferencedDate = "??-???-1999,";
constexpr const char* kReferencedWhat = "never fires";
constexpr int kReferenceRecords = 255;

bool AppendText(TestProgram& t, const std::string& text) {
  std::uint8_t node[ShortString::kMax + 1];
  node[0] = static_cast<std::uint8_t>(text.size());
  std::memcpy(node + 1, text.data(), text.size());
  return Append(t.heap, t.program.store, node, static_cast<std::int32_t>(text.size() + 1));
}

// Adds a wait record with its run counter, as the start-up and
// PrepareWaitRecords would; false when the heap cannot take all of it.
bool AddRecord(TestProgram& t, SchedulerState& scheduler, const char* record = kRecord) {
  const std::int32_t zero = 0;
  return AppendText(t, "WAIT") && AppendText(t, record) &&
         Append(t.heap, scheduler.run_counters, &zero, sizeof zero);
}

void MeasurePasses(benchmark::State& state, const char* record, int records, bool referenced) {
  auto t = std::make_unique<TestProgram>();
  SchedulerState scheduler;
  if (referenced && !(AppendText(*t, "DATE") && AppendText(*t, kReferencedDate) &&
                      AppendText(*t, "WHAT") && AppendText(*t, kReferencedWhat))) {
    state.SkipWithError("the heap is full");
    return;
  }
  for (int i = 0; i < records; ++i) {
    if (!AddRecord(*t, scheduler, record)) {
      state.SkipWithError("the heap is full");
      return;
    }
  }
  ScanWaitRecords(t->program, scheduler);  // the first pass finds the records
  for (auto _ : state) {
    ScanWaitRecords(t->program, scheduler);
    benchmark::ClobberMemory();
  }
  if (scheduler.exit_flag || !t->runner.started.empty()) {
    state.SkipWithError("a record fired");
  }
  state.counters["records"] = records;
  state.counters["heap_free"] = static_cast<double>(t->heap.TotalFree());
}

void BM_Pass(benchmark::State& state) {
  MeasurePasses(state, kRecord, static_cast<int>(state.range(0)), false);
}

void BM_PassReferences(benchmark::State& state) {
  MeasurePasses(state, kReferenceRecord, static_cast<int>(state.range(0)), true);
}

// The limit loop's own stamp: the three clock readings of a stamp and the
// digits put straight into 24 bytes. Kept apart from the waiter's code on
// purpose, so that the yardstick does not move when the waiter changes.
void LimitStamp(Clock& clock, char out[24]) {
  static constexpr char kMonths[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  DateReading date;
  TimeReading time;
  for (;;) {
    date = clock.Date();
    time = clock.Time();
    if (clock.Date().day_of_week == date.day_of_week) break;
  }
  auto two = [](char* at, int v) {
    at[0] = static_cast<char>('0' + v / 10);
    at[1] = static_cast<char>('0' + v % 10);
  };
  out[0] = date.day < 10 ? ' ' : static_cast<char>('0' + date.day / 10);
  out[1] = static_cast<char>('0' + date.day % 10);
  out[2] = '-';
  std::memcpy(out + 3, kMonths + (date.month - 1) * 3, 3);
  out[6] = '-';
  two(out + 7, date.year / 100);
  two(out + 9, date.year % 100);
  out[11] = ',';
  out[12] = ' ';
  two(out + 13, time.hour);
  out[15] = ':';
  two(out + 16, time.minute);
  out[18] = ':';
  two(out + 19, time.second);
  out[21] = '.';
  two(out + 22, time.hundredths);
}

struct Masked {
  std::uint64_t bytes[3];
  std::uint64_t mask[3];
};

Masked MaskedOf(const char* pattern) {
  char bytes[24] = {};
  char mask[24] = {};
  for (std::size_t i = 0; i < 24 && pattern[i] != '\0'; ++i) {
    if (pattern[i] == '?') continue;
    bytes[i] = pattern[i];
    mask[i] = '\xff';
  }
  Masked m;
  std::memcpy(m.bytes, bytes, sizeof bytes);
  std::memcpy(m.mask, mask, sizeof mask);
  return m;
}

void BM_LimitLoop(benchmark::State& state) {
  auto t = std::make_unique<TestProgram>();
  const int records = static_cast<int>(state.range(0));
  const std::vector<Masked> patterns(static_cast<std::size_t>(records), MaskedOf(kRecord));
  Clock& clock = *t->platform.clock;
  int matches = 0;
  for (auto _ : state) {
    for (const Masked& p : patterns) {
      char stamp[24];
      LimitStamp(clock, stamp);
      std::uint64_t s[3];
      std::memcpy(s, stamp, sizeof s);
      if ((((s[0] ^ p.bytes[0]) & p.mask[0]) | ((s[1] ^ p.bytes[1]) & p.mask[1]) |
           ((s[2] ^ p.bytes[2]) & p.mask[2])) == 0) {
        ++matches;
      }
    }
    benchmark::DoNotOptimize(matches);
  }
  if (matches != 0) state.SkipWithError("a record matched");
  state.counters["records"] = records;
}

// What the waiter works out before it sleeps: whether a window is open, and
// else when each record can next match. It does this after every pass and
// at every minute; records that fire once a day, none of them now.
void BM_SleepDecision(benchmark::State& state) {
  auto t = std::make_unique<TestProgram>();
  SchedulerState scheduler;
  const int records = static_cast<int>(state.range(0));
  for (int i = 0; i < records; ++i) {
    const std::string record = "??-???-????, " + std::to_string(10 + i % 10) + ":" +
                               std::to_string(10 + i % 50) + ":00 echo daily";
    if (!AppendText(*t, "WAIT") || !AppendText(*t, record)) {
      state.SkipWithError("the heap is full");
      return;
    }
  }
  PrepareWaitRecords(t->program, scheduler);
  // The fake's wait ends at once, so the figure is the deciding alone.
  for (auto _ : state) {
    SleepToNextWindow(t->program, scheduler);
    benchmark::ClobberMemory();
  }
  // The sleep is a WaitUntil: an iteration that decided to sleep asked for one.
  if (t->terminal.waits_until.empty()) state.SkipWithError("it never slept");
}

// Passes and limit loops in turn, so each pair is measured in one window.
void RegisterAll() {
  for (int records : kRecordCounts) {
    benchmark::RegisterBenchmark("BM_Pass", BM_Pass)->Arg(records);
    if (records == kReferenceRecords) {
      benchmark::RegisterBenchmark("BM_PassReferences", BM_PassReferences)->Arg(records);
    }
    benchmark::RegisterBenchmark("BM_LimitLoop", BM_LimitLoop)->Arg(records);
  }
  benchmark::RegisterBenchmark("BM_SleepDecision", BM_SleepDecision)->Arg(1)->Arg(50)->Arg(256);
}

// Prints as usual and keeps the time per iteration of every run, by name and
// number of records, for the ratio table.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto records = run.counters.find("records");
      if (records == run.counters.end()) continue;
      const std::string& name = run.run_name.function_name;
      const int n = static_cast<int>(records->second.value);
      times_[{name, n}].push_back(run.GetAdjustedRealTime());
    }
  }

  void PrintRatios() const {
    std::printf("\n%-8s %-11s %14s %14s %8s\n", "records", "kind", "pass", "limit_loop", "ratio");
    for (int records : kRecordCounts) {
      const double limit = Median("BM_LimitLoop", records);
      for (const auto& [name, kind] : {std::pair<const char*, const char*>{"BM_Pass", "plain"},
                                       {"BM_PassReferences", "references"}}) {
        const double pass = Median(name, records);
        if (pass <= 0 || limit <= 0) continue;
        std::printf("%-8d %-11s %11.3f us %11.3f us %7.2fx\n", records, kind, pass / 1000.0,
                    limit / 1000.0, pass / limit);
      }
    }
  }

 private:
  // The median of the runs' times (more than one with --benchmark_repetitions),
  // in the unit the run was reported in: ns here.
  double Median(const std::string& name, int records) const {
    auto found = times_.find({name, records});
    if (found == times_.end() || found->second.empty()) return 0;
    std::vector<double> v = found->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }

  std::map<std::pair<std::string, int>, std::vector<double>> times_;
};

}  // namespace
}  // namespace mavik

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  mavik::RegisterAll();
  mavik::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
