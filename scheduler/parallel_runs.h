#ifndef MAVIK_SCHEDULER_PARALLEL_RUNS_H_
#define MAVIK_SCHEDULER_PARALLEL_RUNS_H_

#include <cstdint>

#include "program/program.h"
#include "scheduler/scheduler_state.h"
#include "support/short_string.h"

namespace mavik {

// Commands side by side ("parallel!"): a fired command starts and the pass
// goes on; a record has at most one run going, and all records together at
// most the switch's cap. Each run's end is logged when it comes, naming the
// run it closes.

/// True when a fired command starts side by side: the switch is on and the
/// platform can.
bool ParallelMode(Program& program);

/// At the main sequence's start: a stop's end first ends the runs still
/// going; the screen is told once that ONCE mode does not apply beside the
/// switch, or that this system cannot run commands side by side.
void StartParallelRuns(Program& program, SchedulerState& scheduler);

/// Record k's command matched in this pass: true when it may start now.
/// When its last run is still going, or every place is taken, nothing
/// starts; the first pass of a window so met logs it and counts it.
bool MayStartSideBySide(Program& program, SchedulerState& scheduler, std::uint16_t k);

/// Starts record k's command side by side as its run number.
void StartSideBySide(Program& program, SchedulerState& scheduler, std::uint16_t k,
                     const ShortString& command, const ShortString& parameters,
                     std::int32_t number);

/// Reaps the children that ended (adopted orphans among them) and logs the
/// end of every run side by side that did. Never blocks.
void ReapChildren(Program& program, SchedulerState& scheduler);

/// Ends every run still going: signal to each (0: the system's plain
/// request to end), within the stop's bound, then each one's end logged.
void EndParallelRuns(Program& program, SchedulerState& scheduler, int signal);

}  // namespace mavik

#endif  // MAVIK_SCHEDULER_PARALLEL_RUNS_H_
