#ifndef MAVIK_SCHEDULER_DRIVER_H_
#define MAVIK_SCHEDULER_DRIVER_H_

#include "platform/platform.h"
#include "program/program.h"
#include "scheduler/scheduler_state.h"

namespace mavik {

/// Brings the modules up in their order and runs the main sequence; ends the
/// program through the exit path (never returns).
[[noreturn]] void RunMavik(Platform& platform);
/// Banner, wait records, main loop, "Mavik: done"; returns when done.
void RunMainSequence(Program& program, SchedulerState& scheduler);

}  // namespace mavik

#endif  // MAVIK_SCHEDULER_DRIVER_H_
