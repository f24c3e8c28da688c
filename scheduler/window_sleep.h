#ifndef MAVIK_SCHEDULER_WINDOW_SLEEP_H_
#define MAVIK_SCHEDULER_WINDOW_SLEEP_H_

#include "program/program.h"
#include "scheduler/scheduler_state.h"

namespace mavik {

/// After a pass and its pause: while no record can match, sleeps until the
/// earliest moment at which one can, and at most to the start of the next
/// minute, where it looks again; the moment is one on the wall clock. A key
/// or a signal ends the sleep, and so does a stop; a setting of the clock or
/// a child's end wakes it to reap and plan again from the new time. Returns
/// at once while a record matches the moment (the usual cadence of passes
/// inside a window), and always when a record's pattern follows the clock.
void SleepToNextWindow(Program& program, SchedulerState& scheduler);

}  // namespace mavik

#endif  // MAVIK_SCHEDULER_WINDOW_SLEEP_H_
