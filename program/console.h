#ifndef MAVIK_PROGRAM_CONSOLE_H_
#define MAVIK_PROGRAM_CONSOLE_H_

#include <cstdint>
#include <string_view>

#include "program/program.h"

namespace mavik {

/// The console set-up at start, after the configuration start-up.
void SetupConsole(Program& program);

// The two text channels. Every write checks its own result: a failed write
// is the runtime error stop (inside the shutdown sequence it only silences
// that channel). ScreenWrite and ScreenWriteLine act on a pending stop signal
// before they write; the cursor move and the report channel's writes do not.

void ScreenWrite(Program& program, std::string_view text);
void ScreenWriteLine(Program& program, std::string_view text);
void ScreenToColumnOne(Program& program);

void ReportWrite(Program& program, std::string_view text);
void ReportWriteLine(Program& program, std::string_view text);
void ReportClose(Program& program);

/// Sleeps ms milliseconds, then acts on a stop signal that arrived meanwhile.
void Pause(Program& program, int ms);
/// The pause between passes (Terminal::PauseForKey), then acts on a stop
/// signal; the ms that were left when a key or a signal ended it, else 0.
int PauseForKey(Program& program, int ms);
/// Sleeps up to ms milliseconds or until a key or a signal comes, then acts
/// on a stop signal; true when it ended early.
bool WaitForInput(Program& program, int ms);
/// Sleeps until the wall clock reads instant_ns (Terminal::WaitUntil), then
/// acts on a stop signal; why it ended.
WakeReason WaitUntil(Program& program, std::int64_t instant_ns);

}  // namespace mavik

#endif  // MAVIK_PROGRAM_CONSOLE_H_
