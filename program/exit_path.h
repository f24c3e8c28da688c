#ifndef MAVIK_PROGRAM_EXIT_PATH_H_
#define MAVIK_PROGRAM_EXIT_PATH_H_

#include <string_view>

#include "program/program.h"

namespace mavik {

/// Installs the one exit procedure, run once at every end of the program.
void InstallExitProcedure(Program& program, ExitProcedure procedure);

/// The program's one exit path: takes the exit procedure off and runs it,
/// gives the terminal back, writes a pending runtime error line and ends the
/// process. The first error's code stands; a failure inside the exit
/// procedure takes over from an end by 0 or by a stop signal (255). Called
/// again while ending (a stop inside the exit procedure), it ends at once;
/// the procedure never runs twice.
[[noreturn]] void ExitProgram(Program& program, int code);

/// A failed write or read: exit code N, then "Runtime error N at place."
/// on standard output (standard error when that has failed) after the exit
/// procedure. error is the failed platform call's result as it came (-errno,
/// N its errno) or a runtime error number of the program's own (N itself,
/// positive: 201, 204); here and nowhere else it becomes N.
[[noreturn]] void RuntimeErrorStop(Program& program, int error, std::string_view place);

/// The text channels a write can fail on.
enum class Channel { kScreen, kReport, kLog };

/// A write to a channel (for kLog the log file log_name) failed with error
/// (as RuntimeErrorStop takes it). The channel gets nothing more from now
/// on. Before the end this is the runtime error stop; inside the exit
/// procedure it returns, so that the sequence goes on for the channels that
/// still work, and the first error gives the exit code and the runtime error
/// line.
void ChannelFailed(Program& program, Channel channel, int error, std::string_view place,
                   std::string_view log_name = {});
/// True when the log file's write has failed before.
bool LogFailed(const Program& program, std::string_view log_name);

/// The fatal stop of memory short or a compiled file that cannot be read.
constexpr int kMemoryOrIoErrorCode = 67;
/// A stop signal (Ctrl-Break, SIGTERM) and a misused byte file.
constexpr int kStopSignalCode = 255;

/// A main configuration file that is there but cannot be read (no access, a
/// directory, a FIFO, an I/O error): a start error of its own.
constexpr int kUnreadableConfigurationCode = 166;
/// A waiter running as root found a configuration file that another user
/// could have written.
constexpr int kUnsafeConfigurationCode = 167;

/// "Memory or I/O error..." on the screen channel, then exit code 67.
[[noreturn]] void FatalMemoryOrIoError(Program& program);

/// A value outside its declared range: runtime error 201.
[[noreturn]] void RangeErrorStop(Program& program, std::string_view place);

/// Acts on a pending stop signal (Ctrl-Break): exit code 255. Does nothing
/// once the program is ending.
void CheckBreak(Program& program);

}  // namespace mavik

#endif  // MAVIK_PROGRAM_EXIT_PATH_H_
