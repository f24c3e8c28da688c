#ifndef MAVIK_PROGRAM_SUPERVISOR_H_
#define MAVIK_PROGRAM_SUPERVISOR_H_

#include <cstdint>
#include <string_view>

#include "program/program.h"

namespace mavik {

// What the service manager the waiter runs under (systemd) is told, and
// when. Without one nothing is told (Platform::supervisor, or the native
// service, says so).

/// The start is over, its begin logged: "READY=1".
void TellReady(Program& program);
/// A reload begins: "RELOADING=1".
void TellReloading(Program& program);
/// The reload took the new configuration: "READY=1" again.
void TellReloaded(Program& program);
/// The reload was refused, the running configuration stays: why, as the
/// status, and "READY=1".
void TellReloadRefused(Program& program, std::string_view reason);
/// The shutdown sequence begins: "STOPPING=1".
void TellStopping(Program& program);
/// The status line systemctl status shows; told only when it changes.
void TellStatus(Program& program, std::string_view status);

/// The loop is alive: "WATCHDOG=1", when the supervisor keeps a watchdog,
/// at most every quarter of its interval, and never while a command runs.
/// Only the loop's own waits call it, never another thread, so a loop that
/// is stuck is restarted.
void TellAlive(Program& program);
/// The longest a wait of the loop may sleep before it tells the watchdog
/// again, in ns; 0 without a watchdog.
std::int64_t AliveStepNs(Program& program);
/// A command runs, and the loop waits for it: the watchdog is off until it
/// has ended (a long command is no stuck loop). Nested calls count.
void TellCommandStarted(Program& program);
void TellCommandEnded(Program& program);

}  // namespace mavik

#endif  // MAVIK_PROGRAM_SUPERVISOR_H_
