#include "program/exit_path.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "program/console.h"

namespace mavik {

namespace {

// Every stop comes here: a plain exit with an empty line, a runtime error
// with its line.
[[noreturn]] void EndProgram(Program& program, int code, std::string error_line) {
  ExitState& exit = program.exit;
  Platform& platform = program.platform;
  // A stop inside the exit procedure (a failed write while the bye lines go
  // out) replaces the code and the line of the stop that began the end, so
  // that a failure there is never reported as the success it interrupted.
  exit.code = code;
  exit.runtime_error_line = std::move(error_line);
  if (!exit.ending) {
    exit.ending = true;
    // Taken off before it runs, so a stop inside it cannot run it again.
    ExitProcedure procedure = exit.procedure;
    exit.procedure = nullptr;
    if (procedure != nullptr) procedure(program);
  }
  platform.terminal.FlushReport();
  platform.terminal.ReleaseKeyboard();
  if (!exit.runtime_error_line.empty()) {
    std::string line = exit.runtime_error_line;
    exit.runtime_error_line.clear();
    platform.terminal.WriteReport(line);
    platform.terminal.FlushReport();
  }
  platform.end.Terminate(exit.code);
  std::abort();  // Terminate does not come back
}

}  // namespace

void InstallExitProcedure(Program& program, ExitProcedure procedure) {
  program.exit.procedure = procedure;
}

void ExitProgram(Program& program, int code) { EndProgram(program, code, std::string()); }

void RuntimeErrorStop(Program& program, int error, std::string_view place) {
  EndProgram(program, error,
             "Runtime error " + std::to_string(error) + " at " + std::string(place) + ".\n");
}

void RangeErrorStop(Program& program, std::string_view place) {
  RuntimeErrorStop(program, 201, place);
}

void FatalMemoryOrIoError(Program& program) {
  ScreenWriteLine(program, "Memory or I/O error. Possibly out of memory.\a");
  ScreenWriteLine(program, "Program terminated\a");
  ExitProgram(program, 67);
}

void CheckBreak(Program& program) {
  if (program.exit.ending) return;
  if (program.platform.end.StopRequested()) ExitProgram(program, 255);
}

}  // namespace mavik
