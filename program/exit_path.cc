#include "program/exit_path.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "program/console.h"
#include "program/supervisor.h"

namespace mavik {

namespace {

// The one place where an error becomes the exit code and the number of the
// runtime error line: a platform result (-errno) gives its errno, a number
// of the program's own (positive) stays as it is.
int RuntimeErrorNumber(int error) { return error < 0 ? -error : error; }

std::string RuntimeErrorLine(const Program& program, int number, std::string_view place) {
  return "Runtime error " + std::to_string(number) + " at " + std::string(place) + "." +
         std::string(program.platform.line_end);
}

// The first error gives the code and its line. An end that began as a
// success (0) or as a stop signal (255) takes the code of a failure inside
// the exit procedure, so lost lines are never reported as a clean end; an
// end that began with an error keeps it.

void Record(ExitState& exit, int code, std::string error_line) {
  if (exit.code != 0 && !(exit.code == kStopSignalCode && exit.ending)) return;
  exit.code = code;
  exit.runtime_error_line = std::move(error_line);
}

// The runtime error line goes where it can still be read: standard output,
// or standard error when standard output is what failed.
void WriteErrorLine(Program& program) {
  ExitState& exit = program.exit;
  if (exit.runtime_error_line.empty()) return;
  const std::string line = std::move(exit.runtime_error_line);
  exit.runtime_error_line.clear();
  Terminal& terminal = *program.platform.terminal;
  if (!exit.report_failed &&
      terminal.WriteReport(ChannelText(program, Channel::kReport, line, LineKind::kError)) == 0 &&
      terminal.FlushReport() == 0) {
    return;
  }
  // Standard error is the screen channel's stream where there is no terminal.
  terminal.WriteError(ChannelText(program, Channel::kScreen, line, LineKind::kError));
}

// Every stop comes here: a plain exit with an empty line, a runtime error
// with its line.
[[noreturn]] void EndProgram(Program& program, int code, std::string error_line) {
  ExitState& exit = program.exit;
  Platform& platform = program.platform;
  Record(exit, code, std::move(error_line));
  if (!exit.ending) {
    exit.ending = true;
    // Taken off before it runs, so a stop inside it cannot run it again.
    ExitProcedure procedure = exit.procedure;
    exit.procedure = nullptr;
    TellStopping(program);
    program.metrics->ShutdownBegun();
    if (exit.first) {
      std::function<void()> first = std::move(exit.first);
      exit.first = nullptr;
      first();
    }
    if (procedure != nullptr) procedure(program);
  }
  // A stop inside the sequence ends it here too: the server goes first.
  program.metrics->ShutdownEnded();
  if (!exit.report_failed) {
    int error = platform.terminal->FlushReport();
    if (error < 0) {
      exit.report_failed = true;
      const int number = RuntimeErrorNumber(error);
      Record(exit, number, RuntimeErrorLine(program, number, "report close"));
    }
  }
  platform.terminal->ReleaseKeyboard();
  WriteErrorLine(program);
  platform.end->Terminate(exit.code);
  std::abort();  // Terminate does not come back
}

}  // namespace

void InstallExitProcedure(Program& program, ExitProcedure procedure) {
  program.exit.procedure = procedure;
}

void ExitProgram(Program& program, int code) { EndProgram(program, code, std::string()); }

void RuntimeErrorStop(Program& program, int error, std::string_view place) {
  const int number = RuntimeErrorNumber(error);
  EndProgram(program, number, RuntimeErrorLine(program, number, place));
}

void ChannelFailed(Program& program, Channel channel, int error, std::string_view place,
                   std::string_view log_name) {
  ExitState& exit = program.exit;
  switch (channel) {
    case Channel::kScreen:
      exit.screen_failed = true;
      break;
    case Channel::kReport:
      exit.report_failed = true;
      break;
    case Channel::kLog:
      if (!LogFailed(program, log_name)) exit.failed_logs.emplace_back(log_name);
      break;
  }
  if (!exit.ending) RuntimeErrorStop(program, error, place);
  const int number = RuntimeErrorNumber(error);
  Record(exit, number, RuntimeErrorLine(program, number, place));
}

bool LogFailed(const Program& program, std::string_view log_name) {
  const std::vector<std::string>& failed = program.exit.failed_logs;
  return std::find(failed.begin(), failed.end(), log_name) != failed.end();
}

void RangeErrorStop(Program& program, std::string_view place) {
  RuntimeErrorStop(program, 201, place);
}

void FatalMemoryOrIoError(Program& program) {
  ScreenWriteLine(program, "Memory or I/O error. Possibly out of memory.\a", LineKind::kError);
  ScreenWriteLine(program, "Program terminated\a", LineKind::kError);
  ExitProgram(program, kMemoryOrIoErrorCode);
}

void CheckBreak(Program& program) {
  if (program.exit.ending) return;
  if (!program.platform.end->StopRequested()) return;
  // A reload's read gives up instead: the store it fills is not the running
  // one, and the reload ends the program once that is back.
  if (program.reload.reading) {
    if (!program.reload.failed) program.reload.failure = "stopped";
    program.reload.failed = true;
    return;
  }
  ExitProgram(program, kStopSignalCode);
}

}  // namespace mavik
