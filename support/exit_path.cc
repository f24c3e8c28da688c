#include "support/exit_path.h"

#include <cstdlib>
#include <string>

namespace mavik {

void InstallExitProcedure(Program& program, ExitProcedure procedure) {
  program.exit.procedure = procedure;
}

void ExitProgram(Program& program, int code) {
  ExitState& exit = program.exit;
  Platform& platform = program.platform;
  if (!exit.ending) {
    exit.ending = true;
    exit.code = code;
    // Taken off before it runs, so an error inside it cannot run it again.
    ExitProcedure procedure = exit.procedure;
    exit.procedure = nullptr;
    if (procedure != nullptr) procedure(program);
  }
  // Here on the first pass after the procedure, or at once from an error
  // inside it: either way the first code and error line stand.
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

void RuntimeErrorStop(Program& program, int error, std::string_view place) {
  if (!program.exit.ending) {
    program.exit.runtime_error_line =
        "Runtime error " + std::to_string(error) + " at " + std::string(place) + ".\n";
  }
  ExitProgram(program, error);
}

void RangeErrorStop(Program& program, std::string_view place) {
  RuntimeErrorStop(program, 201, place);
}

void CheckBreak(Program& program) {
  if (program.exit.ending) return;
  if (program.platform.end.StopRequested()) ExitProgram(program, 255);
}

}  // namespace mavik
