#ifndef MAVIK_SCHEDULER_WAIT_RECORDS_H_
#define MAVIK_SCHEDULER_WAIT_RECORDS_H_

#include <cstdint>

#include "program/program.h"
#include "scheduler/scheduler_state.h"
#include "support/short_string.h"

namespace mavik {

/// Warns about malformed records and gives every record a run counter.
void PrepareWaitRecords(Program& program, SchedulerState& scheduler);
/// Finds every record of the store anew (after a reload), quietly.
void FindWaitRecords(Program& program, SchedulerState& scheduler);
/// The warning for every record of fewer than 3 words.
void WarnShortRecords(Program& program, const SchedulerState& scheduler);
/// One pass: every record's pattern against a fresh stamp.
void ScanWaitRecords(Program& program, SchedulerState& scheduler);
/// Whether record k, matching stamp in the window its pattern (a text)
/// names, runs here: without a fleet always; in one, a command's window at
/// the member that claims it, a built-in action at every member, since it
/// acts on the waiter itself.
bool FleetLetsRun(Program& program, SchedulerState& scheduler, std::uint16_t k,
                  const ShortString& pattern, const ShortString& stamp);
/// True when every position of the stamp matches the pattern ('?' any).
bool MatchStamp(const ShortString& pattern, const ShortString& stamp);
/// Carries out record k's action.
void FireWaitRecord(Program& program, SchedulerState& scheduler, std::uint16_t k,
                    const ShortString& pattern, const ShortString& stamp);

}  // namespace mavik

#endif  // MAVIK_SCHEDULER_WAIT_RECORDS_H_
