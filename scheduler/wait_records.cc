#include "scheduler/wait_records.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_runner.h"
#include "fleet/window_claim.h"
#include "logging/log_fan_out.h"
#include "logging/log_writer.h"
#include "patterns/wait_pattern.h"
#include "program/clock_dependence.h"
#include "program/console.h"
#include "program/exit_path.h"
#include "program/record_entries.h"
#include "program/store_access.h"
#include "scheduler/cron_records.h"
#include "scheduler/event_list.h"
#include "scheduler/parallel_runs.h"
#include "store/block_list.h"
#include "store/store.h"
#include "support/configuration_keys.h"
#include "support/fields.h"
#include "support/record_identity.h"
#include "support/text.h"

namespace mavik {

namespace {

constexpr int kOnceStepMs = 500;
constexpr int kOnceMaxSteps = 120;  // 60 s in all

// The record as prepared, else nullptr.
const PreparedRecord* Prepared(const SchedulerState& scheduler, std::uint16_t k) {
  const std::vector<PreparedRecord>& records = scheduler.records;
  if (k < 1 || k > records.size() || records[k - 1u].value == nullptr) return nullptr;
  return &records[k - 1u];
}

// The record text as a fetch of it gives it now. The store does not change
// while the program waits, so a text that no "now" reaches expands the same
// every time: it is expanded once, when the records are prepared or
// reloaded. One that a "now" reaches is expanded at the moment of use.
ShortString RecordText(Program& program, const SchedulerState& scheduler, std::uint16_t k) {
  if (const PreparedRecord* record = Prepared(scheduler, k)) {
    return record->text_follows_clock ? ExpandValueNode(program, record->value) : record->text;
  }
  const RecordEntry entry = EntryOfRecord(program.store, k);
  return GetValue(program, entry.key, entry.n);
}
ShortString RecordWord(Program& program, const SchedulerState& scheduler, std::uint16_t k, int n) {
  return NthWord(RecordText(program, scheduler, k), n);
}

// The word that holds the action: a wait record's third, a cron record's
// first after its schedule.
int ActionWord(const SchedulerState& scheduler, std::uint16_t k) {
  if (k < 1 || k > scheduler.records.size()) return 3;
  return scheduler.records[k - 1u].command_word;
}

bool OnceMode(Program& program) { return CountKey(program, kOnceKey) > 0; }
bool AfterListMode(Program& program) { return CountKey(program, kListAfterKey) > 0; }

std::uint8_t* RunCounter(Program& program, SchedulerState& scheduler, std::uint16_t k) {
  std::uint8_t* counter = Get(scheduler.run_counters, k);
  // Every record got its counter at start and the store does not change
  // while the program waits; a missing one is a broken invariant.
  if (counter == nullptr) RangeErrorStop(program, "run counter");
  return counter;
}

void RunCommandAction(Program& program, SchedulerState& scheduler, std::uint16_t k,
                      const ShortString& pattern, const ShortString& stamp) {
  const bool side_by_side = ParallelMode(program);
  if (side_by_side && !MayStartSideBySide(program, scheduler, k)) return;
  ReportWriteLine(program,
                  (ShortString("Event: now=") + stamp + " set to=" + pattern + " :").view());
  LogToAll(program, ": time event :");
  const int action = ActionWord(scheduler, k);
  ReportWriteLine(program, (ShortString(">") + RecordWord(program, scheduler, k, action)).view());

  std::uint8_t* counter = RunCounter(program, scheduler, k);
  std::int32_t count;
  std::memcpy(&count, counter, sizeof count);
  // Unsigned arithmetic: a count that reaches the top wraps instead of
  // being undefined.
  count = static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1u);
  ReportWriteLine(program, "Start number " + std::to_string(count) + " at this session...");
  LogToAll(program, ShortString(": (") + FormatNumber(k, 3, 0, true) + "/" +
                        FormatNumber(count, 4, 0, true) + ") :");
  std::memcpy(counter, &count, sizeof count);

