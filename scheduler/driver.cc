#include "scheduler/driver.h"

#include <string>

#include "config/startup.h"
#include "fleet/start_fleet.h"
#include "logging/log_fan_out.h"
#include "logging/log_writer.h"
#include "metrics/start_metrics.h"
#include "program/console.h"
#include "program/exit_path.h"
#include "program/record_entries.h"
#include "program/store_access.h"
#include "program/supervisor.h"
#include "scheduler/event_list.h"
#include "scheduler/metrics_records.h"
#include "scheduler/parallel_runs.h"
#include "scheduler/reload.h"
#include "scheduler/wait_records.h"
#include "scheduler/window_sleep.h"
#include "store/block_list.h"
#include "support/configuration_keys.h"
#include "support/version.h"

namespace mavik {

namespace {

constexpr int kEscKey = 27;
constexpr int kListKey = '?';
constexpr int kPassPauseMs = 100;

void WriteBanner(Program& program, const SchedulerState& scheduler) {
  ReportWriteLine(
      program, std::string("Mavik ") + kMavikVersion + " >>for MS-DOS<<  (c) the Mavik developers");
  ReportWriteLine(program, "Usable at multitasking mode - then SHARE.EXE request");
  ReportWriteLine(program, "Press ESC for exit imidetly!");
  ReportWriteLine(program, "Press '?' to see all wait-records.");
  ReportWriteLine(program, "");
  ReportWriteLine(program, "Mavik is free software under the MIT licence.");
  ReportWriteLine(program, "Documentation: README.md in the Mavik source tree.");
  ReportWriteLine(program, "");
  ReportWriteLine(program, (ShortString("Started @ ") + scheduler.start_stamp).view());
}

// One look at the keyboard between passes. ESC and '?' take exactly one key,
// so keys typed behind them wait for the next pass; any other key empties the
// whole buffer, which is also how the two codes of a function key go at once.
// True when it took a key or a request.
bool KeyStep(Program& program, SchedulerState& scheduler) {
  CheckBreak(program);
  // SIGUSR1 is the '?' key of a waiter without a keyboard.
  const bool listed = program.platform.end->TakeListRequest();
  if (listed) WriteListOfEvents(program, scheduler);
  // Between passes, so never in the middle of a command or its ONCE wait.
  ReloadStep(program, scheduler);
  Terminal& terminal = *program.platform.terminal;
  if (!terminal.KeyWaiting()) return listed;
  int key = terminal.ReadKey();
  if (key == kEscKey) {
    ReportWriteLine(program, "Exit - ESC pressing!");
    LogWriterEnding(program);
    LogToAll(program, ": ESC event  :");
    scheduler.exit_flag = true;
  } else if (key == kListKey) {
    WriteListOfEvents(program, scheduler);
  } else {
    while (terminal.KeyWaiting()) terminal.ReadKey();
  }
  return true;
}

// The pause after a pass. A key (or the list or a reload asked for) that
// comes during it is looked at at once instead of after the pause, and a
// pause then follows that look whole. Keys typed together still wait a
// pause apart: one key per look, and a key already waiting when a pause
// begins is left for the next pass's look.
void PassPause(Program& program, SchedulerState& scheduler, bool looked) {
  Terminal& terminal = *program.platform.terminal;
  for (;;) {
    if (scheduler.exit_flag || (looked && terminal.KeyWaiting())) {
      Pause(program, kPassPauseMs);
      return;
    }
    if (PauseForKey(program, kPassPauseMs) == 0) return;
    looked = KeyStep(program, scheduler);
    if (!looked) {
      // Woken for something the look does not take: the pause as ever.
      Pause(program, kPassPauseMs);
      return;
    }
  }
}

// The exit flag is tested only after the key step and the pause, so the pass
// that sets it is still followed by both.
// Between passes the loop sleeps on while no record can match; the pause
// still comes first, so passes are never closer together than it.
void MainLoop(Program& program, SchedulerState& scheduler) {
  do {
    ScanWaitRecords(program, scheduler);
    PassPause(program, scheduler, KeyStep(program, scheduler));
    // As process 1 the waiter inherits every orphan; none may stay a zombie.
    // The ends of commands side by side are logged here too.
    ReapChildren(program, scheduler);
    if (!scheduler.exit_flag && !ReloadPending(program)) SleepToNextWindow(program, scheduler);
  } while (!scheduler.exit_flag);
  // ESC or a shutdown action: the commands still going are ended before
  // the end's own lines.
  EndParallelRuns(program, scheduler, 0);
}

}  // namespace

void RunMainSequence(Program& program, SchedulerState& scheduler) {
  scheduler.start_stamp = NowStamp(program);
  // The report channel is standard output, open already.
  WriteBanner(program, scheduler);

  scheduler.exit_flag = false;
  StartParallelRuns(program, scheduler);
  const bool have_records = CountRecords(program.store) > 0;
  if (have_records) PrepareWaitRecords(program, scheduler);
  if (CountKey(program, kWriteListKey) > 0) {
    LogToAll(program, ": cfg event  :");
    WriteListOfEvents(program, scheduler);
  }
  if (have_records) {
    MainLoop(program, scheduler);
  } else {
    ReportWriteLine(program, "? Mavik: records not found!\a", LineKind::kWarning);
    LogToAll(program, "? ndef wait");
  }

  Clear(program, scheduler.run_counters);
  scheduler.records.clear();
  ReportWriteLine(program, "Mavik: done");
  ReportClose(program);
}

void RunMavik(Platform& platform) {
  Program program(platform);
  // The main loop's state, which the metrics read as well.
  SchedulerState scheduler;
  // The screen library's start: stop signals become a flag, and the keyboard
  // is put into the mode in which single keys can be tested for.
  platform.end->InstallStopHandlers();
  platform.terminal->TakeKeyboard();
  StartLogWriter(program);
  ConfigStartup(program);
  StartReloads(program);
  SetupConsole(program);
  // Never destroyed: the program ends through the exit path, whose end
  // stops the server.
  const MetricsRecords records(scheduler);
  const std::unique_ptr<MetricsSink> metrics = StartMetrics(program, records);
  const std::unique_ptr<FleetMember> fleet = StartFleet(program);
  scheduler.fleet = fleet.get();
  // The begin is logged and the metrics are served: the start is over.
  TellReady(program);
  RunMainSequence(program, scheduler);
  ExitProgram(program, 0);
}

}  // namespace mavik
