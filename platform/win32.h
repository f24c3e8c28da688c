#ifndef MAVIK_PLATFORM_WIN32_H_
#define MAVIK_PLATFORM_WIN32_H_

#include <memory>

#include "platform/clock.h"
#include "platform/config_watch.h"
#include "platform/environment.h"
#include "platform/local_zone.h"
#include "platform/log_files.h"
#include "platform/program_end.h"
#include "platform/program_path.h"
#include "platform/program_runner.h"
#include "platform/read_files.h"
#include "platform/terminal.h"

namespace mavik {

// The Win32 implementations that main() puts into the Platform.

std::unique_ptr<Clock> MakeWin32Clock();
std::unique_ptr<ProgramPath> MakeWin32ProgramPath();
std::unique_ptr<Environment> MakeWin32Environment();
std::unique_ptr<ReadFiles> MakeWin32ReadFiles();
std::unique_ptr<LogFiles> MakeWin32LogFiles();
std::unique_ptr<ProgramRunner> MakeWin32ProgramRunner();
/// The terminal asks end whether a stop is pending, and its pauses wait on
/// the event that the stop handler sets.
std::unique_ptr<Terminal> MakeWin32Terminal(ProgramEnd& end);
std::unique_ptr<ProgramEnd> MakeWin32ProgramEnd();
/// The zone that GetLocalTime follows, with its rules for each year.
std::unique_ptr<LocalZone> MakeWin32LocalZone();
std::unique_ptr<ConfigWatch> MakeWin32ConfigWatch();

/// The platform's error number for a GetLastError() code: the few failures
/// the logic tells apart (missing, held by another writer, already there)
/// as -errno, every other one as the negative Windows code itself, which
/// then becomes the exit code and the "Runtime error" number.
int Win32Error(unsigned long code);

/// The manual-reset event that a stop request sets (a HANDLE), so that a
/// pause ends at once.
void* Win32StopEvent();

/// While a command runs, and for half a second after it ended, a Ctrl-C
/// belongs to it: the waiter ignores it. Other stop requests are kept and
/// acted on when the command has ended.
void Win32SetCommandRunning(bool running);
/// True while a command runs (as last set).
bool Win32CommandRunning();

/// What the console control handler does with an event of that type; true
/// when it was handled. The handler that InstallStopHandlers sets calls it.
bool Win32OnConsoleEvent(unsigned long type);

}  // namespace mavik

#endif  // MAVIK_PLATFORM_WIN32_H_