  ShortString parameters;
  const int words = WordCount(RecordText(program, scheduler, k));
  if (words > action) {
    for (int j = action + 1; j <= words; ++j) {
      parameters += ' ';
      parameters += RecordWord(program, scheduler, k, j);
    }
    parameters.Erase(0);
    ReportWriteLine(program, (ShortString("Parameters=") + parameters).view());
  }

  program.metrics->RecordRunStarted(k);
  if (side_by_side) {
    // The waiter never leaves: no ONCE wait, and the list comes after the
    // run's end.
    StartSideBySide(program, scheduler, k, RecordWord(program, scheduler, k, action), parameters,
                    count);
    return;
  }
  RunCommand(program, RecordWord(program, scheduler, k, action), parameters);
  ReportWriteLine(program, "You are in mavik again!");

  if (OnceMode(program)) {
    ReportWriteLine(program, "Waiting (ONCE switch)...");
    // The key is only looked at: the main loop takes it after the pass.
    int steps = 0;
    do {
      Pause(program, kOnceStepMs);
      // A minute is long for orphans to wait as zombies under process 1.
      program.platform.runner->ReapAdopted();
      ++steps;
    } while (!program.platform.terminal->KeyWaiting() && steps < kOnceMaxSteps);
  }
  if (AfterListMode(program)) {
    LogToAll(program, ": cfg event  :");
    WriteListOfEvents(program, scheduler);
  }
}

ShortString PatternOf(const ShortString& text) {
  return PatternText(NthWord(text, 1), NthWord(text, 2));
}

// Finds every record's place in the store and compiles its pattern. A record
// with a reference is still matched on its text of the moment; its pattern
// here only tells the waiter when it can next match, and whether it depends
// on the clock at all (ReadAgainstClock). Says nothing: the warnings are
// PrepareWaitRecords's.
void FindRecords(Program& program, SchedulerState& scheduler, std::int32_t n) {
  scheduler.patterns_follow_clock = false;
  const CronLooks looks = TakeCronLooks(scheduler.records);
  scheduler.records.clear();
  scheduler.records.resize(static_cast<std::size_t>(n));
  for (std::int32_t k = 1; k <= n; ++k) {
    PreparedRecord& record = scheduler.records[static_cast<std::size_t>(k - 1)];
    const RecordEntry entry = EntryOfRecord(program.store, k);
    record.value = FindValueNode(program.store, entry.key, entry.n);
    record.has_reference = StoredText(record.value).find('%') != std::string_view::npos;
    const RecordAgainstClock read = ReadAgainstClock(program.store, record.value);
    record.text = read.text;
    record.text_follows_clock = read.text_follows_clock;
    if (entry.cron) {
      PrepareCronRecord(record, read.text);
      continue;
    }
    record.follows_clock = read.follows_clock;
    if (record.follows_clock) scheduler.patterns_follow_clock = true;
    record.malformed = WordCount(read.text) < 3;
    record.pattern = PatternOf(read.text);
    record.compiled = CompilePattern(record.pattern);
  }
  std::vector<std::string_view> texts;
  texts.reserve(scheduler.records.size());
  for (const PreparedRecord& record : scheduler.records) texts.push_back(StoredText(record.value));
  const std::vector<ShortString> identities = RecordIdentities(texts);
  for (std::size_t i = 0; i < identities.size(); ++i) scheduler.records[i].identity = identities[i];
  GiveCronLooks(looks, scheduler.records);
}

}  // namespace

void FindWaitRecords(Program& program, SchedulerState& scheduler) {
  FindRecords(program, scheduler, CountRecords(program.store));
}

void WarnShortRecords(Program& program, const SchedulerState& scheduler) {
  const std::int32_t n = CountRecords(program.store);
  for (std::int32_t k = 1; k <= n; ++k) {
    const ShortString text = RecordText(program, scheduler, static_cast<std::uint16_t>(k));
    if (EntryOfRecord(program.store, k).cron) {
      WarnBadCronRecord(program, text);
    } else if (WordCount(text) < 3) {
      ReportWriteLine(program, "Warning: < 3 words in wait-script event\a", LineKind::kWarning);
      LogToAll(program, "! wait-event");
    }
  }
}

