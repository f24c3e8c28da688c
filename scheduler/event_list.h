#ifndef MAVIK_SCHEDULER_EVENT_LIST_H_
#define MAVIK_SCHEDULER_EVENT_LIST_H_

#include "program/program.h"
#include "scheduler/scheduler_state.h"

namespace mavik {

/// Prints the list of wait records with their run counts.
void WriteListOfEvents(Program& program, const SchedulerState& scheduler);

}  // namespace mavik

#endif  // MAVIK_SCHEDULER_EVENT_LIST_H_
