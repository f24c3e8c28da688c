#include "scheduler/parallel_runs.h"

#include <algorithm>
#include <vector>

#include "commands/command_runner.h"
#include "commands/started_command.h"
#include "logging/log_fan_out.h"
#include "program/console.h"
#include "program/parallel_switch.h"
#include "program/store_access.h"
#include "scheduler/event_list.h"
#include "support/configuration_keys.h"
#include "support/fields.h"

namespace mavik {

namespace {

// "(001/0003)": the record's number and the run's, as the counter line
// at its start shows them.
ShortString RunName(std::uint16_t k, std::int32_t number) {
  return ShortString("(") + FormatNumber(k, 3, 0, true) + "/" + FormatNumber(number, 4, 0, true) +
         ")";
}

bool Running(const SchedulerState& scheduler, const ShortString& identity) {
  return std::any_of(scheduler.runs.begin(), scheduler.runs.end(),
                     [&identity](const ParallelRun& run) { return run.identity == identity; });
}

// The figures of what runs: how many, and which records (by identity, so a
// reload that moved a record keeps its figure right).
void TellRunning(Program& program, const SchedulerState& scheduler) {
  program.metrics->CommandsRunning(static_cast<int>(scheduler.runs.size()));
  for (std::size_t i = 0; i < scheduler.records.size(); ++i) {
    program.metrics->RecordRunning(static_cast<std::uint16_t>(i + 1),
                                   Running(scheduler, scheduler.records[i].identity));
  }
}

// The end of one run: the line naming it and its result line in one open
// of each log file, then one line on the report channel.
void LogEnd(Program& program, SchedulerState& scheduler, const ParallelRun& run,
            const RunResult& result, bool ending) {
  const ShortString name = RunName(run.record, run.number);
  const ShortString outcome = ResultLine(result);
  // A failed command is a warning where lines carry their priority.
  const LineKind kind =
      result.exit_word != 0 || result.start_error != 0 ? LineKind::kWarning : LineKind::kInfo;
  {
    const LogLineKind log_kind(program, kind);
    LogLinesToAll(program, {ShortString(": ") + name + " end :", outcome});
  }
  ReportWriteLine(program, (ShortString("Ended ") + name + " " + outcome).view(), kind);
  // The figures go to the record as it stands now, found by its identity.
  for (std::size_t i = 0; i < scheduler.records.size(); ++i) {
    if (scheduler.records[i].identity == run.identity) {
      program.metrics->RecordRunEnded(static_cast<std::uint16_t>(i + 1), result);
      break;
    }
  }
  // The list after each run's end; not while the waiter ends.
  if (!ending && CountKey(program, kListAfterKey) > 0) {
    LogToAll(program, ": cfg event  :");
    WriteListOfEvents(program, scheduler);
  }
}

void TakeEnds(Program& program, SchedulerState& scheduler, bool ending) {
  int id = 0;
  RunResult result;
  bool any = false;
  while (program.platform.runner->TakeEnded(id, result)) {
    auto it = std::find_if(scheduler.runs.begin(), scheduler.runs.end(),
                           [id](const ParallelRun& run) { return run.id == id; });
    if (it == scheduler.runs.end()) continue;
    const ParallelRun run = *it;
    scheduler.runs.erase(it);
    any = true;
    LogEnd(program, scheduler, run, result, ending);
  }
  if (any) TellRunning(program, scheduler);
}

}  // namespace

bool ParallelMode(Program& program) {
  return program.platform.runner->MaxStarted() > 0 && CountKey(program, kParallelKey) > 0;
}

void StartParallelRuns(Program& program, SchedulerState& scheduler) {
  program.exit.first = [&program, &scheduler] {
    EndParallelRuns(program, scheduler, program.platform.end->LastStopSignal());
  };
  if (CountKey(program, kParallelKey) == 0) return;
  if (program.platform.runner->MaxStarted() == 0) {
    ScreenWriteLine(program, "parallel! is not there on this system: one command at a time.");
  } else if (CountKey(program, kOnceKey) > 0) {
    ScreenWriteLine(program, "once! does not apply beside parallel!");
  }
}

bool MayStartSideBySide(Program& program, SchedulerState& scheduler, std::uint16_t k) {
  PreparedRecord* record =
      k >= 1 && k <= scheduler.records.size() ? &scheduler.records[k - 1u] : nullptr;
  if (record == nullptr) return true;
  // A window is the passes in which the pattern matches without a break.
  if (record->matched_pass + 1 != scheduler.passes) {
    record->window_started = false;
    record->window_skipped = false;
  }
  record->matched_pass = scheduler.passes;
  const bool busy = Running(scheduler, record->identity);
  const int cap = ReadParallelSwitch(program, program.platform.runner->MaxStarted()).cap;
  const bool full = static_cast<int>(scheduler.runs.size()) >= cap;
  if (!busy && !full) {
    record->window_started = true;
    return true;
  }
  // A window that started its run has nothing to skip.
  if (!record->window_started && !record->window_skipped) {
    record->window_skipped = true;
    LogToAll(program, ShortString("! skip (") + FormatNumber(k, 3, 0, true) + ") " +
                          (busy ? "busy" : "full"));
    program.metrics->WindowSkipped(k);
  }
  return false;
}

void StartSideBySide(Program& program, SchedulerState& scheduler, std::uint16_t k,
                     const ShortString& command, const ShortString& parameters,
                     std::int32_t number) {
  const int id = StartCommand(program, command, parameters);
  if (id == 0) {
    RunResult failed;
    failed.start_error = 1;  // counted as a failure; the log has its number
    program.metrics->RecordRunEnded(k, failed);
    return;
  }
  ParallelRun run;
  run.id = id;
  run.record = k;
  run.number = number;
  if (k >= 1 && k <= scheduler.records.size()) run.identity = scheduler.records[k - 1u].identity;
  scheduler.runs.push_back(run);
  TellRunning(program, scheduler);
}

void ReapChildren(Program& program, SchedulerState& scheduler) {
  program.platform.runner->ReapAdopted();
  if (!scheduler.runs.empty()) TakeEnds(program, scheduler, program.exit.ending);
}

void EndParallelRuns(Program& program, SchedulerState& scheduler, int signal) {
  if (scheduler.runs.empty()) return;
  program.platform.runner->EndStarted(signal);
  TakeEnds(program, scheduler, true);
}

}  // namespace mavik