void PrepareWaitRecords(Program& program, SchedulerState& scheduler) {
  const std::int32_t n = CountRecords(program.store);
  FindRecords(program, scheduler, n);
  WarnShortRecords(program, scheduler);
  for (std::int32_t k = 1; k <= n; ++k) {
    // Malformed records get one too, so that counter k stays record k's.
    if (!AppendRunCounter(*program.platform.heap, scheduler.run_counters)) {
      FatalMemoryOrIoError(program);
    }
  }
}

// One stamp serves the whole pass: the records are compared within a few
// microseconds of it, and a record that matched the stamp of the pass's
// start would have matched it anyway. After a firing, which may take as long
// as its command, the stamp is taken afresh, so the records behind it are
// compared with the time they are reached at.
void ScanWaitRecords(Program& program, SchedulerState& scheduler) {
  const std::int32_t n = CountRecords(program.store);
  // Prepared once; a pass without that (the store cannot change meanwhile)
  // finds them itself.
  if (scheduler.records.size() != static_cast<std::size_t>(n)) FindRecords(program, scheduler, n);
  program.metrics->PassBegun();
  ++scheduler.passes;
  ShortString stamp = NowStamp(program);
  for (std::int32_t i = 1; i <= n; ++i) {
    const auto k = static_cast<std::uint16_t>(i);
    program.metrics->RecordLooked(k);
    const PreparedRecord& record = scheduler.records[static_cast<std::size_t>(i - 1)];
    if (record.cron) {
      // It reads the clock itself; after a firing the stamp is renewed.
      if (ScanCronRecord(program, scheduler, k)) stamp = NowStamp(program);
      continue;
    }
    bool match = false;
    ShortString pattern;
    if (!record.follows_clock) {
      // Its pattern is what it was at preparation.
      if (record.malformed) continue;
      // A stamp wider than its 24 places (a year past 9999) is compared
      // whole, as ever.
      match = stamp.size() == kStampLength ? MatchCompiled(record.compiled, stamp)
                                           : MatchStamp(record.pattern, stamp);
      pattern = record.pattern;
    } else {
      const ShortString text = RecordText(program, scheduler, k);
      if (WordCount(text) < 3) continue;
      pattern = PatternOf(text);
      match = MatchStamp(pattern, stamp);
    }
    if (!match) continue;
    // A shutdown action only sets the exit flag: the rest of the pass runs.
    if (!FleetLetsRun(program, scheduler, k, pattern, stamp)) continue;
    FireWaitRecord(program, scheduler, k, pattern, stamp);
    stamp = NowStamp(program);
  }
}

bool FleetLetsRun(Program& program, SchedulerState& scheduler, std::uint16_t k,
                  const ShortString& pattern, const ShortString& stamp) {
  if (scheduler.fleet == nullptr) return true;
  const ShortString action = UpperText(RecordWord(program, scheduler, k, ActionWord(scheduler, k)));
  if (IsBuiltInAction(action.view())) return true;
  return FleetRunsPass(program, scheduler.fleet, k, scheduler.records[k - 1u].identity, pattern,
                       stamp);
}

bool MatchStamp(const ShortString& pattern, const ShortString& stamp) {
  bool match = true;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    if (i < pattern.size() && pattern[i] != '?' && pattern[i] != stamp[i]) match = false;
  }
  return match;
}

void FireWaitRecord(Program& program, SchedulerState& scheduler, std::uint16_t k,
                    const ShortString& pattern, const ShortString& stamp) {
  const ShortString action = UpperText(RecordWord(program, scheduler, k, ActionWord(scheduler, k)));
  if (action == UpperText(kShutdownAction)) {
    ReportWriteLine(program, "SHUTDOWN event - Mavik terminating!..\a");
    LogWriterEnding(program);
    LogToAll(program, ": shutdown   :");
    scheduler.exit_flag = true;
  } else if (action == UpperText(kWriteListAction)) {
    ReportWriteLine(program, "WRITELST event - Mavik report:\a");
    LogToAll(program, ": time event :");
    WriteListOfEvents(program, scheduler);
  } else {
    RunCommandAction(program, scheduler, k, pattern, stamp);
  }
}

}  // namespace mavik
