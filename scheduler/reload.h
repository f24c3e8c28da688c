#ifndef MAVIK_SCHEDULER_RELOAD_H_
#define MAVIK_SCHEDULER_RELOAD_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "program/program.h"
#include "scheduler/scheduler_state.h"

namespace mavik {

/// After start-up: notes which main files are there and, with "watch!",
/// starts watching the configuration's files.
void StartReloads(Program& program);
/// At the key step: a SIGUSR2 reloads now; a change the watch saw reloads
/// once the files have been quiet for a second (a save often comes in
/// several steps).
void ReloadStep(Program& program, SchedulerState& scheduler);
/// True while a change waits to settle: the passes go on at their plain
/// cadence meanwhile, so it is taken on time.
bool ReloadPending(const Program& program);
/// Reads the configuration again and, when it was read whole, puts it in
/// place of the running one; else the running one stays and one line says
/// why. A stop that came meanwhile ends the program with the running one.
void Reload(Program& program, SchedulerState& scheduler);

/// The run counts of the new records: a record whose text is that of an old
/// one keeps its count (equal texts are paired in their order), every other
/// record starts at 0.
std::vector<std::int32_t> KeptRunCounts(const std::vector<std::string_view>& old_texts,
                                        const std::vector<std::int32_t>& old_counts,
                                        const std::vector<std::string_view>& new_texts);

}  // namespace mavik

#endif  // MAVIK_SCHEDULER_RELOAD_H_
