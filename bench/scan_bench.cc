// One pass over the wait records, ScanWaitRecords, against the fakes: with
// one record, with 50, and with as many as the 32 KiB heap holds. No record
// matches, so the figure is the cost of looking, which the waiter pays about
// ten times a second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "program/store_access.h"
#include "scheduler/wait_records.h"
#include "store/block_list.h"
#include "support/short_string.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

// A record of a year long gone: the date word never matches the fake clock.
constexpr const char* kRecord = "??-???-1999, 00:00:00 echo never fires";

bool AppendText(TestProgram& t, const std::string& text) {
  std::uint8_t node[ShortString::kMax + 1];
  node[0] = static_cast<std::uint8_t>(text.size());
  std::memcpy(node + 1, text.data(), text.size());
  return Append(t.heap, t.program.store, node, static_cast<std::int32_t>(text.size() + 1));
}

// Adds a wait record with its run counter, as the start-up and
// PrepareWaitRecords would; false when the heap cannot take all of it.
bool AddRecord(TestProgram& t) {
  const std::int32_t zero = 0;
  return AppendText(t, "WAIT") && AppendText(t, kRecord) &&
         Append(t.heap, t.program.scheduler.run_counters, &zero, sizeof zero);
}

// The number of records, each with its counter, that fit the heap.
int MaxRecords() {
  auto t = std::make_unique<TestProgram>();
  int n = 0;
  while (AddRecord(*t)) ++n;
  return n;
}

void BM_ScanWaitRecords(benchmark::State& state) {
  auto t = std::make_unique<TestProgram>();
  const int records = static_cast<int>(state.range(0));
  for (int i = 0; i < records; ++i) {
    if (!AddRecord(*t)) {
      state.SkipWithError("the heap is full");
      return;
    }
  }
  for (auto _ : state) {
    ScanWaitRecords(t->program);
    benchmark::ClobberMemory();
  }
  if (t->program.scheduler.exit_flag || !t->runner.started.empty()) {
    state.SkipWithError("a record fired");
  }
  state.counters["records"] = records;
  state.counters["heap_free"] = static_cast<double>(t->heap.TotalFree());
}

BENCHMARK(BM_ScanWaitRecords)->Arg(1)->Arg(50)->Arg(MaxRecords());

}  // namespace
}  // namespace mavik

BENCHMARK_MAIN();
