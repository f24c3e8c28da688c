#ifndef MAVIK_PROGRAM_EXIT_PATH_H_
#define MAVIK_PROGRAM_EXIT_PATH_H_

#include <string_view>

#include "program/program.h"

namespace mavik {

/// Installs the one exit procedure, run once at every end of the program.
void InstallExitProcedure(Program& program, ExitProcedure procedure);

/// The program's one exit path: takes the exit procedure off and runs it,
/// gives the terminal back, writes a pending runtime error line and ends the
/// process with code. Called again while ending (a stop inside the exit
/// procedure), it ends at once with the new code; the procedure never runs
/// twice.
[[noreturn]] void ExitProgram(Program& program, int code);

/// A failed write or read: exit code error, then "Runtime error N at place."
/// on standard output after the exit procedure.
[[noreturn]] void RuntimeErrorStop(Program& program, int error, std::string_view place);

/// "Memory or I/O error..." on the screen channel, then exit code 67.
[[noreturn]] void FatalMemoryOrIoError(Program& program);

/// A value outside its declared range: runtime error 201.
[[noreturn]] void RangeErrorStop(Program& program, std::string_view place);

/// Acts on a pending stop signal (Ctrl-Break): exit code 255. Does nothing
/// once the program is ending.
void CheckBreak(Program& program);

}  // namespace mavik

#endif  // MAVIK_PROGRAM_EXIT_PATH_H_
